#ifndef EDITSTRESS_H
#define EDITSTRESS_H

#include <QDir>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

class MultitrackModel;
class TimelineDock;

// Plays a timeline of several tracks, transitions and keyframed filters in the
// window's player at its frame rate while a seeded driver edits it as a user
// does: through the timeline dock, the filter page and the media page, with
// undos, redos and selections in between. The window must be shown.
class EditStress
{
public:
    explicit EditStress(const QString& folder);

    // Makes the media and the timeline and starts playing; false on failure.
    bool start();
    // Runs edits for the given time, and on until at least the given number of
    // steps are done; the steps done are in steps().
    void run(quint32 seed, qint64 milliseconds, int minimumSteps = 0);
    // Frames the player showed since start().
    int framesShown() const { return m_frames; }
    const QStringList& steps() const { return m_steps; }
    // The last steps, for a failure message.
    QString lastSteps(int count = 20) const;

private:
    void buildTimeline();
    void editTimeline();
    void editFilters();
    void editBin();
    int pick(int bound) { return bound > 0 ? int(m_random.bounded(bound)) : 0; }
    QString clipXml();
    int trackCount() const;
    int clipCount(int track) const;
    void select(int track, int clip);

    QDir m_folder;
    QStringList m_media;
    QRandomGenerator m_random;
    QStringList m_steps;
    int m_frames = 0;
};

#endif
