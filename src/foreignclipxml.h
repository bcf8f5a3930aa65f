#ifndef FOREIGNCLIPXML_H
#define FOREIGNCLIPXML_H

#include <QString>

// Clip XML that another program may have put on the clipboard or into a drag:
// it goes through the project checker like a project file, and whatever in it
// would write a file (consumers, the output, log and stats files of services)
// is dropped. A service the program itself does not make (see ClipServices), a
// parameter its producer, chain, filter, link or transition does not know, a name
// a tractor, playlist or their entries, tracks and blanks do not carry (see ServiceParameters),
// a parameter giving a command to run, a service the engine does not have, a resource that is not a
// file (a pipe, a network stream, a filter graph) and an included document that
// would write or cannot be checked refuse the whole clip, as does a document
// embedded in it ("xml-string"): the engine would not load it from the checked clip.
class ForeignClipXml
{
public:
    // The checked document; empty when it is refused, and then refusal says why.
    static QString checked(const QString& xml, QString* refusal = nullptr);
};

#endif
