#include "filteritemwd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedPointer>

#include "controllers/filtercontroller.h"
#include "mainwindow.h"

namespace {

const int kNameHeight = 19;
const int kRadius = 5;

// The attached row whose service is the LUT filter, -1 when the clip has none.
int lutRow(AttachedFiltersModel* attached)
{
    for (int row = 0; row < attached->rowCount(); ++row) {
        QScopedPointer<Mlt::Service> service(attached->getService(row));
        if (service && service->is_valid()
            && QString::fromUtf8(service->get("mlt_service")).compare("avfilter.lut3d", Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

} // namespace

FilterItemWd::FilterItemWd(const QString& cubePath, const QString& picsPath, QWidget* parent)
    : QWidget(parent)
    , m_cubePath(cubePath)
{
    setObjectName("FilterItemWd");
    setWindowTitle("Form");
    resize(265, 181);
    const int backslash = cubePath.lastIndexOf('\\');
    m_name = cubePath.mid((backslash >= 0 ? backslash : cubePath.lastIndexOf('/')) + 1);
    m_name.remove(".cube");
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
    painter.setClipPath(clip);
    if (!m_pictureRead) {
        m_picture.load(m_picturePath);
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
    if (event->button() == Qt::LeftButton && filters) {
        AttachedFiltersModel* attached = filters->attachedModel();
        // The clip's LUT filter is found by its service: it need not be the second row.
        const int row = lutRow(attached);
        if (row >= 0) {
            filters->setCurrentFilter(row);
            attached->setLutFile(m_cubePath.toUtf8());
        }
    }
    QWidget::mouseReleaseEvent(event);
}
