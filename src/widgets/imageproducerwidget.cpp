/*
 * Edits a still picture or image sequence clip and rebuilds its producer when a change cannot be
 * made in place. For duration, repeat and sequence changes, rebuildState saves the old properties,
 * the slot edits m_producer, and recreateProducer opens a new producer from the edited resource.
 * If that fails, keepOldClip writes the saved properties back. If it works, replaceWith hands the
 * new producer to the signal's receivers for a multitrack item, or to the player otherwise.
 * Aspect, caption and notes are written straight to the current producer.
 */
#include "imageproducerwidget.h"
#include "imagesequence.h"
#include "picturesizelimit.h"
#include "ui_imageproducerwidget.h"

#include "dialogs/filedatedialog.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "proxymanager.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"
#include "util.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <cmath>

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

// The window is looked up, not created: a panel must not build the whole
// program as a side effect (tools and tests run panels without it).
MainWindow* existingMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget))
            return window;
    }
    return nullptr;
}

QString projectFile()
{
    if (MainWindow* window = existingMainWindow())
        return window->currentFile();
    return mlt().URL();
}

QString absoluteFromProject(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isRelative())
        return path;
    const QString project = projectFile();
    if (project.isEmpty())
        return path;
    // canonicalFilePath follows links but is empty for a folder that does not exist, hence the
    // fallback to the absolute path.
    const QString folder = QFileInfo(QFileInfo(project).absolutePath()).canonicalFilePath();
    return QDir(folder.isEmpty() ? QFileInfo(project).absolutePath() : folder).filePath(path);
}

QString serviceOf(Mlt::Producer& producer)
{
    return QString::fromLatin1(producer.get("mlt_service"));
}

// A resource may begin with the service that reads it, as in "qimage:/a/b.png".
QString withoutServicePrefix(const QString& resource, const QString& service)
{
    // Without a service the first prefix is a lone colon, which the size test rules out.
    for (const QString& prefix : {service + ':', QStringLiteral("qimage:"), QStringLiteral("pixbuf:")}) {
        if (prefix.size() > 1 && resource.startsWith(prefix))
            return resource.mid(prefix.size());
    }
    return resource;
}

// A single picture of a still-image service that has no alpha channel.
bool isValidImage(Mlt::Producer& producer)
{
    const QString service = serviceOf(producer);
    if ((service != "qimage" && service != "pixbuf") || producer.get_int("kadrion_sequence"))
        return false;
    // Tests the original picture, not the proxy the clip may be showing.
    QImageReader reader(withoutServicePrefix(ProxyManager::originalResource(producer), service));
    reader.setDecideFormatFromContent(true);
    // A count of 0, which Qt gives for formats without animation, passes like 1.
    if (!reader.canRead() || reader.imageCount() > 1)
        return false;
    // The picture is decoded in full, because the alpha test needs the image itself.
    const QImage image = reader.read();
    return !image.isNull() && !image.hasAlphaChannel();
}

// The last run of decimal digits in a name: its start and length, or -1.
int lastDigitRun(const QString& name, int& length)
{
    // Walks back from the end, first over other characters, then over digits. In "shot12_0045.png"
    // end stops at 10 and start at 7, so the length is 4 and the earlier 12 is ignored. Without a
    // digit, length is left untouched.
    int end = name.size() - 1;
    while (end >= 0 && !name.at(end).isDigit())
        --end;
    if (end < 0)
        return -1;
    int start = end;
    while (start > 0 && name.at(start - 1).isDigit())
        --start;
    length = end - start + 1;
    return start;
}

int digitValue(const QString& digits)
{
    // Leading zeros drop out: "0045" gives 45. The caller passes the run's length separately, to
    // keep the padding.
    int value = 0;
    for (const QChar c : digits)
        value = value * 10 + c.digitValue();
    return value;
}

} // namespace

ImageProducerWidget::ImageProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ImageProducerWidget)
{
    ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ImageProducerWidget"));
    ui->menuButton->setIcon(
        QIcon::fromTheme("show-menu", QIcon(":/icons/oxygen/32x32/actions/show-menu.png")));
    Util::setColorsToHighlight(ui->filenameLabel, QPalette::Base);
    // Hidden controls still carry state: setProducer fills the repeat box, and the sequence slot
    // reads ttl from it.
    ui->proxyButton->hide();
    ui->actionSetFileDate->setVisible(false);
    ui->label_2->hide();
    ui->notesTextEdit->hide();
    ui->sequenceCheckBox->hide();
    ui->label_3->hide();
    ui->repeatSpinBox->hide();
    ui->label_5->hide();
}

ImageProducerWidget::~ImageProducerWidget()
{
    delete ui;
}

// Finds the picture behind the clip: the original of a proxy first, then the picture a sequence
// was made from, then the resource the engine opened. An empty property counts as missing, and a
// null producer gives an empty name.
QString ImageProducerWidget::fileNameOf(Mlt::Producer* producer)
{
    if (!producer)
        return QString();
    const char* name = producer->get("kadrion:resource");
    if (!name || !*name)
        name = producer->get("kadrion_resource");
    if (!name || !*name)
        name = producer->get("resource");
    return absoluteFromProject(QString::fromUtf8(name));
}

QString ImageProducerWidget::resourceToOpen() const
{
    if (!m_producer)
        return QString();
    QString resource = QString::fromUtf8(m_producer->get("resource"));
    // A sequence needs its first number when it is opened: begin 0045 adds "?begin=0045". A
    // resource that already has the query does not get it twice.
    if (!resource.contains("?begin=") && m_producer->get("begin"))
        resource += QString("?begin=%1").arg(QString::fromLatin1(m_producer->get("begin")));
    return resource;
}

// The caller owns the result and must test is_valid. The duration comes from the spin box, not
// from m_producer, so a slot that changes the duration has to set the box before it rebuilds.
Mlt::Producer* ImageProducerWidget::newProducer(Mlt::Profile& profile)
{
    const QString resource = resourceToOpen();
    LOG_DEBUG() << resource;
    const QString picture = PictureSizeLimit::refusalOf(resource);
    if (!picture.isEmpty()) {
        LOG_WARNING() << "not opening" << resource << "-" << picture;
        // An empty producer is invalid, so a refused picture and a failed open reach the caller
        // the same way.
        return new Mlt::Producer();
    }
    auto* p = new Mlt::Producer(profile, resource.toUtf8().constData());
    if (p->is_valid()) {
        const int duration = ui->durationSpinBox->value();
        // The length is raised before the out point is set, as MLT limits the out point to the
        // length. The out point is inclusive: 100 frames run from 0 to 99.
        if (duration > p->get_length())
            p->set("length", p->frames_to_time(duration, mlt_time_clock));
        p->set_in_and_out(0, duration - 1);
    }
    return p;
}

void ImageProducerWidget::setProducer(Mlt::Producer* producer)
{
    AbstractProducerWidget::setProducer(producer);
    if (!m_producer || !m_producer->is_valid())
        return;
    Mlt::Producer& p = *m_producer;

    QString path = QString::fromUtf8(p.get("kadrion_resource"));
    if (path.isEmpty())
        path = QString::fromUtf8(p.get("kadrion:resource"));
    // With neither property set, the path is the clip's own resource and ttl goes back to 1, which
    // the repeat box picks up below.
    if (path.isEmpty()) {
        path = QString::fromUtf8(p.get("resource"));
        p.set("ttl", 1);
    }
    QString caption = QString::fromUtf8(p.get("kadrion:caption"));
    if (caption.isEmpty()) {
        caption = Util::baseName(path);
        p.set("kadrion:caption", caption.toUtf8().constData());
    }
    const QFontMetrics metrics(ui->filenameLabel->font());
    ui->filenameLabel->setText(metrics.elidedText(caption, Qt::ElideLeft, width() - 30));
    ui->filenameLabel->setToolTip(QDir::toNativeSeparators(path));

    updateDuration();

    ui->resolutionLabel->setText(QString("%1x%2 %3")
                                     .arg(p.get_int("meta.media.width"))
                                     .arg(p.get_int("meta.media.height"))
                                     .arg(usesProxy() ? tr("(PROXY)") : QString()));

    // Filling the boxes must not run their slots, which would store a forced ratio and report an
    // edit nobody made.
    ui->aspectNumSpinBox->blockSignals(true);
    ui->aspectDenSpinBox->blockSignals(true);
    // The stored pair keeps the numbers as typed: 16 and 15 come back as such, where the ratio
    // alone would show 1066 and 1000.
    if (p.get("kadrion_aspect_num") && p.get("kadrion_aspect_den")) {
        ui->aspectNumSpinBox->setValue(p.get_int("kadrion_aspect_num"));
        ui->aspectDenSpinBox->setValue(p.get_int("kadrion_aspect_den"));
    } else {
        const double ratio = p.get("force_aspect_ratio") ? p.get_double("force_aspect_ratio")
                                                         : p.get_double("aspect_ratio");
        if (ratio == 1.0) {
            ui->aspectNumSpinBox->setValue(1);
            ui->aspectDenSpinBox->setValue(1);
        } else {
            // Thousandths, with the rest cut off: 1.0667 shows as 1066 over 1000.
            ui->aspectNumSpinBox->setValue(int(ratio * 1000));
            ui->aspectDenSpinBox->setValue(1000);
        }
    }
    ui->aspectNumSpinBox->blockSignals(false);
    ui->aspectDenSpinBox->blockSignals(false);

    if (p.get_int("ttl"))
        ui->repeatSpinBox->setValue(p.get_int("ttl"));
    const bool sequence = p.get_int("kadrion_sequence");
    ui->sequenceCheckBox->setChecked(sequence);
    ui->repeatSpinBox->setEnabled(sequence);
    ui->durationSpinBox->setEnabled(!p.get("_kadrion:multitrack-item"));
    ui->notesTextEdit->setPlainText(QString::fromUtf8(p.get("kadrion:comment")));
}

void ImageProducerWidget::updateDuration()
{
    if (!m_producer)
        return;
    // Both ends are inclusive, hence the 1: in 10 and out 34 last 25 frames.
    if (m_producer->get("_kadrion:filter_out")) {
        ui->durationSpinBox->setValue(m_producer->get_int("_kadrion:filter_out")
                                      - m_producer->get_int("_kadrion:filter_in") + 1);
    } else {
        ui->durationSpinBox->setValue(m_producer->get_playtime());
    }
}

void ImageProducerWidget::rename()
{
    ui->filenameLabel->setFocus(Qt::OtherFocusReason);
    ui->filenameLabel->selectAll();
}

// Both properties are needed: the flag marks the clip as a proxy, and kadrion:resource names the
// picture to go back to.
bool ImageProducerWidget::usesProxy() const
{
    return m_producer && m_producer->get_int("kadrion:proxy") && m_producer->get("kadrion:resource");
}

// False means the panel was destroyed while events ran. The caller must then return without
// touching a member.
bool ImageProducerWidget::showStatus(const QString& message)
{
    LOG_INFO() << message;
    if (MainWindow* window = existingMainWindow())
        window->showStatusMessage(message, 5);
    return processEvents();
}

bool ImageProducerWidget::processEvents()
{
    // A queued event may open another source, whose panel replaces this one.
    QPointer<ImageProducerWidget> alive(this);
    QCoreApplication::processEvents();
    // The guard is a local that turns null with the panel, so this reads no member.
    return alive;
}

namespace {

// What the slots may change on the old producer before a rebuild. A slot that changes another
// property must add it here, or a failed rebuild leaves it changed.
const char* const kRebuildProperties[] = {"resource", "begin", "ttl", "kadrion_resource", "kadrion_sequence",
                                          "autolength", "length", "kadrion:disableProxy", "kadrion:proxy",
                                          "kadrion:resource"};

} // namespace

// Call it before the first edit and with a producer set. Properties that do not exist are left
// out, so that keepOldClip can clear them instead of storing an empty value.
Mlt::Properties ImageProducerWidget::rebuildState() const
{
    Mlt::Properties state;
    for (const char* name : kRebuildProperties) {
        if (m_producer->property_exists(name))
            state.set(name, m_producer->get(name));
    }
    return state;
}

// Undoes the edits of a failed rebuild, fills the panel again and reports it. An empty why gives
// the general message; otherwise the picture's name and the reason are shown.
void ImageProducerWidget::keepOldClip(Mlt::Properties& state, const QString& why)
{
    for (const char* name : kRebuildProperties) {
        if (state.property_exists(name))
            m_producer->set(name, state.get(name));
        else
            m_producer->Mlt::Properties::clear(name);
    }
    // The old wrapper is detached first and deleted last, so it stays alive while setProducer
    // works from it. From then on m_producer is whatever setProducer stored, and held must not be
    // used.
    Mlt::Producer* held = m_producer;
    m_producer = nullptr;
    setProducer(held);
    delete held;
    const QString message = why.isEmpty()
                                ? tr("The picture could not be loaded again; the clip stays as it was.")
                                : tr("%1 was not loaded again: %2; the clip stays as it was.")
                                      .arg(Util::baseName(fileNameOf(m_producer)), why);
    LOG_WARNING() << message << fileNameOf(m_producer);
    if (MainWindow* window = existingMainWindow())
        window->showStatusMessage(message, 5);
}

void ImageProducerWidget::reopen(Mlt::Producer* p)
{
    // Read before the swap, because setProducer replaces the member it comes from. A shorter clip
    // pulls it back: position 80 with a new out point of 49 becomes 49.
    int position = m_producer->position();
    if (position > p->get_out())
        position = p->get_out();
    p->set("in", m_producer->get_in());
    mlt().stop();
    // A nonzero result means the player refused the producer. The panel then lets go of its own,
    // and no signal is sent.
    if (mlt().setProducer(p, false)) {
        LOG_WARNING() << "the rebuilt image producer was refused";
        AbstractProducerWidget::setProducer(nullptr);
        return;
    }
    setProducer(p);
    emit producerReopened(false);
    emit producerChanged(p);
    // A sequence starts playing, while a single picture returns to the position saved above.
    if (p->get_int("kadrion_sequence"))
        mlt().play(1.0);
    else
        mlt().seek(position);
}

// Takes over p, so callers must not use it afterwards. For a multitrack item the player is left
// alone and p lives only as long as the signal.
void ImageProducerWidget::replaceWith(Mlt::Producer* p)
{
    if (m_producer->get("_kadrion:multitrack-item")) {
        // Receivers take their own reference during the emission.
        emit producerChanged(p);
        delete p;
    } else {
        reopen(p);
    }
}

// Builds a new producer from m_producer as the slot has edited it; state holds the properties from
// before those edits.
void ImageProducerWidget::recreateProducer(Mlt::Properties& state)
{
    QString resource = QString::fromUtf8(m_producer->get("resource"));
    const QString service = serviceOf(*m_producer);
    // Naming the service makes the engine open the file with the same reader again: /p/a.png read
    // by qimage becomes qimage:/p/a.png. A resource with one of these two prefixes keeps it.
    if (!resource.startsWith("qimage:") && !resource.startsWith("pixbuf:") && !service.isEmpty()) {
        resource = service + ':' + absoluteFromProject(resource);
        m_producer->set("resource", resource.toUtf8().constData());
    }
    Mlt::Producer* p = newProducer(mlt().profile());
    // The old length overwrites the one newProducer set. With an old length of 100 and a new out
    // point of 149, the check further down raises it to 150.
    p->pass_list(*m_producer, "force_aspect_ratio,kadrion_aspect_num,kadrion_aspect_den, begin, "
                              "ttl,kadrion_resource, autolength, length,kadrion_sequence, "
                              "_kadrion:playlistIndex, kadrion:comment,kadrion:resource,"
                              "kadrion:disableProxy,kadrion:proxy");
    if (!p->is_valid()) {
        delete p;
        // The reason is worked out from the edited resource, before keepOldClip puts the old one
        // back.
        keepOldClip(state, PictureSizeLimit::refusalOf(resourceToOpen()));
        return;
    }
    // The copied length must not cut the new out point short.
    if (p->get_length() <= p->get_out())
        p->set("length", p->frames_to_time(p->get_out() + 1, mlt_time_clock));
    // Filters are not part of the property list above, and must be copied while m_producer is
    // still the old clip.
    Mlt::Controller::copyFilters(*m_producer, *p, false, true);
    replaceWith(p);
}

void ImageProducerWidget::on_resetButton_clicked()
{
    if (!m_producer)
        return;
    // The picture a sequence was made from comes first, so a reset also turns a sequence back into
    // that picture. Unlike recreateProducer, this copies no property list: aspect, duration and
    // comment start afresh.
    const char* resource = m_producer->get("kadrion_resource");
    if (!resource)
        resource = m_producer->get("kadrion:resource");
    if (!resource)
        resource = m_producer->get("resource");
    if (!resource)
        return;
    const QString picture = PictureSizeLimit::refusalOf(QString::fromUtf8(resource));
    if (!picture.isEmpty()) {
        // Nothing has been edited yet, so the saved state equals the present one; keepOldClip
        // serves here to refresh the panel and show the message.
        Mlt::Properties unchanged = rebuildState();
        keepOldClip(unchanged, picture);
        return;
    }
    auto* p = new Mlt::Producer(mlt().profile(), resource);
    if (!p->is_valid()) {
        delete p;
        Mlt::Properties unchanged = rebuildState();
        keepOldClip(unchanged);
        return;
    }
    Mlt::Controller::copyFilters(*m_producer, *p, false, true);
    replaceWith(p);
}

void ImageProducerWidget::on_aspectNumSpinBox_valueChanged(int)
{
    if (!m_producer)
        return;
    const double ratio = double(ui->aspectNumSpinBox->value()) / ui->aspectDenSpinBox->value();
    // The picture's own ratio is not stored as a forced one. Once a ratio is forced, each edit
    // overwrites it, even one that returns to the picture's own.
    if (m_producer->get("force_aspect_ratio") || ratio != m_producer->get_double("aspect_ratio")) {
        // Six significant digits: 16 over 15 is stored as 1.06667. The pair below keeps the exact
        // fraction.
        m_producer->set("force_aspect_ratio", QString::number(ratio, 'g', 6).toLatin1().constData());
        m_producer->set("kadrion_aspect_num", ui->aspectNumSpinBox->text().toLatin1().constData());
        m_producer->set("kadrion_aspect_den", ui->aspectDenSpinBox->text().toLatin1().constData());
    }
    emit producerChanged(m_producer);
}

void ImageProducerWidget::on_aspectDenSpinBox_valueChanged(int i)
{
    // The argument does not matter, as the other slot reads both boxes.
    on_aspectNumSpinBox_valueChanged(i);
}

void ImageProducerWidget::on_durationSpinBox_editingFinished()
{
    // Leaving the box also finishes the editing, so an unchanged duration must not cause a
    // rebuild.
    if (!m_producer || ui->durationSpinBox->value() == m_producer->get_playtime())
        return;
    Mlt::Properties state = rebuildState();
    recreateProducer(state);
}

void ImageProducerWidget::on_sequenceCheckBox_clicked(bool checked)
{
    if (!m_producer)
        return;
    Mlt::Properties state = rebuildState();
    Mlt::Producer& p = *m_producer;
    QString resource = QString::fromUtf8(p.get("resource"));
    // The number pattern has to come from the original's file name, so the proxy is dropped before
    // the name is taken apart.
    if (checked && usesProxy()) {
        resource = QString::fromUtf8(p.get("kadrion:resource"));
        p.set("kadrion:disableProxy", 1);
        p.Mlt::Properties::clear("kadrion:proxy");
        p.Mlt::Properties::clear("kadrion:resource");
    }
    ui->repeatSpinBox->setEnabled(checked);
    // Remembers the single picture, which the resource is set back to when the sequence is
    // switched off.
    if (checked && !p.get("kadrion_resource"))
        p.set("kadrion_resource", resource.toUtf8().constData());
    p.set("kadrion_sequence", checked);
    p.set("autolength", checked);
    p.set("ttl", ui->repeatSpinBox->value());

    if (checked) {
        // The folder and name of the picture itself, not of the engine's resource text.
        const QFileInfo info(withoutServicePrefix(resource, serviceOf(p)));
        const QString name = info.fileName();
        int runLength = 0;
        const int start = lastDigitRun(name, runLength);
        // For "shot_0045.png" the run is "0045", so begin is 0045 and the pattern becomes
        // "shot_%04d.png".
        if (start >= 0) {
            const QString run = name.mid(start, runLength);
            p.set("begin", run.toLatin1().constData());
            QString pattern = name;
            // The percent sign is joined on outside arg(), which gives a percent sign followed by
            // a digit a meaning of its own.
            pattern.replace(start, runLength, QLatin1Char('%') + QString("0%1d").arg(runLength));
            const QString service = serviceOf(p);
            const QString sequence = (service.isEmpty() ? QString() : service + ':') + info.path()
                                     + '/' + pattern;
            p.set("resource", sequence.toUtf8().constData());
            // After a false result both this panel and p may be gone, so the slot leaves at once.
            if (!showStatus(tr("Getting length of image sequence...")))
                return;

            // The same path with %1 in place of the digits; the run's value and width go along as
            // numbers, 45 and 4 for "0045". The callback returns false once the panel is gone.
            QString numbered = name;
            numbered.replace(start, runLength, QStringLiteral("%1"));
            numbered = info.path() + '/' + numbered;
            const int count = ImageSequence::count(numbered, digitValue(run), runLength,
                                                   [this] { return processEvents(); });
            if (count < 0)
                return;
            // Each picture stays for ttl frames, so the clip lasts count × ttl.
            const int frames = count * p.get_int("ttl");
            // 250 pictures with a ttl of 2 give 500 frames. The spin box gets the same number,
            // since newProducer takes the out point from it.
            p.set("length", p.frames_to_time(frames, mlt_time_clock));
            ui->durationSpinBox->setValue(frames);
            if (!showStatus(tr("Reloading image sequence...")))
                return;
        } else {
            LOG_WARNING() << "no picture number in" << name;
        }
    } else {
        p.Mlt::Properties::clear("kadrion:disableProxy");
        p.Mlt::Properties::clear("begin");
        p.set("resource", p.get("kadrion_resource"));
        // The length is 14400 seconds' worth of frames, 360000 at 25 fps, so the duration can
        // later grow within it. The duration itself comes from the settings: 4 seconds would be
        // 100 frames.
        const double fps = mlt().profile().fps();
        p.set("length", p.frames_to_time(int(std::lround(fps * 14400)), mlt_time_clock));
        ui->durationSpinBox->setValue(
            int(std::lround(fps * KadrionSettings::singleton().imageDuration())));
    }
    recreateProducer(state);
}

void ImageProducerWidget::on_repeatSpinBox_editingFinished()
{
    if (!m_producer)
        return;
    // Taken before ttl changes, so that a failed rebuild brings the old repeat count back.
    Mlt::Properties state = rebuildState();
    m_producer->set("ttl", ui->repeatSpinBox->value());
    ui->durationSpinBox->setValue(m_producer->get_length());
    if (showStatus(tr("Reloading image sequence...")))
        recreateProducer(state);
}

void ImageProducerWidget::on_defaultDurationButton_clicked()
{
    // Stored in seconds, so the default keeps its meaning under another frame rate: 100 frames at
    // 25 fps are 4 seconds.
    KadrionSettings::singleton().setImageDuration(ui->durationSpinBox->value()
                                                  / mlt().profile().fps());
}

void ImageProducerWidget::on_notesTextEdit_textChanged()
{
    if (!m_producer)
        return;
    const QString text = ui->notesTextEdit->toPlainText();
    // setProducer fills the box with the stored comment, which also lands here; without this test,
    // showing a clip would count as a modification.
    if (text == QString::fromUtf8(m_producer->get("kadrion:comment")))
        return;
    m_producer->set("kadrion:comment", text.toUtf8().constData());
    emit modified();
}

void ImageProducerWidget::on_menuButton_clicked()
{
    QMenu menu(this);
    // A resource with "://" is a URL and has no folder to open.
    if (!mlt().resource().contains("://"))
        menu.addAction(ui->actionOpenFolder);
    menu.addAction(ui->actionCopyFullFilePath);
    menu.addAction(ui->actionSetFileDate);
    menu.exec(ui->menuButton->mapToGlobal(QPoint(0, 0)));
}

void ImageProducerWidget::on_actionCopyFullFilePath_triggered()
{
    QGuiApplication::clipboard()->setText(fileNameOf(m_producer));
}

void ImageProducerWidget::on_actionOpenFolder_triggered()
{
    Util::showInFolder(fileNameOf(m_producer));
}

void ImageProducerWidget::on_actionSetFileDate_triggered()
{
    if (!m_producer)
        return;
    FileDateDialog dialog(fileNameOf(m_producer), m_producer, this);
    dialog.setModal(QmlApplication::dialogModality() != Qt::NonModal);
    dialog.exec();
}

void ImageProducerWidget::on_filenameLabel_editingFinished()
{
    if (!m_producer)
        return;
    QString caption = ui->filenameLabel->text();
    // Clearing the name brings back the one taken from the file.
    if (caption.isEmpty()) {
        caption = Util::baseName(fileNameOf(m_producer));
        ui->filenameLabel->setText(caption);
    }
    m_producer->set("kadrion:caption", caption.toUtf8().constData());
    emit modified();
}

void ImageProducerWidget::on_actionDisableProxy_triggered(bool checked)
{
    if (!m_producer)
        return;
    // Unchecking only lifts the ban; it does not make a proxy.
    if (!checked) {
        m_producer->Mlt::Properties::clear("kadrion:disableProxy");
        return;
    }
    // Set on this clip too, because replaceWithOriginal does nothing when no proxy is in use. The
    // empty hash makes it compute one from the original.
    m_producer->set("kadrion:disableProxy", 1);
    replaceWithOriginal(QString(), true);
}

void ImageProducerWidget::on_actionMakeProxy_triggered()
{
    if (!m_producer)
        return;
    ProxyManager::generateImageProxy(*m_producer, true);
}

void ImageProducerWidget::on_actionDeleteProxy_triggered()
{
    if (!m_producer)
        return;
    const QString hash = Util::getHash(*m_producer);
    // Without a hash, the names below would consist of the extension alone.
    if (hash.isEmpty())
        return;
    const QDir dir = ProxyManager::proxyDir();
    const QString finished = dir.filePath(hash + ProxyManager::imageProxyExtension());
    LOG_DEBUG() << "removing" << finished;
    // Either file may be missing; a failed removal is ignored and the original is put back all the
    // same.
    QFile::remove(finished);
    QFile::remove(dir.filePath(hash + ProxyManager::pendingImageProxyExtension()));
    replaceWithOriginal(hash, false);
}

// Puts the full-size picture back wherever the media is used; an empty hash takes its own.
void ImageProducerWidget::replaceWithOriginal(const QString& hash, bool markDisabled)
{
    // The main window does the replacing, so without one, or without a proxy in use, nothing
    // happens.
    MainWindow* window = existingMainWindow();
    if (!usesProxy() || !window)
        return;
    // A local producer, valid only until the replacement call returns.
    Mlt::Producer original(mlt().profile(), m_producer->get("kadrion:resource"));
    if (!original.is_valid())
        return;
    if (markDisabled)
        original.set("kadrion:disableProxy", 1);
    window->replaceMediaByHash(hash.isEmpty() ? Util::getHash(original) : hash, original, true);
}

void ImageProducerWidget::on_actionCopyHashCode_triggered()
{
    if (!m_producer)
        return;
    const QString hash = Util::getHash(*m_producer);
    // Copied before the box opens, since its text says that this has already happened.
    QGuiApplication::clipboard()->setText(hash);
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(),
                    tr("The hash code below is already copied to your clipboard:\n\n") + hash,
                    QMessageBox::Ok, this);
    box.setWindowModality(QmlApplication::dialogModality());
    box.exec();
}

void ImageProducerWidget::on_proxyButton_clicked()
{
    if (!m_producer)
        return;
    QMenu menu(this);
    // A proxy is offered only for a single picture without alpha. The check decodes the file each
    // time the menu opens.
    if (isValidImage(*m_producer)) {
        menu.addAction(ui->actionMakeProxy);
        ui->actionMakeProxy->setEnabled(!m_producer->get_int("kadrion:disableProxy"));
    }
    ui->actionDisableProxy->setChecked(m_producer->get_int("kadrion:disableProxy"));
    menu.addAction(ui->actionDisableProxy);
    menu.addAction(ui->actionCopyHashCode);
    menu.exec(ui->proxyButton->mapToGlobal(QPoint(0, 0)));
}
