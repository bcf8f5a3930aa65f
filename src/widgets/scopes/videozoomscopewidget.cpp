/*
 * Shows a magnified frame beside labels for the selected pixel, and lets that pixel be picked on
 * the player's picture. refreshScope hands the newest frame to the zoom widget and queues
 * updateLabels, which reads the selection and its values back from there. Picking goes the other
 * way: the zoom widget's view and selection are mapped to screen coordinates for m_selector, and
 * its answers are mapped back to frame pixels. Selection, zoom and offset live in the zoom widget,
 * not here.
 */
#include "videozoomscopewidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <cmath>

#include "audioscale.h"
#include "glwidget.h"
#include "logger.h"
#include "mltcontroller.h"
#include "videozoomwidget.h"

namespace {

int roundAway(double value)
{
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return int(std::round(value));
}

QWidget* separator(QWidget* parent)
{
    // A plain widget painted in the parent's text colour. The fill has to be switched on, or the
    // palette's window colour would not be painted, and the grid stretches the one-pixel minimum
    // across both columns.
    auto line = new QWidget(parent);
    line->setMinimumSize(1, 1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::All, QPalette::Window, parent->palette().color(QPalette::WindowText));
    line->setPalette(palette);
    return line;
}

QIcon themeIcon(const QString& name, const QString& fallback)
{
    return QIcon::fromTheme(name, QIcon(fallback));
}

}

VideoZoomScopeWidget::VideoZoomScopeWidget()
    : ScopeWidget(QStringLiteral("VideoZoom"))
    , m_zoomWidget(new VideoZoomWidget)
    , m_selector()
    , m_zoomLabel(new QLabel(this))
    , m_xLabel(new QLabel(this))
    , m_yLabel(new QLabel(this))
    , m_rLabel(new QLabel(this))
    , m_gLabel(new QLabel(this))
    , m_bLabel(new QLabel(this))
    , m_yValueLabel(new QLabel(this))
    , m_uLabel(new QLabel(this))
    , m_vLabel(new QLabel(this))
    , m_lockButton(new QToolButton(this))
{
    // Set before buildLayout, which measures its column widths with this font.
    setFont(meterFont(font()));
    buildLayout();
    // Both calls fill the labels for the starting state, for which the zoom widget sends no
    // signal.
    updateLabels();
    onZoomChanged(m_zoomWidget->zoom());
    connect(m_zoomWidget, &VideoZoomWidget::pixelSelected, this, &VideoZoomScopeWidget::onPixelSelected);
    connect(m_zoomWidget, &VideoZoomWidget::zoomChanged, this, &VideoZoomScopeWidget::onZoomChanged);
    connect(&m_selector, &ScreenSelector::screenSelected, this, &VideoZoomScopeWidget::onScreenRectSelected);
    connect(&m_selector, &ScreenSelector::pointSelected, this, &VideoZoomScopeWidget::onScreenPointSelected);
}

VideoZoomScopeWidget::~VideoZoomScopeWidget()
{
    // The zoom widget is a child and is deleted by the base class later on, so a refresh that
    // still calls takeFrame has to finish first.
    waitForRefresh();
}

void VideoZoomScopeWidget::buildLayout()
{
    auto outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto grid = new QGridLayout;
    grid->setContentsMargins(5, 5, 2, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(2);
    outer->addLayout(grid);
    // The zoom widget was created without a parent; adding it to this layout makes it a child of
    // the scope, which then owns it.
    outer->addWidget(m_zoomWidget);

    // The table's texts are marked with QT_TR_NOOP for the translation tools and translated here,
    // when the label is made.
    auto caption = [this](const char* text) {
        auto label = new QLabel(tr(text), this);
        label->setAlignment(Qt::AlignLeft);
        return label;
    };
    grid->addWidget(m_zoomLabel, 0, 0, 1, 2);
    grid->addWidget(separator(this), 1, 0, 1, 2);
    // Rows 1, 4 and 8 are left out for the separators, row 12 for the spacer that pushes the
    // buttons down, and row 13 for the buttons.
    const struct {
        int row;
        const char* text;
        QLabel* value;
    } rows[] = {{2, QT_TR_NOOP("x"), m_xLabel},       {3, QT_TR_NOOP("y"), m_yLabel},  {5, QT_TR_NOOP("R"), m_rLabel},
                {6, QT_TR_NOOP("G"), m_gLabel},       {7, QT_TR_NOOP("B"), m_bLabel},  {9, QT_TR_NOOP("Y"), m_yValueLabel},
                {10, QT_TR_NOOP("U"), m_uLabel},      {11, QT_TR_NOOP("V"), m_vLabel}};
    for (const auto& row : rows) {
        grid->addWidget(caption(row.text), row.row, 0);
        row.value->setAlignment(Qt::AlignRight);
        grid->addWidget(row.value, row.row, 1);
    }
    grid->addWidget(separator(this), 4, 0, 1, 2);
    grid->addWidget(separator(this), 8, 0, 1, 2);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 12, 0, 1, 2);

    auto buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    auto pick = new QToolButton(this);
    pick->setToolTip(tr("Pick a pixel from the source player"));
    pick->setIcon(themeIcon(QStringLiteral("zoom-select"), QStringLiteral(":/icons/oxygen/32x32/actions/zoom-select")));
    connect(pick, &QToolButton::clicked, this, &VideoZoomScopeWidget::onScreenSelectStarted);
    buttons->addWidget(pick);
    m_lockButton->setToolTip(tr("Lock/Unlock the selected pixel"));
    m_lockButton->setIcon(
        themeIcon(QStringLiteral("object-unlocked"), QStringLiteral(":/icons/oxygen/32x32/status/object-unlocked")));
    m_lockButton->setCheckable(true);
    m_lockButton->setChecked(false);
    connect(m_lockButton, &QToolButton::toggled, this, &VideoZoomScopeWidget::onLockToggled);
    buttons->addWidget(m_lockButton);
    buttons->addStretch();
    grid->addLayout(buttons, 13, 0, 1, 2);

    // Room for four digits is reserved, so the columns don't shift as the values change length.
    grid->setColumnMinimumWidth(0, fontMetrics().boundingRect(QStringLiteral("X ")).width());
    grid->setColumnMinimumWidth(1, fontMetrics().boundingRect(QStringLiteral("9999")).width());
}

QString VideoZoomScopeWidget::getTitle()
{
    return tr("Video Zoom");
}

QStringList VideoZoomScopeWidget::labelTexts() const
{
    QStringList texts;
    for (QLabel* label : {m_zoomLabel, m_xLabel, m_yLabel, m_rLabel, m_gLabel, m_bLabel, m_yValueLabel, m_uLabel,
                          m_vLabel})
        texts << label->text();
    return texts;
}

void VideoZoomScopeWidget::refreshScope(const QSize&, bool)
{
    SharedFrame frame;
    // An empty queue leaves the local frame invalid, and the zoom widget then keeps the one it
    // has.
    while (m_queue.count() > 0)
        frame = m_queue.pop();
    if (!frame.is_valid())
        return;
    m_zoomWidget->takeFrame(frame);
    // Queued so that the labels are changed in the widget's own thread, and after takeFrame so
    // that they read the new frame. The call goes by name, which is why updateLabels is
    // Q_INVOKABLE.
    QMetaObject::invokeMethod(this, "updateLabels", Qt::QueuedConnection);
}

void VideoZoomScopeWidget::updateLabels()
{
    // A negative x means that nothing is selected yet; the position labels are then empty and the
    // values show dashes.
    const QPoint p = m_zoomWidget->selectedPixel();
    VideoZoomWidget::PixelValues values {};
    // A smaller new frame may leave the selection outside it: show no values then.
    const bool known = p.x() >= 0 && m_zoomWidget->pixelValues(p, values);
    // Positions are shown counting from 1, so the top left pixel reads 1, 1.
    m_xLabel->setText(p.x() >= 0 ? QString::number(p.x() + 1) : QString());
    m_yLabel->setText(p.x() >= 0 ? QString::number(p.y() + 1) : QString());
    const QString none = QStringLiteral("---");
    m_rLabel->setText(known ? QString::number(values.r) : none);
    m_gLabel->setText(known ? QString::number(values.g) : none);
    m_bLabel->setText(known ? QString::number(values.b) : none);
    m_yValueLabel->setText(known ? QString::number(values.y) : none);
    m_uLabel->setText(known ? QString::number(values.u) : none);
    m_vLabel->setText(known ? QString::number(values.v) : none);
}

void VideoZoomScopeWidget::onPixelSelected(const QPoint&)
{
    // The values are read again through pixelValues, which locks the zoom widget's mutex, so the
    // signal must be emitted with that mutex free.
    updateLabels();
}

void VideoZoomScopeWidget::onZoomChanged(int zoom)
{
    m_zoomLabel->setText(tr("%1x").arg(zoom));
}

void VideoZoomScopeWidget::onLockToggled(bool locked)
{
    // Locking stops the selection from following the pointer; a click in the zoom widget still
    // moves it.
    m_zoomWidget->lock(locked);
    if (locked)
        m_lockButton->setIcon(
            themeIcon(QStringLiteral("object-locked"), QStringLiteral(":/icons/oxygen/32x32/status/object-locked")));
    else
        m_lockButton->setIcon(
            themeIcon(QStringLiteral("object-unlocked"), QStringLiteral(":/icons/oxygen/32x32/status/object-unlocked")));
}

QPoint VideoZoomScopeWidget::frameToScreen(const QPoint& p, const QRect& d, const QSize& frame)
{
    if (frame.width() < 1 || frame.height() < 1)
        return d.topLeft();
    // With a 1920 x 1080 frame shown at (100, 50) in 960 x 540, pixel (101, 200) maps to 100 + 51
    // and 50 + 100, so (151, 150). An empty frame would divide by zero and yields the corner
    // instead.
    return QPoint(d.x() + roundAway(double(d.width()) * p.x() / frame.width()),
                  d.y() + roundAway(double(p.y()) * d.height() / frame.height()));
}

QPoint VideoZoomScopeWidget::screenToFrame(const QPoint& s, const QRect& d, const QSize& frame)
{
    if (d.width() < 1 || d.height() < 1)
        return QPoint(0, 0);
    // The inverse of frameToScreen up to rounding: on a reduced picture several pixels share a
    // screen position, so (151, 150) from the example there comes back as (102, 200).
    return QPoint(roundAway(double(frame.width()) * (s.x() - d.x()) / d.width()),
                  roundAway(double(frame.height()) * (s.y() - d.y()) / d.height()));
}

QRect VideoZoomScopeWidget::pictureRect(const QSize& widget, double aspect)
{
    const double w = widget.width();
    const double h = widget.height();
    // Bars left and right when the widget is wider than the picture: 1000 x 500 with aspect 1.5
    // gives x = 125 and a width of 750. The height is tested first because it is the divisor.
    if (h > 0 && aspect > 0 && w / h > aspect)
        return QRect(int(roundAway(w - h * aspect) * 0.5), 0, roundAway(h * aspect), int(h));
    if (aspect <= 0)
        return QRect(0, 0, int(w), int(h));
    // Bars above and below: 900 x 1000 with aspect 1.5 gives y = 200 and a height of 600. An
    // aspect of zero or less was handled above, so the division is defined.
    return QRect(0, int(roundAway(h - w / aspect) * 0.5), int(w), roundAway(w / aspect));
}

// The frame's own size: with a preview scale the frames are smaller than the profile.
QSize VideoZoomScopeWidget::frameSize() const
{
    // One copy is taken, so width and height come from the same frame even if a new one arrives
    // meanwhile.
    const SharedFrame frame = m_zoomWidget->currentFrame();
    if (frame.get_image_width() > 0 && frame.get_image_height() > 0)
        return QSize(frame.get_image_width(), frame.get_image_height());
    // Before the first frame the profile's size has to do.
    const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
    return QSize(profile.width(), profile.height());
}

QRect VideoZoomScopeWidget::displayRect() const
{
    QWidget* video = Mlt::Controller::singleton().videoWidget();
    if (!video)
        return QRect();
    // Uses the display aspect ratio, since the player shows the picture with its pixel aspect
    // applied. The result is in global coordinates, as the selector works on the screen.
    const QRect picture = pictureRect(video->size(), Mlt::Controller::singleton().profile().dar());
    return QRect(video->mapToGlobal(picture.topLeft()), picture.size());
}

void VideoZoomScopeWidget::onScreenSelectStarted()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    if (!mlt.producer() || !mlt.producer()->is_valid())
        return;
    auto video = dynamic_cast<Mlt::GLWidget*>(mlt.videoWidget());
    if (!video)
        return;
    // displayRect assumes a picture fitted to the whole widget, so this goes out before the
    // rectangle is measured.
    emit video->toggleZoom(false);
    const QRect d = displayRect();
    const QSize frame = frameSize();
    m_selector.setBoundingRect(d);
    const int zoom = m_zoomWidget->zoom();
    // The selector is as large as the zoomed area appears on the player: a view 400 wide at zoom
    // 10 covers 40 pixels, which take 20 screen pixels when a 1920 wide frame is shown at 960.
    m_selector.setFixedSize(QSize(int(double(m_zoomWidget->width()) / zoom / frame.width() * d.width()),
                                  int(double(m_zoomWidget->height()) / zoom / frame.height() * d.height())));
    const QRect visible = m_zoomWidget->visiblePixelRect();
    m_selector.setSelectedRect(
        QRect(frameToScreen(visible.topLeft(), d, frame), frameToScreen(visible.bottomRight(), d, frame)));
    m_selector.startSelection(frameToScreen(m_zoomWidget->selectedPixel(), d, frame));
}

void VideoZoomScopeWidget::onScreenRectSelected(const QRect& rect)
{
    // The display rectangle is worked out anew, so the mapping follows the player's present place.
    // An offset outside the frame is ignored by the zoom widget.
    m_zoomWidget->setImageOffset(screenToFrame(rect.topLeft(), displayRect(), frameSize()));
}

void VideoZoomScopeWidget::onScreenPointSelected(const QPoint& point)
{
    // The labels follow through the pixelSelected signal that an accepted pixel causes.
    m_zoomWidget->selectPixel(screenToFrame(point, displayRect(), frameSize()));
}
