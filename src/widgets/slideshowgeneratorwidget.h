#ifndef SLIDESHOWGENERATORWIDGET_H
#define SLIDESHOWGENERATORWIDGET_H

#include <QFuture>
#include <QMutex>
#include <QWidget>

namespace Mlt {
class Playlist;
class Producer;
class Transition;
}
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class ProducerPreviewWidget;

// The slideshow parameters and a live preview of the result. The preview is
// rebuilt on the pool whenever a parameter changes; at most one build runs,
// and a change during a build makes it start over with the new values.
class SlideshowGeneratorWidget : public QWidget
{
    Q_OBJECT

public:
    enum AspectConversion { PadBlack, CropCenter, CropAndPan, PadBlur };
    enum { RandomStyle = 0, DissolveStyle = 1, LastStyle = 23 };

    explicit SlideshowGeneratorWidget(Mlt::Playlist* clips, QWidget* parent = nullptr);
    ~SlideshowGeneratorWidget() override;

    // A new playlist owned by the caller; safe on any thread.
    Mlt::Playlist* getSlideshow();

    Q_INVOKABLE void startPreview();

public slots:
    void on_parameterChanged();

private:
    struct Config {
        double clipDuration = 10.0;
        int aspectConversion = CropCenter;
        int zoomPercent = 10;
        double transitionDuration = 2.0;
        int transitionStyle = DissolveStyle;
        int transitionSoftness = 20;
    };

    void buildForm();
    Config readInputs() const;
    Config currentConfig();
    void generatePreviewSlideshow();
    void copyClips(Mlt::Playlist& slideshow, int clipFrames);
    void fitClips(Mlt::Playlist& slideshow, const Config& config);
    void addTransitions(Mlt::Playlist& slideshow, const Config& config, int clipFrames, int transitionFrames);
    void setLumaProperties(Mlt::Transition& luma, const Config& config);

    Mlt::Playlist* m_clips;
    QDoubleSpinBox* m_clipDurationSpinner;
    QComboBox* m_aspectConversionCombo;
    QSpinBox* m_zoomPercentSpinner;
    QDoubleSpinBox* m_transitionDurationSpinner;
    QComboBox* m_transitionStyleCombo;
    QSpinBox* m_softnessSpinner;
    ProducerPreviewWidget* m_preview;

    QMutex m_mutex;
    Config m_config;
    bool m_refreshPreview = false;
    bool m_previewTaskRunning = false;
    Mlt::Producer* m_previewProducer = nullptr;
    QFuture<void> m_future;
    // The preview build and the caller's build may read the source clips at once.
    QMutex m_sourceMutex;
};

#endif
