#ifndef FOREIGNCLIPXML_H
#define FOREIGNCLIPXML_H

#include <QString>

// Clip XML that another program may have put on the clipboard or into a drag:
// it goes through the project checker like a project file, and whatever in it
// would write a file (consumers, analysis output files) is dropped.
class ForeignClipXml
{
public:
    // The checked document; empty when it is not MLT XML the checker accepts.
    static QString checked(const QString& xml);
};

#endif
