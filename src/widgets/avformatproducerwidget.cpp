/*
 * Edits a media clip, either by setting properties on the held producer or by building a new
 * producer from the fields. A rebuilt clip goes through reopen() into the player, while a timeline
 * clip is announced through producerChanged() for others to apply. Announcing the held clip also
 * starts a DecodeTask on a pool thread, whose findings return to onMediaDecoded() and refill the
 * fields in onFrameDecoded(). The editing slots do nothing until a producer is held.
 * m_recalcDuration decides whether reopen() scales the length by the speed change or takes the
 * shown duration as it stands.
 */
#include "avformatproducerwidget.h"
#include "ui_avformatproducerwidget.h"

#include "chainsource.h"
#include "enginelock.h"

#include "dialogs/filedatedialog.h"
#include "dialogs/longuitask.h"
#include "dialogs/transcodedialog.h"
#include "glwidget.h"
#include "logger.h"
#include "models/updatethumbnailtask.h"
#include "mltcontroller.h"
#include "proxymanager.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"
#include "util.h"
#include "windowrequests.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

extern "C" {
#include <framework/mlt_audio.h>
}

namespace {

// The engine's rounding for frame counts: halves away from zero.
int roundFrames(double value)
{
    return int(std::lround(value));
}

// The fixed set of user settings a rebuilt clip inherits.
const char* kPassProperties
    = "audio_index, video_index, force_aspect_ratio,video_delay, force_progressive, force_tff, "
      "set.force_full_luma, color_range, warp_pitch,kadrion_aspect_num,kadrion_aspect_den,"
      "kadrion:hash,_kadrion:playlistIndex,kadrion:skipConvert,kadrion:comment,"
      "kadrion:defaultAudioIndex,kadrion:caption,kadrion:resource,kadrion:disableProxy,kadrion:proxy";

QString automaticCaption(Mlt::Properties& properties)
{
    // The name comes from the original file even when a proxy is loaded. At double speed
    // "clip.mp4" becomes "clip.mp4 (2x)".
    QString name = Util::removeQueryString(Util::baseName(producerFileName(properties, true)));
    const double speed = producerSpeed(properties);
    if (speed != 1.0)
        name = QString("%1 (%2x)").arg(name).arg(speed);
    return name;
}

void setTableValue(QTableWidget* table, int row, const QString& text)
{
    table->setItem(row, 1, new QTableWidgetItem(text));
}

void clearTableValues(QTableWidget* table)
{
    for (int row = 0; row < table->rowCount(); ++row)
        setTableValue(table, row, QString());
}

// Scales the in and out of a clip's filters by the speed ratio; loader filters follow the clip.
void scaleFilters(Mlt::Producer& producer, double ratio, int length)
{
    // Each call to filter() returns a new handle, which the unique_ptr frees.
    for (int i = 0; i < producer.filter_count(); ++i) {
        std::unique_ptr<Mlt::Filter> filter(producer.filter(i));
        if (!filter || !filter->is_valid() || filter->get_int("_loader"))
            continue;
        // Rounding can step past the end, hence the clamp: with ratio 0.5 and length 50, an out of
        // 99 gives 49.5, rounds to 50 and is cut to 49.
        const int in = qMin(roundFrames(filter->get_in() * ratio), length - 1);
        const int out = qMin(roundFrames(filter->get_out() * ratio), length - 1);
        filter->set_in_and_out(in, out);
    }
}

void setScaledLength(Mlt::Producer& to, Mlt::Producer& from, double ratio, int duration)
{
    // The ratio is the old speed over the new one. Going from 1x to 2x turns 100 frames into 50,
    // and a range of 20 to 79 into 10 to 40. At least one frame remains, so the last frame index
    // cannot become negative.
    const int length = qMax(1, roundFrames(duration * ratio));
    to.set("length", to.frames_to_time(length, mlt_time_clock));
    const int in = qMin(roundFrames(from.get_in() * ratio), length - 1);
    const int out = qMin(roundFrames(from.get_out() * ratio), length - 1);
    to.set_in_and_out(in, out);
}

} // namespace

bool isTimewarpProducer(Mlt::Properties& properties)
{
    // qstrcmp() accepts null, so a producer without a service name simply does not match.
    return !qstrcmp(properties.get("mlt_service"), "timewarp");
}

double producerSpeed(Mlt::Properties& properties)
{
    // The sign is dropped, so a clip played backwards at -2 reports 2. Captions and length ratios
    // therefore depend on the pace and not on the direction.
    return isTimewarpProducer(properties) ? qAbs(properties.get_double("warp_speed")) : 1.0;
}

QString producerFileName(Mlt::Properties& properties, bool useOriginal)
{
    QString result;
    // With useOriginal the path recorded for the source media wins over what is loaded, which may
    // be a proxy. Without it the result is the file that the producer really reads.
    if (useOriginal && properties.property_exists("kadrion:resource")) {
        result = QString::fromUtf8(properties.get("kadrion:resource"));
    } else if (isTimewarpProducer(properties)) {
        const QString resource = QString::fromUtf8(properties.get("resource"));
        // For a proxied speed clip the path is taken from behind the speed prefix:
        // "2:/cache/a.mp4" gives "/cache/a.mp4". The search starts at 1 because a leading colon
        // would mean that there is no speed before it.
        if (properties.get_int("kadrion:proxy") && resource.indexOf(':', 1) > 0)
            result = resource.mid(resource.indexOf(':') + 1);
        else
            result = QString::fromUtf8(properties.get("warp_resource"));
    } else {
        result = QString::fromUtf8(properties.get("resource"));
    }
    // Relative media paths of a project are relative to its folder.
    const QString project = Mlt::Controller::singleton().URL();
    // Addresses with "://" are left alone, and so is a relative path while the project has no
    // file. Otherwise "clips/a.mp4" in a project saved in "/work/film" becomes
    // "/work/film/clips/a.mp4".
    if (!result.isEmpty() && !result.contains("://") && QFileInfo(result).isRelative()
        && !project.isEmpty()) {
        const QDir folder(QFileInfo(project).canonicalPath());
        result = QDir::cleanPath(folder.absoluteFilePath(result));
    }
    return result;
}

// The caption given by hand, or else the automatic one.
QString currentCaption(Mlt::Properties& properties)
{
    const QString name = Util::removeQueryString(Util::baseName(producerFileName(properties, true)));
    const QString caption = QString::fromUtf8(properties.get("kadrion:caption"));
    // A caption that starts with the file name counts as automatic and is made anew. That lets
    // "clip.mp4 (2x)" go back to "clip.mp4" when the speed returns to normal, while "Opening shot"
    // is kept.
    return caption.isEmpty() || caption.startsWith(name) ? automaticCaption(properties) : caption;
}

QString updateCaption(Mlt::Properties& properties)
{
    const QString caption = currentCaption(properties);
    // Writing only a changed caption avoids needless property changes on the producer.
    if (caption != QString::fromUtf8(properties.get("kadrion:caption")))
        properties.set("kadrion:caption", caption.toUtf8().constData());
    return caption;
}

AvformatProducerWidget::AvformatProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::AvformatProducerWidget)
    , m_defaultDuration(-1)
    , m_recalcDuration(true)
{
    ui->setupUi(this);
    ui->timelineDurationText->setFixedWidth(ui->durationSpinBox->width());
    ui->filenameLabel->setFrame(true);
    // Long codec names wrap within the dock instead of being cut.
    for (QTableWidget* table : {ui->videoTableWidget, ui->audioTableWidget})
        table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Util::setColorsToHighlight(ui->filenameLabel, QPalette::Base);
    // The button and the end of editing share one slot, which ignores a speed the held clip
    // already has.
    connect(ui->applySpeedButton, &QAbstractButton::clicked, this,
            &AvformatProducerWidget::on_speedSpinBox_editingFinished);
    // The panel listens to its own signal: announcing the held clip is what starts the decode that
    // refills the fields.
    connect(this, &AvformatProducerWidget::producerChanged, this, &AvformatProducerWidget::onProducerChanged);

    // Kept for their values (proxy and conversion read them), never shown.
    for (QWidget* w : {static_cast<QWidget*>(ui->label), static_cast<QWidget*>(ui->notesTextEdit),
                       static_cast<QWidget*>(ui->scanModeLabel), static_cast<QWidget*>(ui->scanComboBox),
                       static_cast<QWidget*>(ui->fieldOrderComboBox), static_cast<QWidget*>(ui->label_2),
                       static_cast<QWidget*>(ui->rangeComboBox), static_cast<QWidget*>(ui->aspectRatioLabel),
                       ui->aspeactArea, static_cast<QWidget*>(ui->reverseButton),
                       static_cast<QWidget*>(ui->convertButton), static_cast<QWidget*>(ui->proxyButton)})
        w->hide();
}

AvformatProducerWidget::~AvformatProducerWidget()
{
    delete ui;
}

// The original media, used where the user deals with the file: folder, clipboard, tool tip and
// file date.
QString AvformatProducerWidget::mediaPath() const
{
    return m_producer ? producerFileName(*m_producer, true) : QString();
}

// The file that is really loaded, possibly a proxy. Rebuilding and decoding use this one, so a
// rebuild does not silently leave the proxy.
QString AvformatProducerWidget::loadedPath() const
{
    return m_producer ? producerFileName(*m_producer, false) : QString();
}

bool AvformatProducerWidget::isHeld() const
{
    return m_producer && m_producer->is_valid();
}

bool AvformatProducerWidget::isTimelineClip() const
{
    // Clips with this mark are not opened in the player; recreateProducer() and the reset hand
    // their replacement out by signal.
    return m_producer && m_producer->property_exists("_kadrion:multitrack-item");
}

void AvformatProducerWidget::emitHeldChanged()
{
    emit producerChanged(m_producer);
}

Mlt::Producer* AvformatProducerWidget::newProducer(Mlt::Profile& profile)
{
    // Reads the path of the held producer, and the speed and sync delay from the fields. The
    // fields must therefore be set before the call, as the reset does. The caller owns the result
    // and has to check that it is valid.
    const QString path = loadedPath();
    Mlt::Producer* p = nullptr;
    if (ui->speedSpinBox->value() != 1.0) {
        // A scratch property set turns the number into text the way MLT writes it, for an address
        // such as "timewarp:2:/media/a.mp4".
        Mlt::Properties scratch;
        scratch.set("speed", ui->speedSpinBox->value());
        const QString resource = QString("%1:%2:%3").arg("timewarp", scratch.get("speed"), path);
        p = new Mlt::Producer(profile, nullptr, resource.toUtf8().constData());
        if (p->is_valid())
            p->set("kadrion:producer", "avformat");
    } else {
        // Normal speed needs no timewarp, so the file is opened as a chain.
        auto chain = new Mlt::Chain(profile, path.toUtf8().constData());
        ChainSource::adopt(*chain);
        p = chain;
    }
    if (p->is_valid()) {
        // The slider counts milliseconds and the property seconds: 250 becomes 0.25.
        p->set("video_delay", double(ui->syncSlider->value()) / 1000.0);
        // The mark goes on the held producer, from which recreateProducer() copies it to the new
        // one through kPassProperties.
        if (ui->pitchCheckBox->isChecked() && m_producer)
            m_producer->set("warp_pitch", 1);
    }
    return p;
}

void AvformatProducerWidget::setProducer(Mlt::Producer* producer)
{
    // The base class stores its handle first. onProducerChanged() compares the announced producer
    // with the held one, so emitting earlier would start no decode.
    AbstractProducerWidget::setProducer(producer);
    if (producer)
        emit producerChanged(producer);
}

void AvformatProducerWidget::recreateProducer()
{
    if (!isHeld())
        return;
    Mlt::Producer* p = newProducer(Mlt::Controller::singleton().profile());
    if (p->is_valid()) {
        // The slots write their setting to the held producer and then rebuild; this copy is how
        // the choice reaches the new one. A new setting that needs a rebuild must be named in
        // kPassProperties.
        p->pass_list(*m_producer, kPassProperties);
        // Follows the copy, which brings the old caption along, so that the speed in brackets
        // matches the new producer.
        updateCaption(*p);
        Mlt::Controller::copyFilters(*m_producer, *p, false, true);
    } else {
        LOG_WARNING() << "cannot rebuild the clip from" << loadedPath();
    }
    if (!isTimelineClip()) {
        // reopen() takes over the new producer, so it must not be deleted or used here afterwards.
        reopen(p);
        return;
    }
    if (p->is_valid()) {
        // The held clip still has the old speed and the field the new one. When the speed did not
        // change the ratio is 1, and the length is simply the duration shown.
        const double ratio = producerSpeed(*m_producer) / ui->speedSpinBox->value();
        setScaledLength(*p, *m_producer, ratio, ui->durationSpinBox->value());
    }
    // The new producer is deleted right after the signal, so a receiver that wants to keep it
    // needs a reference of its own before it returns.
    emit producerChanged(p);
    delete p;
}

void AvformatProducerWidget::reopen(Mlt::Producer* p)
{
    if (!p)
        return;
    // Without a held clip there is no range or position to carry over, so the producer handed in
    // is freed.
    if (!isHeld()) {
        delete p;
        return;
    }
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    // Taken before the player switches, so that range, position and playing speed describe the
    // clip being replaced.
    const int duration = ui->durationSpinBox->value();
    const int heldOut = m_producer->get_out();
    const int heldLength = m_producer->get_length();
    int position = m_producer->position();
    const double speed = m_producer->get_speed();

    if (p->is_valid()) {
        // After a speed change everything measured in frames is scaled: length, range, position
        // and filters. Frame 60 at 1x shows the same picture as frame 30 at 2x.
        if (m_recalcDuration) {
            const double ratio = producerSpeed(*m_producer) / ui->speedSpinBox->value();
            setScaledLength(*p, *m_producer, ratio, duration);
            position = roundFrames(position * ratio);
            scaleFilters(*p, ratio, p->get_length());
        } else {
            p->set("length", p->frames_to_time(duration, mlt_time_clock));
            // An end trimmed by the user is kept when it still fits. With a held length of 100 and
            // a new duration of 90, an out of 79 stays 79, while an untrimmed 99 becomes 89.
            const int out = (heldOut + 1 < heldLength && heldOut < duration) ? heldOut : duration - 1;
            p->set_in_and_out(m_producer->get_in(), out);
            position = qMin(position, p->get_out());
        }
    }
    if (mlt.setProducer(p)) {
        LOG_WARNING() << "the player refused the rebuilt clip of" << loadedPath();
        // Letting go of the old clip makes the editing slots return early, instead of changing a
        // clip that is no longer in the player.
        AbstractProducerWidget::setProducer(nullptr);
        return;
    }
    mlt.stop();
    emit producerReopened(false);
    emit producerChanged(p);
    // The position was already scaled or clamped above, so it is valid in the new length. A speed
    // of 0 means the clip was paused, and it then stays paused.
    mlt.seek(position);
    if (speed != 0.0)
        mlt.play(speed);
    // Comes last and announces the clip once more. By then it is the held one, so this is the
    // signal that starts the decode.
    setProducer(p);
}

void AvformatProducerWidget::onProducerChanged(Mlt::Producer* producer)
{
    // Handles differ even for the same clip, so the underlying producers are compared.
    // Replacements sent out for timeline clips are not the held producer and start no decode.
    if (!producer || !isHeld() || producer->get_producer() != m_producer->get_producer())
        return;
    auto* task = new DecodeTask(this);
    QThreadPool::globalInstance()->start(task, 10);
}

void AvformatProducerWidget::fillStreams(bool populate, bool& fullRange)
{
    const int streams = m_producer->get_int("meta.media.nb_streams");
    const int videoIndex = m_producer->get_int("video_index");
    const QString audioIndex = QString::fromLatin1(m_producer->get("audio_index"));
    // Both counters start at 1 because entry 0 of each list is "None". The same number thus serves
    // as the label and as the list index of the stream, while the item data holds the stream
    // number in the file.
    int videoCount = 1;
    int audioCount = 1;
    int totalChannels = 0;
    for (int n = 0; n < streams; ++n) {
        auto meta = [&](const char* name) {
            return QString::fromUtf8(m_producer->get(QString("meta.media.%1.%2").arg(n).arg(name).toLatin1().constData()));
        };
        const QString type = meta("stream.type");
        if (type == "video") {
            const QString text = QString("%1: %2x%3 %4")
                                     .arg(videoCount)
                                     .arg(meta("codec.width"), meta("codec.height"), meta("codec.name"));
            if (populate) {
                if (ui->videoTrackComboBox->count() == 0)
                    ui->videoTrackComboBox->addItem(tr("None"), -1);
                ui->videoTrackComboBox->addItem(text, n);
            }
            if (n == videoIndex) {
                setTableValue(ui->videoTableWidget, 0, meta("codec.long_name"));
                const QString pixFmt = meta("codec.pix_fmt");
                setTableValue(ui->videoTableWidget, 3, pixFmt);
                // The "yuvj" formats are full range by definition. RGB formats are shown as full
                // range too, and the range choice is locked for them.
                if (pixFmt.startsWith("yuvj"))
                    fullRange = true;
                if (pixFmt.contains("gbr") || pixFmt.contains("rgb")) {
                    ui->rangeComboBox->setEnabled(false);
                    fullRange = true;
                }
                ui->videoTrackComboBox->setCurrentIndex(videoCount);
                m_transferCharacteristic = meta("codec.color_trc").toInt();
            }
            ui->tabWidget->setTabEnabled(0, true);
            ++videoCount;
        } else if (type == "audio") {
            const int channels = meta("codec.channels").toInt();
            totalChannels += channels;
            const QString rate = meta("codec.sample_rate");
            const QString text = QString("%1: %2 ch %3 KHz %4")
                                     .arg(audioCount)
                                     .arg(channels)
                                     .arg(rate.toDouble() / 1000.0)
                                     .arg(meta("codec.name"));
            if (populate) {
                if (ui->audioTrackComboBox->count() == 0)
                    ui->audioTrackComboBox->addItem(tr("None"), -1);
                ui->audioTrackComboBox->addItem(text, n);
            }
            // Compared as text, since the property can also hold "all".
            if (audioIndex == QString::number(n)) {
                setTableValue(ui->audioTableWidget, 0, meta("codec.long_name"));
                const char* layout = mlt_audio_channel_layout_name(mlt_audio_channel_layout_default(channels));
                setTableValue(ui->audioTableWidget, 1, QString("%1 (%2)").arg(channels).arg(layout));
                setTableValue(ui->audioTableWidget, 2, rate);
                setTableValue(ui->audioTableWidget, 3, meta("codec.sample_fmt"));
                ui->audioTrackComboBox->setCurrentIndex(audioCount);
            }
            ui->tabWidget->setTabEnabled(1, true);
            ++audioCount;
        }
    }
    // More than two entries means "None" and at least two streams, so a file with a single audio
    // stream gets no "All". It is added last, where the code below looks for it.
    if (populate && ui->audioTrackComboBox->count() > 2)
        ui->audioTrackComboBox->addItem(tr("All"), "all");

    if (audioIndex == "-1") {
        ui->audioTrackComboBox->setCurrentIndex(0);
        clearTableValues(ui->audioTableWidget);
        setTableValue(ui->audioTableWidget, 1, "0");
    } else if (audioIndex == "all") {
        ui->audioTrackComboBox->setCurrentIndex(ui->audioTrackComboBox->count() - 1);
        clearTableValues(ui->audioTableWidget);
        // With all streams chosen the channels add up: two stereo streams show 4.
        setTableValue(ui->audioTableWidget, 1, QString::number(totalChannels));
    }
    if (m_producer->get("video_index") == QString("-1")) {
        ui->videoTrackComboBox->setCurrentIndex(0);
        clearTableValues(ui->videoTableWidget);
        ui->proxyButton->hide();
    }
}

void AvformatProducerWidget::fillAspect()
{
    const int width = m_producer->get_int("meta.media.width");
    const int height = m_producer->get_int("meta.media.height");
    // Pixel aspect as a fraction, where a denominator of 0 leaves the numerator as it is. A ratio
    // forced by the user replaces it.
    double sar = m_producer->get_double("meta.media.sample_aspect_num");
    if (m_producer->get_double("meta.media.sample_aspect_den") > 0)
        sar /= m_producer->get_double("meta.media.sample_aspect_den");
    if (m_producer->property_exists("force_aspect_ratio"))
        sar = m_producer->get_double("force_aspect_ratio");
    const double w = width * sar;
    int num = int(w);
    int den = height;
    if (height >= 1) {
        // The display ratio is cut to two decimals to recognise common shapes: 1920 by 1080 gives
        // 177 and shows as 16:9. A 1920 by 800 picture gives 240, matches nothing and shows as
        // 1920:800.
        switch (int(w / height * 100)) {
        case 133:
            num = 4;
            den = 3;
            break;
        case 177:
            num = 16;
            den = 9;
            break;
        case 56:
            num = 9;
            den = 16;
            break;
        default:
            break;
        }
    }
    // The numbers the user typed win over the calculated ones, so they come back exactly as
    // entered.
    if (m_producer->property_exists("kadrion_aspect_num") && m_producer->property_exists("kadrion_aspect_den")) {
        num = m_producer->get_int("kadrion_aspect_num");
        den = m_producer->get_int("kadrion_aspect_den");
    }
    // Without the blockers, filling the boxes would run onAspectChanged() and could force a ratio
    // nobody asked for.
    const QSignalBlocker blockNum(ui->aspectNumSpinBox);
    const QSignalBlocker blockDen(ui->aspectDenSpinBox);
    ui->aspectNumSpinBox->setValue(num);
    ui->aspectDenSpinBox->setValue(den);
}

void AvformatProducerWidget::fillFrameRate()
{
    double fps = m_producer->get_double("meta.media.frame_rate_num");
    if (m_producer->get_double("meta.media.frame_rate_den") > 0)
        fps /= m_producer->get_double("meta.media.frame_rate_den");
    // A forced rate makes the producer's own "fps" the one to show. Otherwise 30000 over 1001
    // shows as 29.970030, and a rate of 0 leaves the cell alone.
    if (m_producer->property_exists("force_fps"))
        fps = m_producer->get_double("fps");
    if (fps != 0.0) {
        const QString variable = m_producer->get_int("meta.media.variable_frame_rate") ? tr("(variable)") : QString();
        setTableValue(ui->videoTableWidget, 2, QString("%L1 %2").arg(fps, 0, 'f', 6).arg(variable));
    }
}

// Appends rows without clearing the table, so repeated calls would duplicate them;
// onFrameDecoded() ties it to the pass that fills the track lists. The key is the part before
// ".markup": "meta.attr.title.markup" shows as "title".
void AvformatProducerWidget::fillMetadata()
{
    for (int i = 0; i < m_producer->count(); ++i) {
        const QString name = QString::fromUtf8(m_producer->get_name(i));
        if (!name.startsWith("meta.attr.") || !name.endsWith(".markup"))
            continue;
        const QStringList parts = name.split('.');
        const int row = ui->metadataTable->rowCount();
        ui->metadataTable->setRowCount(row + 1);
        ui->metadataTable->setItem(row, 0, new QTableWidgetItem(parts.at(parts.size() - 2)));
        ui->metadataTable->setItem(row, 1, new QTableWidgetItem(QString::fromUtf8(m_producer->get(i))));
        ui->tabWidget->setTabEnabled(2, true);
    }
}

void AvformatProducerWidget::maybeOfferConvert()
{
    // offerConvert() sets this mark, and kPassProperties carries it to rebuilt clips, so one clip
    // does not ask again after every edit.
    if (!KadrionSettings::singleton().showConvertClipDialog() || m_producer->get_int("kadrion:skipConvert"))
        return;
    const QString path = mediaPath();
    if (m_producer->get_int("meta.media.variable_frame_rate")) {
        LOG_INFO() << path << "is variable frame rate";
        offerConvert(tr("This file is variable frame rate, which is not reliable for editing."));
    } else if (QFileInfo::exists(path) && !Mlt::Controller::singleton().isSeekable(m_producer)) {
        LOG_INFO() << path << "is not seekable";
        offerConvert(tr("This file does not support seeking and cannot be used for editing."));
    }
}

void AvformatProducerWidget::onMediaDecoded(const QVariantMap& media)
{
    // The decode ran in the background, and the clip may have been let go meanwhile.
    if (!isHeld())
        return;
    // Brings the decoded details over to the held producer, skipping equal values. After a failed
    // decode the map is empty, and the fields are still refilled from what the producer already
    // knows.
    for (auto it = media.cbegin(); it != media.cend(); ++it) {
        const QByteArray name = it.key().toLatin1();
        const QByteArray value = it.value().toString().toUtf8();
        if (value != m_producer->get(name.constData()))
            m_producer->set(name.constData(), value.constData());
    }
    onFrameDecoded();
}

void AvformatProducerWidget::onFrameDecoded()
{
    if (!isHeld())
        return;
    // Remembered first, because disabling the current tab makes the widget move to another one.
    // The choice is restored below if that tab is enabled again.
    const int tab = ui->tabWidget->currentIndex();
    for (int i = 0; i < 3; ++i)
        ui->tabWidget->setTabEnabled(i, false);
    // The first length seen is kept as the one to return to on reset; later passes leave it alone.
    if (m_defaultDuration == -1)
        m_defaultDuration = m_producer->get_length();

    // A timeline clip changes only through an edit that can be undone.
    ui->filenameLabel->setText(isTimelineClip() ? currentCaption(*m_producer) : updateCaption(*m_producer));
    ui->filenameLabel->setCursorPosition(ui->filenameLabel->text().size());
    ui->filenameLabel->setToolTip(mediaPath());
    {
        const QSignalBlocker block(ui->notesTextEdit);
        ui->notesTextEdit->setPlainText(QString::fromUtf8(m_producer->get("kadrion:comment")));
    }
    ui->durationSpinBox->setValue(m_producer->get_length());
    updateDuration();
    // The shown duration now matches the held clip, so the next rebuild may take it as it is. A
    // speed change sets the flag again.
    m_recalcDuration = false;
    const double speed = producerSpeed(*m_producer);
    ui->speedSpinBox->setValue(speed);
    ui->pitchCheckBox->setEnabled(speed != 1.0);
    {
        const QSignalBlocker block(ui->pitchCheckBox);
        ui->pitchCheckBox->setChecked(m_producer->get_int("warp_pitch") == 1);
    }
    ui->rangeComboBox->setEnabled(true);

    // Both lists empty means this is the first pass. Later passes select entries in the filled
    // lists and must not add them again.
    const bool populate = ui->videoTrackComboBox->count() == 0 && ui->audioTrackComboBox->count() == 0;
    bool fullRange = !qstrcmp(m_producer->get("meta.media.color_range"), "full");
    fillStreams(populate, fullRange);

    if (ui->tabWidget->isTabEnabled(tab))
        ui->tabWidget->setCurrentIndex(tab);
    else if (ui->tabWidget->isTabEnabled(0))
        ui->tabWidget->setCurrentIndex(0);
    else if (ui->tabWidget->isTabEnabled(1))
        ui->tabWidget->setCurrentIndex(1);

    const int width = m_producer->get_int("meta.media.width");
    const int height = m_producer->get_int("meta.media.height");
    if (width || height) {
        const bool proxy = m_producer->get_int("kadrion:proxy") && m_producer->property_exists("kadrion:resource");
        setTableValue(ui->videoTableWidget, 1,
                      QString("%1x%2 %3").arg(width).arg(height).arg(proxy ? tr("(PROXY)") : QString()));
    }
    fillAspect();
    fillFrameRate();

    // A value forced by the user takes precedence over what the media reports, here and for the
    // field order. Both are limited to 0 and 1, the indexes of the two entries.
    const int scan = m_producer->property_exists("force_progressive") ? m_producer->get_int("force_progressive")
                                                                       : m_producer->get_int("meta.media.progressive");
    ui->scanComboBox->setCurrentIndex(qBound(0, scan, 1));
    const int tff = m_producer->property_exists("force_tff") ? m_producer->get_int("force_tff")
                                                              : m_producer->get_int("meta.media.top_field_first");
    ui->fieldOrderComboBox->setCurrentIndex(qBound(0, tff, 1));
    ui->fieldOrderComboBox->setEnabled(ui->scanComboBox->currentIndex() == 0);

    // In "color_range" 2 means full and 1 limited. "set.force_full_luma" is asked only when that
    // property is missing, and without either the media's own range stands.
    if (m_producer->property_exists("color_range"))
        fullRange = m_producer->get_int("color_range") == 2;
    else if (m_producer->property_exists("set.force_full_luma"))
        fullRange = m_producer->get_int("set.force_full_luma") != 0;
    ui->rangeComboBox->setCurrentIndex(fullRange ? 1 : 0);

    if (populate)
        fillMetadata();
    {
        // A delay of 0.2504 seconds shows as 250. Without the blockers the slider's slot would
        // write 0.25 back and report an edit the user did not make.
        const QSignalBlocker block(ui->syncSlider);
        const QSignalBlocker blockMs(ui->spinBox);
        const int delay = roundFrames(m_producer->get_double("video_delay") * 1000.0);
        ui->syncSlider->setValue(delay);
        ui->spinBox->setValue(delay);
    }
    // Comes after the fields are filled, because the conversion dialog reads the scan mode from
    // its box.
    maybeOfferConvert();
}

void AvformatProducerWidget::offerConvert(QString message, bool set709Convert, bool setSubClip)
{
    if (!isHeld())
        return;
    // Marked before the dialog opens, so a decode that finishes while it is on screen does not
    // offer the conversion again.
    m_producer->set("kadrion:skipConvert", 1);
    LongUiTask::cancel();
    Mlt::Controller::singleton().pause();
    QPointer<TranscodeDialog> dialog = new TranscodeDialog(
        message
            + tr(" Do you want to convert it to an edit-friendly format?\n\n"
                 "If yes, choose a format below and then click OK to choose a file name. "
                 "After choosing a file name, a job is created. When it is done, it automatically replaces "
                 "clips, or you can double-click the job to open it.\n"),
        ui->scanComboBox->currentIndex() != 0, this);
    dialog->setWindowModality(QmlApplication::dialogModality());
    if (!setSubClip)
        dialog->showCheckBox();
    dialog->setConvert709Checked(set709Convert);
    dialog->showSubclipCheckBox();
    LOG_DEBUG() << "in" << m_producer->get_in() << "out" << m_producer->get_out() << "length"
                << m_producer->get_length() - 1;
    // The last frame is the length minus 1, so this is true when either end is trimmed. An
    // untrimmed clip leaves the box as it was.
    if (setSubClip && (m_producer->get_in() > 0 || m_producer->get_out() < m_producer->get_length() - 1))
        dialog->setSubclipChecked(true);
    convertArguments(*dialog);
    // The panel is the dialog's parent, so the dialog may already be gone. The QPointer is then
    // null, and deleting null does nothing.
    delete dialog.data();
}

void AvformatProducerWidget::updateDuration()
{
    if (m_producer && m_producer->property_exists("_kadrion:filter_in")
        && m_producer->property_exists("_kadrion:filter_out")) {
        // Both ends are included, hence the 1: frames 10 to 59 make 50.
        const int trimmed = m_producer->get_int("_kadrion:filter_out") - m_producer->get_int("_kadrion:filter_in") + 1;
        ui->timelineDurationLabel->setText(tr("Timeline"));
        ui->timelineDurationLabel->show();
        ui->timelineDurationText->setText(QString::fromLatin1(m_producer->frames_to_time(trimmed)));
        ui->timelineDurationText->show();
    } else {
        ui->timelineDurationLabel->setText(QString());
        ui->timelineDurationLabel->hide();
        ui->timelineDurationText->hide();
    }
}

void AvformatProducerWidget::rename()
{
    ui->filenameLabel->setFocus(Qt::OtherFocusReason);
    ui->filenameLabel->selectAll();
}

void AvformatProducerWidget::keyPressEvent(QKeyEvent* event)
{
    if (ui->speedSpinBox->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Losing the focus ends the edit, which applies the speed. The key is accepted so that it
        // goes no further than this panel.
        ui->speedSpinBox->clearFocus();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AvformatProducerWidget::on_videoTrackComboBox_activated(int index)
{
    if (!isHeld())
        return;
    // "None" carries -1 and the other entries their stream number in the file. The rebuild then
    // copies the property to the new producer.
    m_producer->set("video_index", ui->videoTrackComboBox->itemData(index).toInt());
    recreateProducer();
}

void AvformatProducerWidget::on_audioTrackComboBox_activated(int index)
{
    if (!isHeld())
        return;
    // Stored at the first change only, so it keeps the track the clip started with however often
    // the user switches.
    if (!m_producer->property_exists("kadrion:defaultAudioIndex"))
        m_producer->set("kadrion:defaultAudioIndex", m_producer->get_int("audio_index"));
    // Passed as text because the last entry can be "all".
    m_producer->set("audio_index", ui->audioTrackComboBox->itemData(index).toString().toUtf8().constData());
    recreateProducer();
}

void AvformatProducerWidget::on_rangeComboBox_activated(int index)
{
    if (!isHeld())
        return;
    m_producer->set("color_range", index == 1 ? 2 : 1);
    recreateProducer();
}

void AvformatProducerWidget::on_scanComboBox_activated(int index)
{
    if (!isHeld())
        return;
    ui->fieldOrderComboBox->setEnabled(m_producer->get_int("meta.media.progressive") == 0);
    // The forced value is written when it differs from the media or when one exists already.
    // Picking the media's own mode on an untouched clip adds no property.
    if (m_producer->property_exists("force_progressive") || index != m_producer->get_int("meta.media.progressive"))
        m_producer->set("force_progressive", index);
    // No rebuild is needed for this setting: the property is already on the held producer, and the
    // signal lets the panel refresh.
    emitHeldChanged();
}

void AvformatProducerWidget::on_fieldOrderComboBox_activated(int index)
{
    if (!isHeld())
        return;
    if (m_producer->property_exists("force_tff") || index != m_producer->get_int("meta.media.top_field_first"))
        m_producer->set("force_tff", index);
    emitHeldChanged();
}

void AvformatProducerWidget::onAspectChanged()
{
    if (!isHeld())
        return;
    const double width = m_producer->get_double("meta.media.width");
    const double height = m_producer->get_double("meta.media.height");
    if (width <= 0) {
        LOG_WARNING() << "no frame width known; aspect ratio not changed";
        return;
    }
    // The pixel ratio that gives the wanted display ratio. For 16:9 on a 1440 by 1080 picture it
    // is 17280 over 12960, about 1.33333. The width check above keeps the divisor from being 0
    // through a missing width.
    const double wanted = (ui->aspectNumSpinBox->value() * height) / (ui->aspectDenSpinBox->value() * width);
    double current = m_producer->get_double("meta.media.sample_aspect_num");
    if (m_producer->get_double("meta.media.sample_aspect_den") > 0)
        current /= m_producer->get_double("meta.media.sample_aspect_den");
    if (m_producer->property_exists("force_aspect_ratio") || current != wanted) {
        m_producer->set("force_aspect_ratio", QString::number(wanted, 'g', 6).toUtf8().constData());
        m_producer->set("kadrion_aspect_num", ui->aspectNumSpinBox->text().toUtf8().constData());
        m_producer->set("kadrion_aspect_den", ui->aspectDenSpinBox->text().toUtf8().constData());
    }
    emitHeldChanged();
}

void AvformatProducerWidget::on_aspectNumSpinBox_valueChanged(int)
{
    onAspectChanged();
}

void AvformatProducerWidget::on_aspectDenSpinBox_valueChanged(int)
{
    onAspectChanged();
}

void AvformatProducerWidget::on_durationSpinBox_editingFinished()
{
    // Editing also finishes when the field merely loses the focus, and an unchanged duration must
    // not cause a rebuild.
    if (!isHeld() || ui->durationSpinBox->value() == m_producer->get_length())
        return;
    recreateProducer();
}

void AvformatProducerWidget::on_speedSpinBox_editingFinished()
{
    if (!isHeld() || ui->speedSpinBox->value() == producerSpeed(*m_producer))
        return;
    ui->pitchCheckBox->setEnabled(ui->speedSpinBox->value() != 1.0);
    // Must be set before the rebuild: reopen() would otherwise keep the old duration in frames and
    // leave the filters unscaled.
    m_recalcDuration = true;
    recreateProducer();
}

void AvformatProducerWidget::on_pitchCheckBox_stateChanged(int state)
{
    if (!isHeld())
        return;
    // Takes effect on the held producer directly, without a rebuild, so modified() is what reports
    // the edit.
    m_producer->set("warp_pitch", state == Qt::Unchecked ? 0 : 1);
    emit modified();
}

void AvformatProducerWidget::on_syncSlider_valueChanged(int value)
{
    if (!isHeld())
        return;
    const double delay = double(value) / 1000.0;
    // A delay the clip already has is not reported as an edit.
    if (delay == m_producer->get_double("video_delay"))
        return;
    m_producer->set("video_delay", delay);
    emit modified();
}

void AvformatProducerWidget::on_notesTextEdit_textChanged()
{
    if (!isHeld())
        return;
    const QString text = ui->notesTextEdit->toPlainText();
    if (text == QString::fromUtf8(m_producer->get("kadrion:comment")))
        return;
    m_producer->set("kadrion:comment", text.toUtf8().constData());
    emit modified();
}

void AvformatProducerWidget::on_filenameLabel_editingFinished()
{
    if (!isHeld())
        return;
    const QString text = ui->filenameLabel->text();
    // Clearing the name brings back the automatic caption, speed included.
    if (text.isEmpty()) {
        const QString caption = automaticCaption(*m_producer);
        m_producer->set("kadrion:caption", caption.toUtf8().constData());
        ui->filenameLabel->setText(caption);
    } else {
        m_producer->set("kadrion:caption", text.toUtf8().constData());
    }
    emit modified();
}

void AvformatProducerWidget::on_actionOpenFolder_triggered()
{
    if (isHeld())
        Util::showInFolder(mediaPath());
}

void AvformatProducerWidget::on_actionCopyFullFilePath_triggered()
{
    if (isHeld())
        QGuiApplication::clipboard()->setText(mediaPath());
}

void AvformatProducerWidget::on_actionSetFileDate_triggered()
{
    if (!isHeld())
        return;
    FileDateDialog dialog(mediaPath(), m_producer, this);
    dialog.setModal(true);
    dialog.exec();
}

void AvformatProducerWidget::on_menuButton_clicked()
{
    if (!isHeld())
        return;
    QMenu menu(this);
    menu.addAction(ui->actionReset);
    if (!Mlt::Controller::singleton().resource().contains("://"))
        menu.addAction(ui->actionOpenFolder);
    menu.addAction(ui->actionCopyFullFilePath);
    menu.addAction(ui->actionFFmpegInfo);
    menu.addAction(ui->actionFFmpegIntegrityCheck);
    menu.addAction(ui->actionFFmpegConvert);
    menu.addAction(ui->actionExtractSubclip);
    menu.addAction(ui->actionSetFileDate);
    if (mediaPath().endsWith(".mp4", Qt::CaseInsensitive))
        menu.addAction(ui->actionSetEquirectangular);
    menu.addAction(ui->actionFFmpegVideoQuality);
    // These actions stay in the menu but are made invisible. The loop runs after the menu is put
    // together and just before it is shown.
    for (QAction* hidden : {ui->actionFFmpegIntegrityCheck, ui->actionFFmpegConvert, ui->actionSetFileDate,
                            ui->actionSetEquirectangular, ui->actionFFmpegVideoQuality})
        hidden->setVisible(false);
    menu.exec(ui->menuButton->mapToGlobal(QPoint(0, 0)));
}

void AvformatProducerWidget::on_proxyButton_clicked()
{
    // A negative index means that no video track is chosen.
    if (!isHeld() || m_producer->get_int("video_index") < 0)
        return;
    QMenu menu(this);
    if (ProxyManager::isValidVideo(Mlt::Producer(m_producer)))
        menu.addAction(ui->actionMakeProxy);
    menu.addAction(ui->actionDisableProxy);
    menu.addAction(ui->actionCopyHashCode);
    const bool disabled = m_producer->get_int("kadrion:disableProxy") != 0;
    ui->actionMakeProxy->setEnabled(!disabled);
    ui->actionDisableProxy->setChecked(disabled);
    menu.exec(ui->proxyButton->mapToGlobal(QPoint(0, 0)));
}

void AvformatProducerWidget::on_actionDisableProxy_triggered(bool checked)
{
    if (!isHeld())
        return;
    if (checked) {
        m_producer->set("kadrion:disableProxy", 1);
        // The mark set above belongs to the proxy's producer, which is about to be replaced, so it
        // has to be put on the original as well.
        replaceWithOriginal(QString(), true);
    } else {
        // Mlt::Producer has a clear() of its own that hides the one taking a property name, hence
        // the qualified call.
        m_producer->Mlt::Properties::clear("kadrion:disableProxy");
        ui->actionMakeProxy->setEnabled(true);
    }
}

void AvformatProducerWidget::on_actionDeleteProxy_triggered()
{
    if (!isHeld())
        return;
    // The hash names both the proxy files and the media to replace, so nothing is done without it.
    // The finished file and the pending one are both removed before the clips are switched to the
    // original.
    const QString hash = Util::getHash(*m_producer);
    if (hash.isEmpty())
        return;
    const QDir dir = ProxyManager::proxyDir();
    for (const char* extension : {ProxyManager::videoProxyExtension(), ProxyManager::pendingVideoProxyExtension()}) {
        const QString path = dir.filePath(hash + extension);
        LOG_DEBUG() << "removing" << path;
        QFile::remove(path);
    }
    replaceWithOriginal(hash, false);
}

// An empty hash takes the original file's own.
void AvformatProducerWidget::replaceWithOriginal(const QString& hash, bool markDisabled)
{
    // A clip that does not run on a proxy, or does not know its original, is left as it is. The
    // same goes when the original cannot be opened.
    if (!m_producer->get_int("kadrion:proxy") || !m_producer->property_exists("kadrion:resource"))
        return;
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    Mlt::Producer original(mlt.profile(), m_producer->get("kadrion:resource"));
    if (!original.is_valid())
        return;
    std::unique_ptr<Mlt::Producer> prepared(mlt.setupNewProducer(&original));
    if (!prepared || !prepared->is_valid())
        return;
    if (markDisabled)
        prepared->set("kadrion:disableProxy", 1);
    // The prepared producer is freed when this method returns.
    emit WindowRequests::singleton().replaceMediaRequested(hash.isEmpty() ? Util::getHash(*prepared) : hash, *prepared,
                                                           true);
}

void AvformatProducerWidget::on_actionMakeProxy_triggered()
{
    if (!isHeld())
        return;
    // 1 progressive, 2 top field first, 3 bottom field first.
    int scanMode = 1;
    // Scan index 0 is interlaced, and only then does the field order count: index 1 gives 2, index
    // 0 gives 3.
    if (ui->scanComboBox->currentIndex() == 0)
        scanMode = ui->fieldOrderComboBox->currentIndex() == 1 ? 2 : 3;
    ProxyManager::generateVideoProxy(*m_producer, ui->rangeComboBox->currentIndex() == 1, scanMode,
                                     QPoint(ui->aspectNumSpinBox->value(), ui->aspectDenSpinBox->value()));
}

void AvformatProducerWidget::on_actionCopyHashCode_triggered()
{
    if (!isHeld())
        return;
    const QString hash = Util::getHash(*m_producer);
    QGuiApplication::clipboard()->setText(hash);
    QMessageBox::information(this, QCoreApplication::applicationName(),
                             tr("The hash code below is already copied to your clipboard:\n\n") + hash,
                             QMessageBox::Ok);
}

void AvformatProducerWidget::on_actionReset_triggered()
{
    if (!isHeld())
        return;
    // The fields are reset first because newProducer() reads them. Unlike recreateProducer(), this
    // path does not copy kPassProperties, so forced tracks, range and aspect fall away while the
    // filters stay.
    ui->speedSpinBox->setValue(1.0);
    ui->pitchCheckBox->setChecked(false);
    ui->syncSlider->setValue(0);
    Mlt::Producer* p = newProducer(Mlt::Controller::singleton().profile());
    ui->durationSpinBox->setValue(m_defaultDuration);
    // The first duration is already at normal speed; scaling it by a pending speed change would
    // stretch the reset clip when its information had not been refilled yet.
    m_recalcDuration = false;
    if (p->is_valid())
        Mlt::Controller::copyFilters(*m_producer, *p, false, true);
    if (!isTimelineClip()) {
        reopen(p);
        return;
    }
    emit producerChanged(p);
    delete p;
}

// Everything needed from the panel is copied here, before the task is started, so run() does not
// touch the widget.
DecodeTask::DecodeTask(AvformatProducerWidget* widget)
    : m_resource(widget->loadedPath())
    , m_videoIndex(widget->producer()->get("video_index"))
    , m_audioIndex(widget->producer()->get("audio_index"))
{
    // The queued connection moves the result from the pool thread to the panel's own thread, where
    // widgets may be changed. If the panel is destroyed first, the connection goes with it.
    connect(this, &DecodeTask::frameDecoded, widget, &AvformatProducerWidget::onMediaDecoded,
            Qt::QueuedConnection);
}

void DecodeTask::run()
{
    QVariantMap media;
    // The task opens the file a second time with its own profile, so decoding does not disturb the
    // clip being played.
    Mlt::Profile profile;
    std::unique_ptr<Mlt::Producer> producer(
        UpdateThumbnailTask::openForThumbnails(profile, QStringLiteral("avformat"), m_resource, false));
    if (producer->is_valid()) {
        // The tracks are chosen before the first frame is requested, so that frame comes from the
        // same streams as the held clip.
        if (!m_videoIndex.isEmpty())
            producer->set("video_index", m_videoIndex.constData());
        if (!m_audioIndex.isEmpty())
            producer->set("audio_index", m_audioIndex.constData());
        std::unique_ptr<Mlt::Frame> frame(producer->get_frame());
        if (frame && frame->is_valid()) {
            mlt_image_format format = mlt_image_none;
            int width = profile.width();
            int height = profile.height();
            // The picture itself is not used. Asking for it makes the decoder work through a real
            // frame before the details are collected below.
            frame->get_image(format, width, height);
        }
        for (int i = 0; i < producer->count(); ++i) {
            const QByteArray name(producer->get_name(i));
            if (name.startsWith("meta.media.") && producer->get(i))
                media.insert(QString::fromLatin1(name), QString::fromUtf8(producer->get(i)));
        }
    } else {
        LOG_WARNING() << "cannot decode a frame of" << m_resource;
    }
    // Sent after a failure too, with an empty map, so the panel still gets filled.
    emit frameDecoded(media);
}
