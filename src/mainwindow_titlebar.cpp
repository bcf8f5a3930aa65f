/*
 * Builds a title bar out of the menu bar by filling its two corners. The left corner holds the
 * icon, the program name and an inner menu bar that takes over the menus; the right holds the
 * export button and the window buttons. Window changes go through the frameless helper, which
 * reports back to maximizedChanged. That method records the state in a property of the maximize
 * button, and updateTitleButtonIcon reads it to choose the matching icon.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>

#include "logger.h"
#include "qframelesshelper.h"

// The menu bar drawn as the frameless window's title bar.

using namespace MainWindowShared;

namespace {

// The 24-pixel buttons under a 4-pixel top margin take 28 of these 32 pixels.
const int kTitleBarHeight = 32;
// Name of the dynamic property on the maximize button. Its value names the icon to show: kMaxSize
// while the window is not maximized, kRestore while it is.
const char kTypeProperty[] = "type";
const char kMaxSize[] = "maxsize";
const char kRestore[] = "restore";

const QString kTitleButtonStyle = QStringLiteral("border: 0px;");
const QString kIconFolder = QStringLiteral(":/icons/dark/32x32/");

} // namespace

void MainWindow::makeMenuBarAsTitleBar()
{
    QMenuBar* bar = ui->menuBar;
    bar->setFixedHeight(kTitleBarHeight);
    framelessHelper()->setTitleBar(bar);
    // maximizedChanged uses m_maximizeButton, which is created only in makeTitleBarRight below, so
    // the signal must not arrive before this method has finished.
    connect(framelessHelper(), &QFramelessHelper::maximizedChanged, this, &MainWindow::maximizedChanged);

    auto barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    barLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    bar->setCornerWidget(makeTitleBarLeft(), Qt::TopLeftCorner);
    bar->setCornerWidget(makeTitleBarRight(), Qt::TopRightCorner);
}

QWidget* MainWindow::makeTitleBarLeft()
{
    auto left = new QWidget(ui->menuBar);
    left->setObjectName(QStringLiteral("titleBarLeft"));
    auto layout = new QHBoxLayout(left);
    layout->setContentsMargins(8, 4, 10, 0);
    layout->setSpacing(4);

    auto iconButton = new QPushButton(left);
    iconButton->setObjectName(QStringLiteral("titleIconButton"));
    iconButton->setFixedSize(24, 24);
    iconButton->setIconSize(QSize(24, 24));
    iconButton->setIcon(windowIcon());
    iconButton->setStyleSheet(kTitleButtonStyle);
    layout->addWidget(iconButton);

    auto name = new QLabel(QCoreApplication::applicationName(), left);
    name->setObjectName(QStringLiteral("titleNameLabel"));
    name->setStyleSheet(QStringLiteral("border: 0; font-size: 12px; font-family: Segoe UI; color: palette(window-text);"));
    layout->addWidget(name);
    layout->addSpacing(40);

    ui->menuLayout->menuAction()->setVisible(false);
    // Hiding the action itself removes it from every menu and toolbar that contains it, not just
    // from one menu.
    for (QAction* action : {ui->actionShowToolbar, ui->actionShowTitleBars, ui->actionShowSmallIcons,
                            ui->actionShowTextUnderIcons, ui->actionHistory, ui->actionOpenOther,
                            ui->actionExportEDL})
        action->setVisible(false);

    // The extra container exists for its 2-pixel top margin, which lowers the menus without moving
    // the icon and name beside them.
    auto container = new QWidget(left);
    auto containerLayout = new QHBoxLayout(container);
    containerLayout->setContentsMargins(0, 2, 0, 0);
    auto menus = new QMenuBar(container);
    menus->setObjectName(QStringLiteral("titleMenuBar"));
    // The menus themselves stay the same objects, so their actions and connections keep working.
    // Without the removal from the outer bar each would appear twice.
    for (QMenu* menu : {ui->menuFile, ui->menuEdit, ui->menuView, ui->menuSettings, ui->menuHelp}) {
        menus->addAction(menu->menuAction());
        ui->menuBar->removeAction(menu->menuAction());
    }
    containerLayout->addWidget(menus);
    layout->addWidget(container);
    return left;
}

QWidget* MainWindow::makeTitleBarRight()
{
    auto right = new QWidget(ui->menuBar);
    right->setObjectName(QStringLiteral("titleBarRight"));
    auto layout = new QHBoxLayout(right);
    layout->setContentsMargins(0, 4, 10, 0);
    layout->setSpacing(4);

    auto exportButton = new QPushButton(tr("Export"), right);
    exportButton->setObjectName(QStringLiteral("titleExportButton"));
    exportButton->setFixedSize(84, 24);
    exportButton->setCursor(Qt::PointingHandCursor);
    exportButton->setStyleSheet(QStringLiteral(
        "border: 0px; font-size: 12px; color: #FFFFFF; background: #5450FF; border-radius: 3px;"));
    // Picks the overload without arguments, so the button's checked flag is not passed on.
    connect(exportButton, &QPushButton::clicked, this, QOverload<>::of(&MainWindow::onEncodeTriggered));
    layout->addWidget(exportButton);
    layout->addSpacing(32);

    m_minimizeButton = makeTitleButton(tr("Minimize"), QStringLiteral("min.png"));
    m_maximizeButton = makeTitleButton(tr("Restore"), QStringLiteral("restore.png"));
    m_closeButton = makeTitleButton(tr("Close"), QStringLiteral("close.png"));
    m_minimizeButton->setObjectName(QStringLiteral("minimizeButton"));
    m_maximizeButton->setObjectName(QStringLiteral("maximizeButton"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_minimizeButton, &QPushButton::clicked, framelessHelper(), &QFramelessHelper::showMinimized);
    connect(m_maximizeButton, &QPushButton::clicked, framelessHelper(), &QFramelessHelper::switchMaximizedNormal);
    // Goes through QWidget::close, so the window's close event can still refuse.
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* button : {m_minimizeButton, m_maximizeButton, m_closeButton}) {
        // Events of these buttons pass through this window's eventFilter before the buttons get
        // them.
        button->installEventFilter(this);
        layout->addWidget(button);
    }
    return right;
}

QPushButton* MainWindow::makeTitleButton(const QString& toolTip, const QString& icon)
{
    // The menu bar is only the first parent; adding the button to the layout in makeTitleBarRight
    // moves it under that corner widget.
    auto button = new QPushButton(ui->menuBar);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(kIconFolder + icon));
    button->setStyleSheet(kTitleButtonStyle);
    // Makes Qt send hover events to the button when the pointer enters or leaves.
    button->setAttribute(Qt::WA_Hover);
    return button;
}

// Rebuilds the icon path from the button and its hover state: the minimize button under the
// pointer gets "min_hover.png" from the icon folder. Anything other than minimize or close is
// treated as the maximize button. Until maximizedChanged has set the property, that one gets
// "restore", matching the icon it was created with.
void MainWindow::updateTitleButtonIcon(QPushButton* button, bool hovered)
{
    QString name;
    if (button == m_minimizeButton)
        name = QStringLiteral("min");
    else if (button == m_closeButton)
        name = QStringLiteral("close");
    else
        name = button->property(kTypeProperty).toString() == QLatin1String(kMaxSize) ? QStringLiteral("max")
                                                                                       : QStringLiteral("restore");
    button->setIcon(QIcon(kIconFolder + name + (hovered ? QStringLiteral("_hover.png") : QStringLiteral(".png"))));
}

void MainWindow::maximizedChanged(bool maximized)
{
    // Set before the icon is chosen, since the test below and later hover changes both read it
    // back.
    m_maximizeButton->setProperty(kTypeProperty, maximized ? kRestore : kMaxSize);
    if (m_maximizeButton->property(kTypeProperty).toString() == QLatin1String(kMaxSize)) {
        m_maximizeButton->setToolTip(tr("Maximize"));
        m_maximizeButton->setIcon(QIcon(kIconFolder + QStringLiteral("max.png")));
    } else {
        m_maximizeButton->setIcon(QIcon(kIconFolder + QStringLiteral("restore.png")));
        m_maximizeButton->setToolTip(tr("Restore"));
    }
    // Qt does not re-evaluate style sheet rules when a dynamic property changes; unpolishing and
    // polishing again makes rules that select on it apply.
    m_maximizeButton->style()->unpolish(m_maximizeButton);
    m_maximizeButton->style()->polish(m_maximizeButton);
}
