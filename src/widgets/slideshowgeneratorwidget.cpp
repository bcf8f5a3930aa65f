/*
 * Turns a list of clips into a slideshow playlist, each clip cut to one length, fitted to the
 * frame, optionally zoomed and blended into the next, and previews it while the user edits the
 * parameters. A change on the form is copied into m_config under m_mutex. A pool task builds from
 * that copy through getSlideshow and leaves the playlist in m_previewProducer, which a queued call
 * to startPreview hands to the preview on the widget's thread. A build copies, fits and then
 * mixes, in that order, because mixing inserts entries and shortens the clips beside them.
 */
#include "slideshowgeneratorwidget.h"

#include "mltcontroller.h"
#include "settings.h"
#include "widgets/producerpreviewwidget.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QtConcurrent/QtConcurrentRun>

#include <Mlt.h>

#include <cmath>
#include <memory>

namespace {

Mlt::Profile& projectProfile()
{
    return Mlt::Controller::singleton().profile();
}

// The unique_ptr frees the list that the repository hands out. A missing repository or an invalid
// list counts as not having the filter.
bool engineHasFilter(const char* name)
{
    Mlt::Repository* repository = Mlt::Controller::singleton().repository();
    std::unique_ptr<Mlt::Properties> filters(repository ? repository->filters() : nullptr);
    return filters && filters->is_valid() && filters->property_exists(name);
}

// The comparison is relative, to about twelve digits: it absorbs rounding noise, but 1366x768
// (1.7786) still differs from 16:9 (1.7778).
bool sameRatio(double a, double b)
{
    return qFuzzyCompare(a, b);
}

// The picture's own display ratio; 0 when the producer does not know its size.
double sourceRatio(Mlt::Producer& producer)
{
    // aspect_ratio is the shape of one pixel: 720x576 with 1.0667 gives 720 * 1.0667 / 576 =
    // 1.333, a 4:3 picture. Callers must test for 0 before they divide by the result.
    const int w = producer.get_int("meta.media.width");
    const int h = producer.get_int("meta.media.height");
    const double a = producer.get_double("aspect_ratio");
    return (w && h && a != 0.0) ? w * a / h : 0.0;
}

struct Frame {
    double width = 0;
    double height = 0;
    double ratio = 1;
};

// The ratio comes from the profile because it differs from width / height when pixels are not
// square. The fitting code therefore scales by ratios of ratios.
Frame projectFrame()
{
    const Mlt::Profile& profile = projectProfile();
    return {double(profile.width()), double(profile.height()), profile.dar()};
}

// Start rectangle and end rectangle of the affine animation.
struct Motion {
    // The last member is the opacity. It stays 1 in both rectangles, so the animation moves and
    // scales without fading.
    mlt_rect start {0, 0, 0, 0, 1};
    mlt_rect end {0, 0, 0, 0, 1};
};

// Computes where the whole source lands in project pixels; whatever falls outside the frame is cut
// off. Equal ratios are neither wider nor taller and keep the full frame. Only CropAndPan makes
// start and end differ, and PadBlur is fitted like PadBlack.
Motion fittedMotion(int mode, const Frame& f, double sd)
{
    Motion m;
    double rw = f.width;
    double rh = f.height;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const bool wider = sd > f.ratio && !sameRatio(sd, f.ratio);
    const bool taller = sd < f.ratio && !sameRatio(sd, f.ratio);
    const bool crop = mode == SlideshowGeneratorWidget::CropCenter || mode == SlideshowGeneratorWidget::CropAndPan;
    const bool pan = mode == SlideshowGeneratorWidget::CropAndPan;
    // Cropping fills the frame with the source; padding fits all of it inside.
    if ((crop && wider) || (!crop && taller)) {
        // The height stays and the width changes. In 1920x1080, padding a 4:3 source gives 1440 at
        // x = 240; cropping a 2:1 source gives 2160 at x = -120, or a pan from 0 to -240.
        rw = f.width * sd / f.ratio;
        x0 = pan ? 0 : (f.width - rw) * 0.5;
        x1 = pan ? f.width - rw : x0;
    } else if ((crop && taller) || (!crop && wider)) {
        // The width stays and the height changes. In 1920x1080, cropping a 4:3 source gives 1440
        // at y = -180, or a pan from 0 to -360; padding a 2:1 source gives 960 at y = 60.
        rh = f.height * f.ratio / sd;
        y0 = pan ? 0 : (f.height - rh) * 0.5;
        y1 = pan ? f.height - rh : y0;
    }
    m.start = {x0, y0, rw, rh, 1};
    m.end = {x1, y1, rw, rh, 1};
    return m;
}

// A positive percentage enlarges the end rectangle, so the picture grows during the clip; a
// negative one enlarges the start, so it shrinks back to its fitted size.
void applyZoom(Motion& m, int zoomPercent)
{
    const double k = std::abs(zoomPercent) / 100.0;
    mlt_rect& grown = zoomPercent > 0 ? m.end : m.start;
    // The offsets must move before the size grows, as they use the old size. Half the growth on
    // each side keeps the centre fixed: 1920 wide at x = 0 with 10 % becomes 2112 at x = -96.
    grown.x -= grown.w * k * 0.5;
    grown.y -= grown.h * k * 0.5;
    grown.w += grown.w * k;
    grown.h += grown.h * k;
}

// A clip cut from source frames 100 to 349 gives its filter that same range, so keyframe 0 falls
// on source frame 100.
void attachWithClipRange(Mlt::Producer& producer, Mlt::Filter& filter, const Mlt::ClipInfo& info)
{
    producer.attach(filter);
    // Keyframes count from the clip's first frame, not the source's.
    filter.set_in_and_out(info.frame_in, info.frame_out);
}

// Attaches an affine filter only where the picture must be cropped or zoomed. Padding without zoom
// adds nothing here.
void attachAffine(Mlt::Producer& producer, const Mlt::ClipInfo& info, int aspectConversion, int zoomPercent)
{
    using W = SlideshowGeneratorWidget;
    const bool crops = aspectConversion == W::CropCenter || aspectConversion == W::CropAndPan;
    if (zoomPercent == 0 && !crops)
        return;
    const Frame frame = projectFrame();
    // An unknown ratio is taken to be the project's, so there is nothing to crop and only a zoom
    // can still add the filter.
    double sd = sourceRatio(producer);
    if (sd == 0.0)
        sd = frame.ratio;
    if (sameRatio(sd, frame.ratio) && zoomPercent == 0)
        return;
    Motion motion = fittedMotion(aspectConversion, frame, sd);
    applyZoom(motion, zoomPercent);

    // Positions count from zero: a clip of 250 frames has its two keyframes at 0 and 249, with
    // linear movement between them.
    const int endPosition = info.frame_count - 1;
    Mlt::Filter affine(projectProfile(), "affine");
    affine.anim_set("transition.rect", motion.start, 0, 0, mlt_keyframe_linear);
    affine.anim_set("transition.rect", motion.end, endPosition, 0, mlt_keyframe_linear);
    affine.set("transition.fill", 1);
    affine.set("transition.distort", 0);
    affine.set("transition.valign", "middle");
    affine.set("transition.halign", "center");
    affine.set("transition.threads", 0);
    affine.set("background", "color:#000000");
    affine.set("kadrion:filter", "affineSizePosition");
    // The lead-in time covers all frames of the clip and the lead-out none, in line with the
    // single movement between the two keyframes.
    affine.set("kadrion:animIn", affine.frames_to_time(endPosition + 1, mlt_time_clock));
    affine.set("kadrion:animOut", affine.frames_to_time(0, mlt_time_clock));
    attachWithClipRange(producer, affine, info);
}

// Gives the blur filter the rectangle that the padded picture occupies. Without a known ratio, or
// with the project's own, there are no bars to fill and nothing is attached.
void attachBlurPad(Mlt::Producer& producer, const Mlt::ClipInfo& info)
{
    const Frame frame = projectFrame();
    const double sd = sourceRatio(producer);
    if (sd == 0.0 || sameRatio(sd, frame.ratio))
        return;
    mlt_rect rect {0, 0, frame.width, frame.height, 1};
    // This must agree with the padding in fittedMotion: a 4:3 source in 1920x1080 again gets 1440
    // at x = 240.
    if (sd > frame.ratio) {
        rect.h = frame.height * frame.ratio / sd;
        rect.y = (frame.height - rect.h) * 0.5;
    } else {
        rect.w = sd * frame.width / frame.ratio;
        rect.x = (frame.width - rect.w) * 0.5;
    }
    Mlt::Filter blur(projectProfile(), "pillar_echo");
    blur.set("rect", rect);
    blur.set("blur", 4);
    blur.set("kadrion:filter", "blur_pad");
    attachWithClipRange(producer, blur, info);
}

// The position of a name is its style number, from RandomStyle at 0 to LastStyle at 23, and
// setLumaProperties derives the wipe file from it. Reordering names changes which wipe is used,
// and adding one at the end needs LastStyle raised.
QStringList transitionStyleNames()
{
    return {SlideshowGeneratorWidget::tr("Random"),
            SlideshowGeneratorWidget::tr("Dissolve"),
            SlideshowGeneratorWidget::tr("Bar Horizontal"),
            SlideshowGeneratorWidget::tr("Bar Vertical"),
            SlideshowGeneratorWidget::tr("Barn Door Horizontal"),
            SlideshowGeneratorWidget::tr("Barn Door Vertical"),
            SlideshowGeneratorWidget::tr("Barn Door Diagonal SW-NE"),
            SlideshowGeneratorWidget::tr("Barn Door Diagonal NW-SE"),
            SlideshowGeneratorWidget::tr("Diagonal Top Left"),
            SlideshowGeneratorWidget::tr("Diagonal Top Right"),
            SlideshowGeneratorWidget::tr("Matrix Waterfall Horizontal"),
            SlideshowGeneratorWidget::tr("Matrix Waterfall Vertical"),
            SlideshowGeneratorWidget::tr("Matrix Snake Horizontal"),
            SlideshowGeneratorWidget::tr("Matrix Snake Parallel Horizontal"),
            SlideshowGeneratorWidget::tr("Matrix Snake Vertical"),
            SlideshowGeneratorWidget::tr("Matrix Snake Parallel Vertical"),
            SlideshowGeneratorWidget::tr("Barn V Up"),
            SlideshowGeneratorWidget::tr("Iris Circle"),
            SlideshowGeneratorWidget::tr("Double Iris"),
            SlideshowGeneratorWidget::tr("Iris Box"),
            SlideshowGeneratorWidget::tr("Box Bottom Right"),
            SlideshowGeneratorWidget::tr("Box Bottom Left"),
            SlideshowGeneratorWidget::tr("Box Right Center"),
            SlideshowGeneratorWidget::tr("Clock Top")};
}

} // namespace

SlideshowGeneratorWidget::SlideshowGeneratorWidget(Mlt::Playlist* clips, QWidget* parent)
    : QWidget(parent)
    , m_clips(clips)
{
    // The form must exist first, because on_parameterChanged reads its inputs and writes to the
    // preview. That call also starts the first preview build.
    buildForm();
    on_parameterChanged();
}

SlideshowGeneratorWidget::~SlideshowGeneratorWidget()
{
    // The task uses this object's members, so it must end before anything is torn down. After that
    // no new result can be stored, and the delete below frees one that startPreview never
    // collected.
    m_future.waitForFinished();
    m_preview->stop();
    delete m_previewProducer;
}

void SlideshowGeneratorWidget::buildForm()
{
    auto* grid = new QGridLayout(this);
    auto addRow = [this, grid](int row, const QString& label, QWidget* input, const QString& tip) {
        grid->addWidget(new QLabel(label, this), row, 0, Qt::AlignRight);
        input->setToolTip(tip);
        grid->addWidget(input, row, 1);
    };
    // This helper and the two after it connect the signal only once the initial value is set.
    // Otherwise on_parameterChanged would run while later input pointers are still unset.
    auto doubleSpinner = [this](double minimum, double maximum, double value) {
        auto* spinner = new QDoubleSpinBox(this);
        spinner->setRange(minimum, maximum);
        spinner->setDecimals(1);
        spinner->setValue(value);
        spinner->setSuffix(QStringLiteral(" s"));
        connect(spinner, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &SlideshowGeneratorWidget::on_parameterChanged);
        return spinner;
    };
    auto spinner = [this](int minimum, int maximum, int value) {
        auto* spinner = new QSpinBox(this);
        spinner->setRange(minimum, maximum);
        spinner->setValue(value);
        spinner->setSuffix(QStringLiteral(" %"));
        connect(spinner, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &SlideshowGeneratorWidget::on_parameterChanged);
        return spinner;
    };
    auto combo = [this](const QStringList& items, int index) {
        auto* combo = new QComboBox(this);
        combo->addItems(items);
        combo->setCurrentIndex(index);
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &SlideshowGeneratorWidget::on_parameterChanged);
        return combo;
    };

    m_clipDurationSpinner = doubleSpinner(0.2, 14400, 10);
    m_clipDurationSpinner->setObjectName(QStringLiteral("clipDurationSpinner"));
    addRow(0, tr("Clip duration"), m_clipDurationSpinner, tr("Set the duration of each clip in the slideshow."));

    // The entries follow the order of AspectConversion, since the index is stored as the mode. Pad
    // Blur comes last, so leaving it out does not shift the others.
    QStringList aspects {tr("Pad Black"), tr("Crop Center"), tr("Crop and Pan")};
    if (engineHasFilter("pillar_echo"))
        aspects << tr("Pad Blur");
    m_aspectConversionCombo = combo(aspects, CropCenter);
    m_aspectConversionCombo->setObjectName(QStringLiteral("aspectConversionCombo"));
    addRow(1, tr("Aspect ratio conversion"), m_aspectConversionCombo, tr("Choose an aspect ratio conversion method."));

    m_zoomPercentSpinner = spinner(-50, 50, 10);
    m_zoomPercentSpinner->setObjectName(QStringLiteral("zoomPercentSpinner"));
    addRow(2, tr("Zoom effect"), m_zoomPercentSpinner,
           tr("Set the percentage of the zoom-in effect.\n0% will result in no zoom effect."));

    m_transitionDurationSpinner = doubleSpinner(0, 10, 2);
    m_transitionDurationSpinner->setObjectName(QStringLiteral("transitionDurationSpinner"));
    addRow(3, tr("Transition duration"), m_transitionDurationSpinner,
           tr("Set the duration of the transition.\nMay not be longer than half the duration of the clip.\n"
              "If the duration is 0, no transition will be created."));

    m_transitionStyleCombo = combo(transitionStyleNames(), DissolveStyle);
    m_transitionStyleCombo->setObjectName(QStringLiteral("transitionStyleCombo"));
    addRow(4, tr("Transition type"), m_transitionStyleCombo, tr("Choose a transition effect."));

    m_softnessSpinner = spinner(0, 100, 20);
    m_softnessSpinner->setObjectName(QStringLiteral("softnessSpinner"));
    addRow(5, tr("Transition softness"), m_softnessSpinner, tr("Change the softness of the edge of the wipe."));

    // It is created without a parent; adding it to the grid below makes this widget its parent and
    // owner.
    m_preview = new ProducerPreviewWidget(projectProfile().dar());
    m_preview->setObjectName(QStringLiteral("preview"));
    grid->addWidget(m_preview, 6, 0, 1, 2, Qt::AlignCenter);
}

// Reads the widgets, so it belongs on the UI thread. The build task gets its values from
// currentConfig instead.
SlideshowGeneratorWidget::Config SlideshowGeneratorWidget::readInputs() const
{
    Config config;
    config.clipDuration = m_clipDurationSpinner->value();
    config.aspectConversion = m_aspectConversionCombo->currentIndex();
    config.zoomPercent = m_zoomPercentSpinner->value();
    config.transitionDuration = m_transitionDurationSpinner->value();
    config.transitionStyle = m_transitionStyleCombo->currentIndex();
    config.transitionSoftness = m_softnessSpinner->value();
    return config;
}

// The copy is made under the lock, so a build works with one consistent set of values even if the
// form changes meanwhile.
SlideshowGeneratorWidget::Config SlideshowGeneratorWidget::currentConfig()
{
    QMutexLocker locker(&m_mutex);
    return m_config;
}

// Caps the transition at half the clip, then requests a build: a 3 s clip cuts a 2 s transition to
// 1.5 s. The nested run that this causes ends before m_mutex is taken here, which matters because
// the mutex is not recursive.
void SlideshowGeneratorWidget::on_parameterChanged()
{
    // Setting the value comes back here with the capped duration.
    if (m_transitionDurationSpinner->value() > m_clipDurationSpinner->value() * 0.5)
        m_transitionDurationSpinner->setValue(m_clipDurationSpinner->value() * 0.5);
    const bool transitions = m_transitionDurationSpinner->value() != 0.0;
    m_transitionStyleCombo->setEnabled(transitions);
    // Random keeps the softness enabled, because it may draw a wipe.
    m_softnessSpinner->setEnabled(transitions && m_transitionStyleCombo->currentIndex() != DissolveStyle);

    m_preview->stop();
    m_preview->showText(tr("Generating Preview..."));

    QMutexLocker locker(&m_mutex);
    m_refreshPreview = true;
    m_config = readInputs();
    // The flag, not the future, tells: a task that has left its loop but not yet
    // finished would never see this change.
    if (!m_previewTaskRunning) {
        m_previewTaskRunning = true;
        m_future = QtConcurrent::run([this] { generatePreviewSlideshow(); });
    }
}

void SlideshowGeneratorWidget::generatePreviewSlideshow()
{
    QMutexLocker locker(&m_mutex);
    while (m_refreshPreview) {
        // Cleared before unlocking, so a change made during the build sets it again and is noticed
        // below. The lock must be free during the build, since getSlideshow takes it itself in
        // currentConfig and would deadlock.
        m_refreshPreview = false;
        locker.unlock();
        Mlt::Playlist* playlist = getSlideshow();
        locker.relock();
        // A build overtaken by a change is discarded, and the loop condition starts the next one.
        if (m_refreshPreview) {
            delete playlist;
            continue;
        }
        // A result that startPreview has not collected yet is replaced, so at most one is waiting.
        delete m_previewProducer;
        m_previewProducer = playlist;
        QMetaObject::invokeMethod(this, "startPreview", Qt::QueuedConnection);
    }
    // The lock is still held from the last loop test, so no request can slip in between that test
    // and this line.
    m_previewTaskRunning = false;
}

// Takes the waiting result out of the member, so a second queued call for the same result finds
// null and returns. An outdated result is freed by the unique_ptr.
void SlideshowGeneratorWidget::startPreview()
{
    QMutexLocker locker(&m_mutex);
    std::unique_ptr<Mlt::Producer> result(m_previewProducer);
    m_previewProducer = nullptr;
    // A change made since this build began has a newer one on the way.
    if (!result || m_refreshPreview)
        return;
    // A result queued before a change may arrive after the preview restarted.
    m_preview->stop();
    // release gives the pointer away; from here on this class no longer deletes it.
    m_preview->start(result.release());
}

// Works in whole frames: at 25 fps, 10 s become 250 frames and 2 s become 50. Random styles are
// drawn anew in each build, so two calls with equal values can differ.
Mlt::Playlist* SlideshowGeneratorWidget::getSlideshow()
{
    const Config config = currentConfig();
    const double fps = projectProfile().fps();
    const int clipFrames = int(std::lround(config.clipDuration * fps));
    const int transitionFrames = int(std::lround(config.transitionDuration * fps));

    auto* slideshow = new Mlt::Playlist(projectProfile());
    copyClips(*slideshow, clipFrames);
    fitClips(*slideshow, config);
    addTransitions(*slideshow, config, clipFrames, transitionFrames);
    return slideshow;
}

// Takes clipFrames frames from each clip's in point: from 100, 250 frames run to 349. Unusable
// entries are skipped, so the result can hold fewer clips than the source; without a source list
// it stays empty.
void SlideshowGeneratorWidget::copyClips(Mlt::Playlist& slideshow, int clipFrames)
{
    QMutexLocker locker(&m_sourceMutex);
    const int count = m_clips ? m_clips->count() : 0;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Mlt::ClipInfo> info(m_clips->clip_info(i));
        if (!info || !info->producer || !info->producer->is_valid())
            continue;
        Mlt::Producer source(info->producer);
        const QByteArray xml = Mlt::Controller::singleton().XML(&source).toUtf8();
        // Rebuilt from its XML, the copy carries the source's filters but shares nothing with it.
        Mlt::Producer copy(projectProfile(), "xml-string", xml.constData());
        if (copy.is_valid())
            slideshow.append(copy, info->frame_in, info->frame_in + clipFrames - 1);
    }
}

void SlideshowGeneratorWidget::fitClips(Mlt::Playlist& slideshow, const Config& config)
{
    for (int i = 0; i < slideshow.count(); ++i) {
        std::unique_ptr<Mlt::ClipInfo> info(slideshow.clip_info(i));
        if (!info || !info->producer || !info->producer->is_valid())
            continue;
        Mlt::Producer producer(info->producer);
        if (!producer.property_exists("meta.media.width")) {
            // The media properties are filled by the first frame.
            std::unique_ptr<Mlt::Frame> frame(producer.get_frame());
        }
        // With PadBlur and a zoom both filters are attached, the affine one first.
        attachAffine(producer, *info, config.aspectConversion, config.zoomPercent);
        if (config.aspectConversion == PadBlur)
            attachBlurPad(producer, *info);
    }
}

void SlideshowGeneratorWidget::addTransitions(Mlt::Playlist& slideshow, const Config& config, int clipFrames,
                                              int transitionFrames)
{
    // Staying below half a clip lets a middle clip take part in two transitions: 50 frames allow
    // 24 at each end and leave 2 between. A clip of 5 frames comes down to 1, which is too short
    // for a transition.
    if (transitionFrames >= clipFrames / 2)
        transitionFrames = clipFrames / 2 - 1;
    int count = slideshow.count();
    if (transitionFrames <= 1 || count <= 1)
        return;
    const bool gpu = KadrionSettings::singleton().playerGPU();
    for (int i = 0; i < count - 1;) {
        std::unique_ptr<Mlt::ClipInfo> a(slideshow.clip_info(i));
        std::unique_ptr<Mlt::ClipInfo> b(slideshow.clip_info(i + 1));
        // A clip may hold fewer frames than were asked for; such a pair keeps a plain cut.
        if (!a || !b || a->frame_count < transitionFrames || b->frame_count < transitionFrames) {
            ++i;
            continue;
        }
        // The overlap becomes a new entry at i + 1 and pushes the next clip to i + 2, so count
        // grows by one and i advances by two. A, B, C become A, mix, B, C, and the next pair
        // starts at B, index 2.
        slideshow.mix(i, transitionFrames);
        std::unique_ptr<Mlt::Producer> mixed(slideshow.get_clip(i + 1));
        if (!mixed || !mixed->is_valid())
            break;
        mixed->parent().set("kadrion:transition", "lumaMix");
        Mlt::Transition sound(projectProfile(), "mix:-1");
        slideshow.mix_add(i + 1, &sound);
        Mlt::Transition picture(projectProfile(), gpu ? "movit.luma_mix" : "luma");
        setLumaProperties(picture, config);
        if (!gpu)
            picture.set("alpha_over", 1);
        slideshow.mix_add(i + 1, &picture);
        ++count;
        i += 2;
    }
}

void SlideshowGeneratorWidget::setLumaProperties(Mlt::Transition& luma, const Config& config)
{
    // This runs once per transition, so Random can pick a different style for each pair.
    int style = config.transitionStyle;
    // Random draws among the listed styles only: Dissolve and the wipes.
    if (style == RandomStyle)
        style = QRandomGenerator::global()->bounded(DissolveStyle, LastStyle + 1);
    // Wipe files are numbered one below their style, in two digits: style 2 gives %luma01.pgm and
    // style 23 gives %luma22.pgm.
    if (style == DissolveStyle)
        luma.set("resource", "");
    else
        luma.set("resource", QStringLiteral("%luma%1.pgm").arg(style - 1, 2, 10, QLatin1Char('0')).toUtf8().constData());
    luma.set("softness", config.transitionSoftness / 100.0);
    luma.set("progressive", 1);
}
