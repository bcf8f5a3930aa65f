#ifndef SETTINGS_H
#define SETTINGS_H

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// The user's preferences, kept in one QSettings store: the platform's native
// store, or "qovra.ini" inside the application data folder when one is chosen.
// Every getter reads the store at each call and every setter writes at once.
class KadrionSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool timelineDragScrub READ timelineDragScrub WRITE setTimelineDragScrub NOTIFY timelineDragScrubChanged)
    Q_PROPERTY(bool timelineShowWaveforms READ timelineShowWaveforms WRITE setTimelineShowWaveforms NOTIFY timelineShowWaveformsChanged)
    Q_PROPERTY(bool timelineShowThumbnails READ timelineShowThumbnails WRITE setTimelineShowThumbnails NOTIFY timelineShowThumbnailsChanged)
    Q_PROPERTY(bool timelineRipple READ timelineRipple WRITE setTimelineRipple NOTIFY timelineRippleChanged)
    Q_PROPERTY(bool timelineRippleAllTracks READ timelineRippleAllTracks WRITE setTimelineRippleAllTracks NOTIFY timelineRippleAllTracksChanged)
    Q_PROPERTY(bool timelineSnap READ timelineSnap WRITE setTimelineSnap NOTIFY timelineSnapChanged)
    Q_PROPERTY(bool timelineCenterPlayhead READ timelineCenterPlayhead WRITE setTimelineCenterPlayhead NOTIFY timelineCenterPlayheadChanged)
    Q_PROPERTY(bool timelineScrollZoom READ timelineScrollZoom WRITE setTimelineScrollZoom NOTIFY timelineScrollZoomChanged)
    Q_PROPERTY(bool timelineFramebufferWaveform READ timelineFramebufferWaveform WRITE setTimelineFramebufferWaveform NOTIFY timelineFramebufferWaveformChanged)
    Q_PROPERTY(QString openPath READ openPath WRITE setOpenPath NOTIFY openPathChanged)
    Q_PROPERTY(QString savePath READ savePath WRITE setSavePath NOTIFY savePathChanged)
    Q_PROPERTY(QString playlistThumbnails READ playlistThumbnails WRITE setPlaylistThumbnails NOTIFY playlistThumbnailsChanged)
    Q_PROPERTY(QString viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(int playerAudioChannels READ playerAudioChannels NOTIFY playerAudioChannelsChanged)
    Q_PROPERTY(bool playerGPU READ playerGPU NOTIFY playerGpuChanged)
    Q_PROPERTY(double audioInDuration READ audioInDuration WRITE setAudioInDuration NOTIFY audioInDurationChanged)
    Q_PROPERTY(double audioOutDuration READ audioOutDuration WRITE setAudioOutDuration NOTIFY audioOutDurationChanged)
    Q_PROPERTY(double videoInDuration READ videoInDuration WRITE setVideoInDuration NOTIFY videoInDurationChanged)
    Q_PROPERTY(double videoOutDuration READ videoOutDuration WRITE setVideoOutDuration NOTIFY videoOutDurationChanged)
    Q_PROPERTY(bool smallIcons READ smallIcons WRITE setSmallIcons NOTIFY smallIconsChanged)
    Q_PROPERTY(bool askOutputFilter READ askOutputFilter WRITE setAskOutputFilter NOTIFY askOutputFilterChanged)

public:
    // Native store (empty data folder) or the INI file of the given folder.
    KadrionSettings();
    explicit KadrionSettings(const QString& appDataLocation);
    ~KadrionSettings() override;

    static KadrionSettings& singleton();
    // Chooses the store the way start-up does: the run's data folder, else the
    // native store, or the INI file "appdatadir" there points at when it exists.
    static KadrionSettings* createForSession();
    // Uses the folder's INI file for this run; an empty folder goes back to the
    // normal choice. Replaces (and deletes) an existing instance.
    static void setAppDataForSession(const QString& folder);
    static QString iniFileOf(const QString& folder);
    static const char* const organizationName;
    static const char* const applicationName;
    static const char* const appDataDirKey;

    QString appDataLocation() const;
    // Copies the settings into the folder's INI file (unless one is there) and
    // points the native store at it for the next start. False when the folder
    // holds no INI file afterwards; the pointer is then left as it was.
    bool setAppDataLocally(const QString& folder);
    // False when the store could not be written; that is logged once a run
    // and announced by writeFailed each time.
    bool sync();
    void log();
    // The store's file (INI path, or the native store's location).
    QString fileName() const;

    // Keys without a group.
    QString language() const;
    void setLanguage(const QString&);
    double imageDuration() const;
    void setImageDuration(double);
    QString openPath() const;
    void setOpenPath(const QString&);
    QString savePath() const;
    void setSavePath(const QString&);
    QStringList recent() const;
    void setRecent(const QStringList&);
    QString theme() const;
    void setTheme(const QString&);
    bool showTitleBars() const;
    void setShowTitleBars(bool);
    bool showToolBar() const;
    void setShowToolBar(bool);
    bool textUnderIcons() const;
    void setTextUnderIcons(bool);
    bool smallIcons() const;
    void setSmallIcons(bool);
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray&);
    QByteArray windowGeometryDefault() const;
    void setWindowGeometryDefault(const QByteArray&);
    QByteArray windowState() const;
    void setWindowState(const QByteArray&);
    QByteArray windowStateDefault() const;
    void setWindowStateDefault(const QByteArray&);
    QString exportFrameSuffix() const;
    void setExportFrameSuffix(const QString&);
    bool convertAdvanced() const;
    void setConvertAdvanced(bool);
    QString gaClientId() const;
    void setGaClientId(const QString&);
    // The usage-statistics property id the hits carry.
    QString gaTrackingId() const;
    void setGaTrackingId(const QString&);
    QString firstInstallTime() const;
    void setFirstInstallTime(const QString&);
    bool showConvertClipDialog() const;
    void setShowConvertClipDialog(bool);
    int drawMethod() const;
    void setDrawMethod(int);
    bool noUpgrade() const;
    void setNoUpgrade(bool);
    bool checkUpgradeAutomatic() const;
    void setCheckUpgradeAutomatic(bool);
    bool askUpgradeAutomatic() const;
    void setAskUpgradeAutomatic(bool);
    bool clearRecent() const;
    void setClearRecent(bool);
    QString projectsFolder() const;
    void setProjectsFolder(const QString&);
    int undoLimit() const;

    // "encode"
    QString encodePath() const;
    void setEncodePath(const QString&);
    bool encodeFreeSpaceCheck() const;
    void setEncodeFreeSpaceCheck(bool);
    bool encodeUseHardware() const;
    void setEncodeUseHardware(bool);
    QStringList encodeHardware() const;
    void setEncodeHardware(const QStringList&);
    bool encodeAdvanced() const;
    void setEncodeAdvanced(bool);
    bool encodeParallelProcessing() const;
    void setEncodeParallelProcessing(bool);
    int encodeSuffix() const;
    void setEncodeSuffix(int);
    int encodeVcodec() const;
    void setEncodeVcodec(int);
    int encodeResolution() const;
    void setEncodeResolution(int);
    int encodeABitrate() const;
    void setEncodeABitrate(int);
    int encodeAChannel() const;
    void setEncodeAChannel(int);
    int encodeACodec() const;
    void setEncodeACodec(int);
    int encodeASampleRate() const;
    void setEncodeASampleRate(int);
    int encodeFrameRate() const;
    void setEncodeFrameRate(int);

    // "player"
    int playerAudioChannels() const;
    void setPlayerAudioChannels(int);
    QString playerDeinterlacer() const;
    void setPlayerDeinterlacer(const QString&);
    QString playerExternal() const;
    void setPlayerExternal(const QString&);
    QString playerGamma() const;
    void setPlayerGamma(const QString&);
    bool playerGPU() const;
    void setPlayerGPU(bool);
    bool playerJACK() const;
    void setPlayerJACK(bool);
    QString playerInterpolation() const;
    void setPlayerInterpolation(const QString&);
    bool playerWarnGPU() const;
    int playerKeyerMode() const;
    void setPlayerKeyerMode(int);
    bool playerMuted() const;
    void setPlayerMuted(bool);
    QString playerProfile() const;
    void setPlayerProfile(const QString&);
    bool playerProgressive() const;
    void setPlayerProgressive(bool);
    bool playerRealtime() const;
    void setPlayerRealtime(bool);
    bool playerScrubAudio() const;
    void setPlayerScrubAudio(bool);
    int playerVolume() const;
    void setPlayerVolume(int);
    float playerZoom() const;
    void setPlayerZoom(float);
    int playerPreviewScale() const;
    void setPlayerPreviewScale(int);
    int playerVideoDelayMs() const;
    void setPlayerVideoDelayMs(int);

    // "playlist"
    QString viewMode() const;
    void setViewMode(const QString&);
    QString playlistThumbnails() const;
    void setPlaylistThumbnails(const QString&);
    bool playlistAutoplay() const;
    void setPlaylistAutoplay(bool);

    // "timeline"
    bool timelineDragScrub() const;
    void setTimelineDragScrub(bool);
    bool timelineShowWaveforms() const;
    void setTimelineShowWaveforms(bool);
    bool timelineShowThumbnails() const;
    void setTimelineShowThumbnails(bool);
    bool timelineRipple() const;
    void setTimelineRipple(bool);
    bool timelineRippleAllTracks() const;
    void setTimelineRippleAllTracks(bool);
    bool timelineSnap() const;
    void setTimelineSnap(bool);
    bool timelineCenterPlayhead() const;
    void setTimelineCenterPlayhead(bool);
    int timelineTrackHeight() const;
    void setTimelineTrackHeight(int);
    bool timelineScrollZoom() const;
    void setTimelineScrollZoom(bool);
    bool timelineFramebufferWaveform() const;
    void setTimelineFramebufferWaveform(bool);

    // "filter"
    QString filterFavorite(const QString& filterName) const;
    void setFilterFavorite(const QString& filterName, const QString& value);
    double audioInDuration() const;
    void setAudioInDuration(double);
    double audioOutDuration() const;
    void setAudioOutDuration(double);
    double videoInDuration() const;
    void setVideoInDuration(double);
    double videoOutDuration() const;
    void setVideoOutDuration(double);
    bool askOutputFilter() const;
    void setAskOutputFilter(bool);

    // "scope"
    bool loudnessScopeShowMeter(const QString& meter) const;
    void setLoudnessScopeShowMeter(const QString& meter, bool);

    // "layout": names starting with "__" are hidden (one per preset mode).
    QStringList layouts() const;
    bool setLayout(const QString& name, const QByteArray& geometry, const QByteArray& state);
    bool removeLayout(const QString& name);
    QByteArray layoutGeometry(const QString& name) const;
    QByteArray layoutState(const QString& name) const;
    int layoutMode() const;
    void setLayoutMode(int);

    // "proxy"
    bool proxyEnabled() const;
    void setProxyEnabled(bool);
    QString proxyFolder() const;
    void setProxyFolder(const QString&);
    bool proxyUseProjectFolder() const;
    void setProxyUseProjectFolder(bool);
    bool proxyUseHardware() const;
    void setProxyUseHardware(bool);

signals:
    void openPathChanged();
    void savePathChanged();
    void timelineDragScrubChanged();
    void timelineShowWaveformsChanged();
    void timelineShowThumbnailsChanged();
    void timelineRippleChanged();
    void timelineRippleAllTracksChanged();
    void timelineSnapChanged();
    void timelineCenterPlayheadChanged();
    void timelineScrollZoomChanged();
    void timelineFramebufferWaveformChanged();
    void playerAudioChannelsChanged(int);
    void playerGpuChanged();
    void audioInDurationChanged();
    void audioOutDurationChanged();
    void videoInDurationChanged();
    void videoOutDurationChanged();
    void playlistThumbnailsChanged();
    void viewModeChanged();
    void smallIconsChanged();
    void askOutputFilterChanged();
    // The store's file could not be written: changes are lost at exit.
    void writeFailed(const QString& fileName);

private:
    // Typed reads: a present value that does not convert to the type is
    // logged and read as the default.
    bool readBool(const QString& key, bool defaultValue) const;
    int readInt(const QString& key, int defaultValue) const;
    double readDouble(const QString& key, double defaultValue) const;
    QString readString(const QString& key, const QString& defaultValue = QString()) const;
    QStringList readStringList(const QString& key) const;
    QByteArray readByteArray(const QString& key) const;
    QVariant readRaw(const QString& key) const;
    QVariant readConverted(const QString& key, int type) const;
    void write(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void reportWriteFailure();

    mutable QMutex m_mutex;
    QSettings m_settings;
    QString m_appDataLocation;
    bool m_writeFailureLogged = false;
};

#endif // SETTINGS_H
