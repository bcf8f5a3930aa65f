#ifndef QMLAPPLICATION_H
#define QMLAPPLICATION_H

#include <QColor>
#include <QDir>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

namespace Mlt {
class Producer;
}

// The process-wide object that QML views see as "application".
class QmlApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Qt::WindowModality dialogModality READ dialogModality CONSTANT)
    Q_PROPERTY(QPoint mousePos READ mousePos)
    Q_PROPERTY(QColor toolTipBaseColor READ toolTipBaseColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor toolTipTextColor READ toolTipTextColor NOTIFY paletteChanged)
    Q_PROPERTY(QString OS READ OS CONSTANT)
    Q_PROPERTY(QRect mainWinRect READ mainWinRect)
    Q_PROPERTY(bool hasFiltersOnClipboard READ hasFiltersOnClipboard NOTIFY filtersClipboardChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio CONSTANT)
    Q_PROPERTY(int maxTextureSize READ maxTextureSize CONSTANT)

public:
    static QmlApplication& singleton();
    static Qt::WindowModality dialogModality();
    // The "share" folder beside the executable (the executable's folder without one).
    static QDir dataDir();

    static QPoint mousePos();
    static QColor toolTipBaseColor();
    static QColor toolTipTextColor();
    static QString OS();
    static QRect mainWinRect();
    static bool hasFiltersOnClipboard();
    static double devicePixelRatio();
    static int maxTextureSize();

    Q_INVOKABLE void copyFilters();
    Q_INVOKABLE void pasteFilters();
    Q_INVOKABLE static QString timecode(int frames);
    // "HH:MM:SS:FF" at the whole frame rate nearest fps.
    Q_INVOKABLE static QString clockTimecode(int frames, double fps);
    Q_INVOKABLE static int audioChannels();
    // The first free numbered name of the file in the project folder, or an
    // empty string when there is no project folder.
    Q_INVOKABLE static QString getNextProjectFile(const QString& fileName);
    Q_INVOKABLE static bool isProjectFolder();
    Q_INVOKABLE static void showStatusMessage(const QString& message, int timeoutSeconds = 5);
    Q_INVOKABLE static bool confirmOutputFilter();

signals:
    // The application palette changed; QML views read their colours again.
    void paletteChanged();
    void filtersCopied();
    void filtersPasted(Mlt::Producer* producer);
    // Filters were copied here, or the system clipboard changed (another program may have).
    void filtersClipboardChanged();

private:
    QmlApplication();
    void readSystemClipboard();

    bool m_systemClipboardHasFilters = false;
};

#endif
