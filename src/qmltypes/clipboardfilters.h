#ifndef CLIPBOARDFILTERS_H
#define CLIPBOARDFILTERS_H

#include <QString>

namespace Mlt {
class Producer;
}

// Filters copied as MLT XML text, possibly by another program: the text passes
// the check of clip XML from outside, and no filter keeps a file to write to from it.
class ClipboardFilters
{
public:
    // The filters clipboard producer the text holds, owned by the caller; null when
    // the text holds none or is refused, and then refusal says why when it was refused.
    static Mlt::Producer* fromText(const QString& text, QString* refusal = nullptr);
    // Whether the text carries the mark of copied filters: a look at the text
    // alone, cheap enough for every change of the clipboard; only a paste loads it.
    static bool marked(const QString& text);

private:
    static Mlt::Producer* load(const QString& text, QString* refusal);
    static void dropWrittenFiles(Mlt::Producer& producer);
};

#endif
