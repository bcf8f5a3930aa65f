#ifndef WINDOWREQUESTS_H
#define WINDOWREQUESTS_H

#include <QObject>
#include <QString>
#include <QUuid>

class QWidget;

namespace Mlt {
class Producer;
}

// What jobs and source panels ask of the window, which connects these: the
// media page, the timeline and the source player they act on live there.
class WindowRequests : public QObject
{
    Q_OBJECT
public:
    static WindowRequests& singleton();
    // The parent for a job's own file dialogs and messages.
    static QWidget* dialogParent();

signals:
    // Opens a file (a job's output, a document) in the source player.
    void openRequested(const QString& path);
    // Opens the file and appends it to the media page.
    void openAndAppendRequested(const QString& path);
    void replaceTimelineClipRequested(const QUuid& uuid, Mlt::Producer& producer);
    void replaceMediaRequested(const QString& hash, Mlt::Producer& producer, bool isProxy);
    // Answered in place by the window; stays null without a timeline clip there.
    void timelineClipUuidRequested(int trackIndex, int clipIndex, QUuid& uuid);
    // A new project saved at the path becomes the current project; with a
    // chosen video mode (empty for automatic) that mode is stored and set.
    void newProjectRequested(const QString& path, bool modeChosen, const QString& videoMode);
    // A log, report or document shown in a text viewer.
    void textRequested(const QString& title, const QString& text);
    void statusMessage(const QString& message, int timeoutSeconds);

private:
    WindowRequests() = default;
};

#endif
