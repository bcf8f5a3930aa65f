#ifndef TIMELINESELECTION_H
#define TIMELINESELECTION_H

#include <QList>
#include <QPoint>

class MultitrackModel;

// What the timeline commands need of the view that holds the timeline's
// selection (the timeline dock): its model, and its selection held back,
// replaced or announced again around an undo step.
class TimelineSelection
{
public:
    virtual ~TimelineSelection() = default;
    virtual MultitrackModel* model() = 0;
    virtual void blockSelection(bool block) = 0;
    // x = clip index, y = track row; a track index of -1 keeps the current track.
    virtual void setSelection(QList<QPoint> clips, int trackIndex = -1, bool isMultitrack = false) = 0;
    virtual void emitSelectedFromSelection() = 0;
};

#endif
