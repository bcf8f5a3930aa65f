/*
 * Answers three lookups from two constant tables: a menu entry by name, a panel name by engine
 * service, and a new panel by panel name. A caller usually goes from a service to a panel name and
 * from there to create, so a name returned by panelForService must also be one that create finds.
 * The searches are linear and case-sensitive, and the first match wins.
 */
#include "sourcepanelfactory.h"

#include <QtGlobal>

#include "alsawidget.h"
#include "audiovideodevicewidget.h"
#include "avformatproducerwidget.h"
#include "blipproducerwidget.h"
#include "colorbarswidget.h"
#include "colorproducerwidget.h"
#include "countproducerwidget.h"
#include "decklinkproducerwidget.h"
#include "imageproducerwidget.h"
#include "isingwidget.h"
#include "jackproducerwidget.h"
#include "lissajouswidget.h"
#include "noisewidget.h"
#include "plasmawidget.h"
#include "pulseaudiowidget.h"
#include "textproducerwidget.h"
#include "toneproducerwidget.h"
#include "video4linuxwidget.h"
#include "x11grabwidget.h"

namespace {

// Gives the constructors of unrelated panel classes one function signature, so that a table can
// hold them as plain pointers. Each panel class needs a constructor that takes just the parent.
template <class Panel> QWidget* make(QWidget* parent)
{
    return new Panel(parent);
}

// Several names may share one maker, so the name looked up need not be the class of the panel that
// results.
struct FilePanel
{
    const char* panel;
    QWidget* (*make)(QWidget* parent);
};

// Panels of files and devices, chosen by what the producer reads rather than by
// its service. Captures of Windows and macOS devices open the Linux panel of
// their kind, which shows them as unavailable.
const FilePanel kFilePanels[] = {
    {"AvformatProducerWidget", &make<AvformatProducerWidget>},
    {"ImageProducerWidget", &make<ImageProducerWidget>},
    {"Video4LinuxWidget", &make<Video4LinuxWidget>},
    {"X11grabWidget", &make<X11grabWidget>},
    {"GDIgrabWidget", &make<X11grabWidget>},
    {"PulseAudioWidget", &make<PulseAudioWidget>},
    {"JackProducerWidget", &make<JackProducerWidget>},
    {"AlsaWidget", &make<AlsaWidget>},
    {"DirectShowVideoWidget", &make<AudioVideoDeviceWidget>},
    {"AudioVideoDeviceWidget", &make<AudioVideoDeviceWidget>},
    {"AvfoundationProducerWidget", &make<AudioVideoDeviceWidget>},
};

} // namespace

const QVector<SourcePanelFactory::Generator>& SourcePanelFactory::generators()
{
    // Built once, on the first call, and kept until the program ends, which is why pointers to its
    // entries stay valid. The texts are only marked for translation here; whoever shows them must
    // translate them in the MainWindow context.
    static const QVector<Generator> list = {
        {QT_TRANSLATE_NOOP("MainWindow", "Color"), "color", "color", "ColorProducerWidget", true,
         &make<ColorProducerWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Text"), "text", "qtext", "TextProducerWidget", false,
         &make<TextProducerWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Noise"), "noise", "noise", "NoiseWidget", true, &make<NoiseWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Ising"), "ising0r", "frei0r.ising0r", "IsingWidget", true,
         &make<IsingWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Lissajous"), "lissajous0r", "frei0r.lissajous0r", "LissajousWidget", true,
         &make<LissajousWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Plasma"), "plasma", "frei0r.plasma", "PlasmaWidget", true,
         &make<PlasmaWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Color Bars"), "test_pat_B", "frei0r.test_pat_B", "ColorBarsWidget", true,
         &make<ColorBarsWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Audio Tone"), "tone", "tone", "ToneProducerWidget", true,
         &make<ToneProducerWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Count"), "count", "count", "CountProducerWidget", true,
         &make<CountProducerWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "Blip Flash"), "blipflash", "blipflash", "BlipProducerWidget", true,
         &make<BlipProducerWidget>},
        // Devices follow the generators in the menu; this system's cameras and
        // audio inputs open through ffmpeg's devices.
        {QT_TRANSLATE_NOOP("MainWindow", "Audio/Video Device"), "device", "avformat", "AudioVideoDeviceWidget", false,
         &make<AudioVideoDeviceWidget>},
        {QT_TRANSLATE_NOOP("MainWindow", "SDI/HDMI"), "decklink", "decklink", "DecklinkProducerWidget", true,
         &make<DecklinkProducerWidget>},
    };
    return list;
}

// The result points into the static list, so the caller must not delete it.
const SourcePanelFactory::Generator* SourcePanelFactory::generatorNamed(const QString& name)
{
    for (const Generator& generator : generators()) {
        if (name == QLatin1String(generator.name))
            return &generator;
    }
    return nullptr;
}

// Skips entries not shown for their service: "color" gives ColorProducerWidget, while "qtext" and
// "avformat" give an empty name although both are listed.
QString SourcePanelFactory::panelForService(const char* service)
{
    // A null service gets the same empty answer as an unknown one.
    if (!service)
        return QString();
    for (const Generator& generator : generators()) {
        if (generator.shownForService && !qstrcmp(service, generator.service))
            return QString::fromLatin1(generator.panel);
    }
    return QString();
}

QWidget* SourcePanelFactory::create(const QString& panel, QWidget* parent)
{
    // The file panels are searched first. AudioVideoDeviceWidget stands in both tables with the
    // same maker, so the order does not change the result for it.
    for (const FilePanel& file : kFilePanels) {
        if (panel == QLatin1String(file.panel))
            return file.make(parent);
    }
    for (const Generator& generator : generators()) {
        if (panel == QLatin1String(generator.panel))
            return generator.make(parent);
    }
    return nullptr;
}
