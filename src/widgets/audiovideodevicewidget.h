#ifndef AUDIOVIDEODEVICEWIDGET_H
#define AUDIOVIDEODEVICEWIDGET_H

#include <QStringList>
#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class AudioVideoDeviceWidget;
}
class QComboBox;
struct CaptureDevice;
class CaptureDevices;

// A live capture of one camera and one audio input of this system, chosen from
// the devices found in the background after the panel is built. Captures of old projects made
// with Windows or macOS devices ("dshow:", "avfoundation:") show here as
// unavailable until another device is chosen.
class AudioVideoDeviceWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit AudioVideoDeviceWidget(QWidget* parent = nullptr);
    ~AudioVideoDeviceWidget() override;

    // Never null: nothing that opens gives a "color:" producer with "error" 1.
    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    // Selects the source's devices (once they are listed), then holds it.
    void setProducer(Mlt::Producer* producer) override;
    QString openRefusal() const override;
    bool isListing() const { return m_listing; }

    // The mark on the producers it makes, so that this panel shows them again.
    static const char* const kPanelProperty;
    static const char* const kPanelName;

signals:
    void producerChanged(Mlt::Producer* producer);
    // The device lists are filled.
    void devicesListed();

private slots:
    void on_videoCombo_activated(int index);
    void on_audioCombo_activated(int index);

private:
    void listDevices();
    void onDevicesListed(const CaptureDevices& devices);
    void showResources();
    void fill(QComboBox* combo, const QVector<CaptureDevice>& devices);
    bool select(QComboBox* combo, const QString& resource);
    Mlt::Producer* open(Mlt::Profile& profile, QComboBox* combo) const;
    void reopen();

    Ui::AudioVideoDeviceWidget* ui;
    bool m_listing = true;
    QStringList m_shownResources;
};

#endif
