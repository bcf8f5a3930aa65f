#ifndef CLIPBOARDFILTERS_H
#define CLIPBOARDFILTERS_H

#include <QString>

namespace Mlt {
class Producer;
}

// Filters copied as MLT XML text, possibly by another program: the text passes
// the project checker, and filter properties naming files are kept only when
// they name an existing plain file that the filter reads.
class ClipboardFilters
{
public:
    // The filters clipboard producer the text holds, owned by the caller; null when
    // the text holds none or is refused.
    static Mlt::Producer* fromText(const QString& text);

private:
    static Mlt::Producer* load(const QString& text);
    static void dropUnsafeFileNames(Mlt::Producer& producer);
};

#endif
