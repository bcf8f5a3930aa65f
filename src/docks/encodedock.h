#ifndef ENCODEDOCK_H
#define ENCODEDOCK_H

#include "models/presetsproxymodel.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

class AbstractJob;
class EncodeJob;
namespace Mlt {
class Consumer;
class Event;
class Playlist;
class Producer;
class Properties;
}
namespace Ui {
class EncodeDock;
}
class QDomElement;
class QStandardItemModel;

// The export panel: a presets tree beside the export controls, which it turns
// into avformat consumer properties and back.
class EncodeDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit EncodeDock(QWidget* parent = nullptr);
    ~EncodeDock() override;

    // The settings as avformat consumer properties; the caller deletes the set.
    Mlt::Properties* collectProperties(int realtime, bool includeProfile = false);
    // The same properties as attributes of a job document's consumer element.
    void collectPropertiesToElement(QDomElement& consumer, int realtime);
    void loadPresetFromProperties(Mlt::Properties& preset);
    void resetOptions();
    void loadPresets();
    static QStringList hardwareCodecs();
    static double getBufferSize(Mlt::Properties& preset, const char* name);
    QString presetExtension() const { return extension; }
    // The producer the From list names, or null.
    Mlt::Producer* fromProducer() const;
    // The source chosen in From, or the playlist for its items.
    Mlt::Producer* exportSource() const;
    // Where the timeline and the media playlist come from: each gives null
    // while it has nothing to export.
    void setExportSources(std::function<Mlt::Producer*()> timeline, std::function<Mlt::Playlist*()> playlist);
    // The open project's file, which names the proposed targets; empty while untitled.
    void setProjectFileSource(std::function<QString()> projectFile) { m_projectFile = std::move(projectFile); }

    // The export job of one target; pass 0 single, 1 and 2 the runs of a dual-pass export.
    EncodeJob* createMeltJob(Mlt::Producer* service, const QString& target, int realtime, int pass = 0);
    void enqueueMelt(const QStringList& targets, int realtime);
    bool checkForMissingFiles();
    void enqueueAnalysis();
    bool hasImmediateJob() const;
    // The frames the running capture job has reported recording; 0 without one.
    int immediateJobFrames() const;
    // The targets of the last Export click.
    QStringList targets() const { return outputFileNames; }

signals:
    void captureStateChanged(bool);
    void statusMessage(const QString& message, int timeout);
    // The player should show nothing while a background capture records.
    void hideProducerRequested();
    void openRequested(const QString& path);

public slots:
    void onProfileChanged();
    void onProducerOpened();
    void onAudioChannelsChanged();
    void setAudioChannels(int channels);
    bool detectHardwareEncoders();
    // Also the window's configuration of hardware encoding for proxies.
    void on_hwencodeButton_clicked();
    void openCaptureFile();

private slots:
    void on_presetsTree_clicked(const QModelIndex& index);
    void on_presetsTree_activated(const QModelIndex& index);
    void on_addPresetButton_clicked();
    void on_removePresetButton_clicked();
    void on_resetButton_clicked();
    void on_videoRateControlCombo_activated(int index);
    void on_audioRateControlCombo_activated(int index);
    void on_scanModeCombo_currentIndexChanged(int index);
    void on_presetsSearch_textChanged(const QString& search);
    void on_formatCombo_currentIndexChanged(int index);
    void on_videoBufferDurationChanged();
    void on_gopSpinner_valueChanged(int value);
    void on_fromCombo_currentIndexChanged(int index);
    void on_videoCodecCombo_currentIndexChanged(int index);
    void on_audioCodecCombo_currentIndexChanged(int index);
    void on_widthSpinner_editingFinished();
    void on_heightSpinner_editingFinished();
    void on_advancedButton_clicked(bool checked);
    void on_advancedCheckBox_clicked(bool checked);
    void on_fpsSpinner_editingFinished();
    void on_fpsComboBox_activated(const QString& text);
    void on_videoQualitySpinner_valueChanged(int value);
    void on_audioQualitySpinner_valueChanged(int value);
    void on_parallelCheckbox_clicked(bool checked);
    void on_encodeButton_clicked();
    void on_stopCaptureButton_clicked();
    void on_hwencodeCheckBox_clicked(bool checked);
    void onFinished(AbstractJob* job, bool isSuccess);
    void onCaptureEncoderFailed();

private:
    void fillCodecLists();
    void collectAudio(Mlt::Properties& p);
    void collectVideoRate(Mlt::Properties& p);
    void collectX265(Mlt::Properties& p);
    void collectHardwareRate(Mlt::Properties& p, bool amf);
    void collectOtherRate(Mlt::Properties& p);
    void collectPicture(Mlt::Properties& p, bool includeProfile);
    void loadProperty(Mlt::Properties& preset, const QString& name, const QString& value, QStringList& other,
                      int& videoQuality, int& audioQuality);
    void applyPendingQualities(int videoQuality, int audioQuality);
    void codecParams(int index, bool ignorePreset);
    void parseX26xParams(QStringList& other);
    void applyDefaults();
    void addStockPresets(QStandardItemModel* model);
    void addCustomPresets(QStandardItemModel* model);
    QString customPresetFolder(bool create) const;
    bool isCustomPresetRow(const QModelIndex& index) const;
    void setRateRows(int bitrate, int buffer, int quality, int dualPass);
    QString projectFileName() const;
    QString fromValue() const;
    bool useProxy() const;
    int renderThreads() const;
    bool isDualPass() const;
    bool chooseTargets(bool seekable);
    void queueTarget(Mlt::Producer* service, const QString& target, int realtime, int firstPass);
    bool videoModeAccepted(const QDomElement& consumer, const QString& target);
    void setPassAttributes(QDomElement& consumer, const QString& output, int pass);
    bool needsMultiConsumer(const QString& from) const;
    void startCapture();
    void startBackgroundCapture();
    void startImmediateJob();
    void captureToFile(const QString& target);
    void watchCaptureEncoder(Mlt::Consumer& multi);
    void reportCaptureFailure();
    void stopCapture();
    void endCaptureState();

    Ui::EncodeDock* ui;
    Mlt::Properties* presets;
    QString extension;
    Mlt::Properties* profiles;
    PresetsProxyModel presetsModel;
    QStringList outputFileNames;
    std::function<Mlt::Producer*()> m_timeline;
    std::function<Mlt::Playlist*()> m_playlist;
    std::function<QString()> m_projectFile;
    EncodeJob* immediateJob = nullptr;
    // The recording stopped by the user, opened once its job has ended.
    QString m_recordingToOpen;
    QElapsedTimer m_sinceCaptureStop;
    // Starts the background capture job once the source has settled.
    QTimer m_captureStart;
    Mlt::Event* m_captureListener = nullptr;
    bool isDefaultSettings = true;
    double fps = 0.0;
};

#endif
