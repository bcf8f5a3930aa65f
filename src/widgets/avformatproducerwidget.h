#ifndef AVFORMATPRODUCERWIDGET_H
#define AVFORMATPRODUCERWIDGET_H

#include "abstractproducerwidget.h"
#include "sharedframe.h"

#include <QObject>
#include <QRunnable>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace Ui {
class AvformatProducerWidget;
}
class AbstractJob;
class TranscodeDialog;

// Helpers on a media clip's properties, shared by the media panel's features.
bool isTimewarpProducer(Mlt::Properties& properties);
// The absolute playback speed: warp_speed for a timewarp clip, else 1.
double producerSpeed(Mlt::Properties& properties);
// The file behind the clip; with useOriginal the full-resolution file of a proxy.
QString producerFileName(Mlt::Properties& properties, bool useOriginal);
// Keeps an automatic caption (the file name, plus the speed) in step; returns it.
QString updateCaption(Mlt::Properties& properties);

// The property panel of a media file: caption, speed, duration, streams and the
// file's technical information. Speed, duration, stream and range edits rebuild
// the producer; the rest change the held one in place.
class AvformatProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit AvformatProducerWidget(QWidget* parent = nullptr);
    ~AvformatProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    void setProducer(Mlt::Producer* producer) override;

    void recreateProducer();
    void reopen(Mlt::Producer* producer);
    // Runs the prepared dialog and, when accepted, queues the conversion of the clip's file.
    void convertArguments(TranscodeDialog& dialog);
    // Restores the unreversed media of a reversed clip, or queues a reversal.
    void reverse();
    // The VMAF model file for a reference of that size.
    static QString vmafModel(int width, int height);

signals:
    void producerChanged(Mlt::Producer* producer);
    void producerReopened(bool play);
    void modified();

public slots:
    void updateDuration();
    void rename();
    void offerConvert(QString message, bool set709Convert = false, bool setSubClip = false);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onProducerChanged(Mlt::Producer* producer);
    void onFrameDecoded();
    // Takes the media properties a decode found that the held producer lacks or differs in.
    void onMediaDecoded(const QVariantMap& media);
    void on_videoTrackComboBox_activated(int index);
    void on_audioTrackComboBox_activated(int index);
    void on_scanComboBox_activated(int index);
    void on_fieldOrderComboBox_activated(int index);
    void on_aspectNumSpinBox_valueChanged(int value);
    void on_aspectDenSpinBox_valueChanged(int value);
    void on_durationSpinBox_editingFinished();
    void on_speedSpinBox_editingFinished();
    void on_pitchCheckBox_stateChanged(int state);
    void on_syncSlider_valueChanged(int value);
    void on_actionOpenFolder_triggered();
    void on_menuButton_clicked();
    void on_actionCopyFullFilePath_triggered();
    void on_notesTextEdit_textChanged();
    void on_actionSetFileDate_triggered();
    void on_rangeComboBox_activated(int index);
    void on_filenameLabel_editingFinished();
    void on_actionDisableProxy_triggered(bool checked);
    void on_actionDeleteProxy_triggered();
    void on_actionCopyHashCode_triggered();
    void on_proxyButton_clicked();
    void on_actionReset_triggered();
    void on_actionMakeProxy_triggered();
    void on_actionFFmpegInfo_triggered();
    void on_actionFFmpegIntegrityCheck_triggered();
    void on_actionFFmpegConvert_triggered();
    void on_reverseButton_clicked();
    void on_actionExtractSubclip_triggered();
    void on_convertButton_clicked();
    void on_actionFFmpegVideoQuality_triggered();
    void on_actionSetEquirectangular_triggered();

private:
    // A range of the media in frames, both ends included.
    struct SourceRange
    {
        bool onTimeline = false;
        int filterIn = 0;
        int filterOut = 0;
        int start = 0;
        int end = 0;
    };
    QString clockText(int frames) const;
    SourceRange sourceRange() const;
    void appendRange(QStringList& args, const SourceRange& range) const;
    QUuid timelineClipUuid() const;
    void clearReverseMarker();
    // Warns and returns true when the chosen output is the source itself or cannot be written.
    bool isSourceChoice(const QString& chosen, const QString& caption);
    bool restoreReversed();
    void markReversed(const QString& source, const SourceRange& range);
    void unmarkIfReverseFails(AbstractJob* job, const QString& source);
    // Puts the full-resolution file of a proxied clip in place of every use of the media.
    void replaceWithOriginal(const QString& hash, bool markDisabled);

    QString mediaPath() const;
    QString loadedPath() const;
    bool isHeld() const;
    bool isTimelineClip() const;
    void emitHeldChanged();
    void onAspectChanged();
    void fillStreams(bool populate, bool& fullRange);
    void fillAspect();
    void fillFrameRate();
    void fillMetadata();
    void maybeOfferConvert();

    friend class DecodeTask;

    Ui::AvformatProducerWidget* ui;
    int m_defaultDuration;
    bool m_recalcDuration;
    // The transfer characteristic code of the chosen video stream; 0 when unknown.
    int m_transferCharacteristic = 0;
};

// Decodes one frame of the panel's file on the thread pool with a producer of its own:
// the panel's producer is the one the player decodes, on the engine's threads alone.
// Hands over the media properties the decode fills in.
class DecodeTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit DecodeTask(AvformatProducerWidget* widget);
    void run() override;

signals:
    void frameDecoded(const QVariantMap& media);

private:
    QString m_resource;
    QByteArray m_videoIndex;
    QByteArray m_audioIndex;
};

#endif
