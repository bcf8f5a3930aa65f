/*
 * Draws one look as a tile, with a preview picture above its name, and applies the look on a left
 * click. The constructor derives name and picture path from the path of the .cube file; the
 * picture itself is read at the first paint. Entering and leaving with the mouse only flip a flag
 * and ask for a repaint, which draws the frame.
 */
#include "filteritemwd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "controllers/filtercontroller.h"
#include "mainwindow.h"

namespace {

const int kNameHeight = 19;
const int kRadius = 5;

} // namespace

FilterItemWd::FilterItemWd(const QString& cubePath, const QString& picsPath, QWidget* parent)
    : QWidget(parent)
    , m_cubePath(cubePath)
{
    setObjectName("FilterItemWd");
    setWindowTitle("Form");
    resize(265, 181);
    // The last backslash wins over a slash; with neither, -1 + 1 = 0 keeps the whole text.
    // "looks/Warm.cube" gives "Warm".
    const int backslash = cubePath.lastIndexOf('\\');
    m_name = cubePath.mid((backslash >= 0 ? backslash : cubePath.lastIndexOf('/')) + 1);
    m_name.remove(".cube");
    // Joined without a separator, so picsPath has to end with one.
    m_picturePath = picsPath + m_name + ".jpg";
}

void FilterItemWd::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor("#B1B8FF"));
    painter.drawText(QRect(0, height() - kNameHeight, width(), kNameHeight), Qt::AlignCenter, m_name);

    const QRect picture(0, 0, width(), height() - kNameHeight);
    QPainterPath clip;
    clip.addRoundedRect(picture, kRadius, kRadius);
    // Set after the name is drawn, since the clip covers only the picture area and would cut the
    // name away.
    painter.setClipPath(clip);
    if (!m_pictureRead) {
        m_picture.load(m_picturePath);
        // Set even when loading fails, so a missing picture is not looked for at every repaint.
        m_pictureRead = true;
    }
    if (!m_picture.isNull())
        painter.drawImage(picture, m_picture);
    if (m_hovered) {
        painter.setPen(QPen(QColor("#7673FF"), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRect(1, 1, width() - 2, height() - 21), kRadius, kRadius);
    }
}

void FilterItemWd::enterEvent(QEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void FilterItemWd::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void FilterItemWd::mouseReleaseEvent(QMouseEvent* event)
{
    FilterController* filters = MainWindow::singleton().filterController();
    if (event->button() == Qt::LeftButton && filters)
        filters->applyLook(m_cubePath);
    QWidget::mouseReleaseEvent(event);
}
