#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyle>

#include "logger.h"
#include "qmltypes/quickcontrolspalette.h"

// The application theme.

using namespace MainWindowShared;

namespace {

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(16, 16, 26);
    const QColor text(184, 187, 213);
    const QColor base(23, 24, 38);
    const QColor highlight(90, 96, 153);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, base);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, highlight);
    // White, as on the highlight elsewhere: the window's text does not read on it.
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::BrightText, QColor(119, 133, 255));
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Link, highlight.lighter(150));
    palette.setColor(QPalette::LinkVisited, highlight);
    palette.setColor(QPalette::Disabled, QPalette::Text, text);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::darkGray);
    return palette;
}

// The style's own, with a highlight deep enough for its white text to read on it.
QPalette lightPalette(QPalette palette)
{
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Highlight).darker(125));
    return palette;
}

} // namespace

void MainWindow::changeTheme(const QString& theme)
{
    if (theme == QLatin1String("dark")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(darkPalette());
        QIcon::setThemeName(QStringLiteral("dark"));
    } else if (theme == QLatin1String("light")) {
        QStyle* style = QApplication::setStyle(QStringLiteral("Fusion"));
        if (style)
            QApplication::setPalette(lightPalette(style->standardPalette()));
        QIcon::setThemeName(QStringLiteral("light"));
    } else {
        QApplication::setStyle(qApp->property("system-style").toString());
        QIcon::setThemeName(QStringLiteral("oxygen"));
    }
    // Queued: start-up calls this before the window exists, and the window is
    // built in its own order once the event loop runs.
    if (theme == QLatin1String("dark") || theme == QLatin1String("light")) {
        QMetaObject::invokeMethod(
            qApp, [] { MainWindow::singleton().on_actionShowTextUnderIcons_toggled(settings().textUnderIcons()); },
            Qt::QueuedConnection);
    }
    QuickControlsPalette::follow(QApplication::palette());
    emit QmlApplication::singleton().paletteChanged();
}
