#ifndef EDLEXPORTER_H
#define EDLEXPORTER_H

#include <QString>

// Writes an edit decision list by running the installed script on the project's MLT XML:
// the script evaluates to a function of (xml, options) that returns the list as text.
class EdlExporter
{
public:
    enum Result { Written, ScriptUnreadable, ScriptFailed, TargetUnwritable };

    // The script beside the program ("export-edl/export-edl.js" in its QML folder).
    static QString scriptPath();
    // Nothing is written unless the script ran to its end; the text is stored as Latin-1.
    static Result exportTo(const QString& scriptPath, const QString& xml, const QString& target);
};

#endif
