#ifndef ANALYSISFILES_H
#define ANALYSISFILES_H

#include <QString>

namespace Mlt {
class Filter;
}

// Where analysis filters and passes write their not-yet-read results: a
// folder of the program's own, never the process's working folder (the
// engine's default for a stabilise filter without a path) and never a name
// another process could take first.
class AnalysisFiles
{
public:
    // The property that names the file a filter of that service writes its
    // analysis to; empty for services that write none.
    static QString outputProperty(const QString& service);
    // The program's own folder for analysis files, made when missing; empty
    // when it cannot be made.
    static QString folder();
    // A new, unused path in that folder with the suffix (".trf", ".mlt").
    static QString newPath(const QString& suffix);
    // Gives a filter that has no results yet an output path of the program's
    // own when its own would land in the working folder; true when it did.
    static bool assignOutput(Mlt::Filter& filter);
    // Whether a filter's output value would be written relative to the
    // process's working folder (empty, the engine's default, or relative).
    static bool landsInWorkingFolder(const QString& value);
};

#endif // ANALYSISFILES_H
