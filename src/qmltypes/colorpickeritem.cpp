/*
 * Turns a pickColor request into one colour. The signal starts the screen selector; the rectangle
 * it reports is stored, grabbed from the screen after a short delay and averaged. The answer comes
 * later as either colorPicked or cancelled, the latter also when the grab yields no pixels.
 */
#include "qmltypes/colorpickeritem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "logger.h"

ColorPickerItem::ColorPickerItem(QObject* parent)
    : QObject(parent)
{
    connect(this, &ColorPickerItem::pickColor, &m_selector, [this] { m_selector.startSelection(); });
    connect(&m_selector, &ScreenSelector::screenSelected, this, &ColorPickerItem::screenSelected);
    connect(&m_selector, &ScreenSelector::cancelled, this, &ColorPickerItem::cancelled);
}

void ColorPickerItem::screenSelected(const QRect& rect)
{
    // A drag up or to the left gives the rectangle corner first.
    m_selectedRect = rect.normalized();
    // The selector's frame must be gone from the screen before the grab.
    QTimer::singleShot(200, this, &ColorPickerItem::grabColor);
}

void ColorPickerItem::grabColor()
{
    // The corner alone chooses the screen. If it lies on none, the image stays empty, averageColor
    // returns an invalid colour and cancelled is emitted.
    QScreen* screen = QGuiApplication::screenAt(m_selectedRect.topLeft());
    QImage image;
    if (screen) {
        // grabWindow takes coordinates relative to the screen's own origin.
        const QPoint origin = m_selectedRect.topLeft() - screen->geometry().topLeft();
        image = screen->grabWindow(0, origin.x(), origin.y(), m_selectedRect.width(), m_selectedRect.height())
                    .toImage();
    }
    const QColor color = averageColor(image);
    if (!color.isValid()) {
        LOG_WARNING() << "the screen gave no picture to pick a colour from at" << m_selectedRect;
        emit cancelled();
        return;
    }
    emit colorPicked(color);
}

QColor ColorPickerItem::averageColor(const QImage& image)
{
    // Sums and count are 64-bit because a large grab overflows int: 7680 x 4320 white pixels add
    // up to 8,460,288,000 per channel.
    const qint64 count = qint64(image.width()) * image.height();
    if (count <= 0)
        return QColor();
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    }
    return QColor(int(red / count), int(green / count), int(blue / count));
}
