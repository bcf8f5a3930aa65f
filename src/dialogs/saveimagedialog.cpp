/*
 * Asks for a picture file and writes the image as soon as a file is chosen. The constructor
 * proposes folder, format and name, onFilterSelected swaps the suffix, and onFileSelected
 * completes the name, corrects the aspect, writes, and stores folder and suffix for the next time.
 * The image is held by reference: it must outlive the dialog, and scaling it changes the caller's
 * image too.
 */
#include "saveimagedialog.h"

#include <QFileInfo>
#include <QImageWriter>

#include <Mlt.h>
#include <cmath>

#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"
#include "util.h"

namespace {

// "JPEG (*.jpg *.jpeg)" gives ".jpg"; "All Files (*)" gives nothing.
QString suffixFromFilter(const QString& filter)
{
    // For JPEG the text between the first two stars is .jpg and a space, which the last cut
    // removes. PNG has a single star, so this gives .png with the bracket, which the next cut
    // removes.
    QString suffix = filter.section('*', 1, 1);
    suffix = suffix.section(')', 0, 0);
    suffix = suffix.section(' ', 0, 0);
    return suffix.startsWith('.') ? suffix : QString();
}

} // namespace

SaveImageDialog::SaveImageDialog(QWidget* parent, const QString& caption, QImage& image)
    : QFileDialog(parent, caption)
    , m_image(image)
{
    setModal(true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOptions(Util::getFileDialogOptions());
    KadrionSettings& settings = KadrionSettings::singleton();
    setDirectory(settings.savePath());

    const QString filters = tr("PNG (*.png);;BMP (*.bmp);;JPEG (*.jpg *.jpeg);;PPM (*.ppm);;"
                               "TIFF (*.tif *.tiff);;WebP (*.webp);;All Files (*)");
    setNameFilter(filters);
    const QString suffix = settings.exportFrameSuffix();
    const QStringList list = filters.split(";;");
    QString chosen = list.first();
    for (const QString& filter : list) {
        if (filter.contains(suffix)) {
            chosen = filter;
            break;
        }
    }
    selectNameFilter(chosen);

    QString time;
    if (Mlt::Producer* producer = Mlt::Controller::singleton().producer())
        time = QString::fromLatin1(producer->frame_time(mlt_time_clock));
    // A time such as 00:01:23.456 becomes 00_01_23_456, since Windows allows no colon in file
    // names and a dot could pass for the start of a suffix.
    time.replace(':', '_').replace('.', '_');
    selectFile(QStringLiteral("Qovra_%1").arg(time) + suffix);

    connect(this, &QFileDialog::filterSelected, this, &SaveImageDialog::onFilterSelected);
    connect(this, &QFileDialog::fileSelected, this, &SaveImageDialog::onFileSelected);
}

void SaveImageDialog::onFilterSelected(const QString& filter)
{
    const QString suffix = suffixFromFilter(filter);
    if (filter.isEmpty() || suffix.isEmpty())
        return;
    QString name = selectedFiles().value(0);
    if (name.isEmpty())
        return;
    name = QFileInfo(name).fileName();
    // Only the part after the last dot is replaced: a.b.png becomes a.b.jpg for JPEG.
    if (!QFileInfo(name).suffix().isEmpty())
        name = name.left(name.lastIndexOf('.'));
    selectFile(name + suffix);
}

void SaveImageDialog::onFileSelected(const QString& file)
{
    if (file.isEmpty())
        return;
    m_saveFile = file;
    if (QFileInfo(m_saveFile).suffix().isEmpty()) {
        const QString suffix = suffixFromFilter(selectedNameFilter());
        m_saveFile += suffix.isEmpty() ? QStringLiteral(".png") : suffix;
    }
    if (Util::warnIfNotWritable(m_saveFile, this, windowTitle()))
        return;
    const double aspect = Mlt::Controller::singleton().profile().dar();
    // Ratios are compared in whole thousandths, so tiny differences cause no scaling. A 720x576
    // image in a 16:9 profile gives 1250 against 1777 and is widened to 1024x576.
    if (!m_image.isNull() && int(1000.0 * m_image.width() / m_image.height()) != int(1000.0 * aspect)) {
        const int width = int(std::lround(aspect * m_image.height()));
        m_image = m_image.scaled(width, m_image.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QString suffix = QFileInfo(m_saveFile).suffix();
    QImageWriter writer(m_saveFile);
    if (suffix == QLatin1String("webp"))
        writer.setQuality(80);
    m_written = writer.write(m_image);
    if (!m_written)
        LOG_ERROR() << "unable to write the frame" << m_saveFile << writer.errorString();
    if (QFileInfo::exists(m_saveFile))
        Util::showInFolder(m_saveFile);
    KadrionSettings::singleton().setSavePath(QFileInfo(m_saveFile).path());
    KadrionSettings::singleton().setExportFrameSuffix('.' + suffix);
}
