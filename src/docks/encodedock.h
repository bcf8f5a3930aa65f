#ifndef ENCODEDOCK_H
#define ENCODEDOCK_H

#include "models/presetsproxymodel.h"

#include <QDockWidget>
#include <QModelIndex>
#include <QStringList>
#include <functional>

namespace Mlt {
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
    // Where the timeline and the media playlist come from: each gives null
    // while it has nothing to export.
    void setExportSources(std::function<Mlt::Producer*()> timeline, std::function<Mlt::Playlist*()> playlist);

signals:
    void captureStateChanged(bool);

public slots:
    void onProfileChanged();
    void onProducerOpened();
    void onAudioChannelsChanged();
    void setAudioChannels(int channels);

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

    Ui::EncodeDock* ui;
    Mlt::Properties* presets;
    QString extension;
    Mlt::Properties* profiles;
    PresetsProxyModel presetsModel;
    QStringList outputFileNames;
    std::function<Mlt::Producer*()> m_timeline;
    std::function<Mlt::Playlist*()> m_playlist;
    bool isDefaultSettings = true;
    double fps = 0.0;
};

#endif
