#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyle>

#include "logger.h"

// The application theme.

using namespace MainWindowShared;

static QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2d, 0x33);
    const QColor base(0x1f, 0x21, 0x26);
    const QColor text(0xe6, 0xe6, 0xe8);
    const QColor disabled(0x7a, 0x7c, 0x82);
    const QColor highlight(0x52, 0x4f, 0xf5);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window.lighter(110));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window.lighter(115));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, highlight.lighter(140));
    palette.setColor(QPalette::PlaceholderText, disabled);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

void MainWindow::changeTheme(const QString& theme)
{
    LOG_DEBUG() << "begin";
    if (theme == QLatin1String("dark")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(darkPalette());
    } else if (theme == QLatin1String("light")) {
        QStyle* style = QApplication::setStyle(QStringLiteral("Fusion"));
        if (style)
            QApplication::setPalette(style->standardPalette());
        QIcon::setThemeName(QStringLiteral("light"));
    } else {
        QApplication::setStyle(qApp->property("system-style").toString());
        QIcon::setThemeName(QStringLiteral("oxygen"));
    }
    LOG_DEBUG() << "end";
}
