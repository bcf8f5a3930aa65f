#include "qmltypes/clipboardfilters.h"

#include <QScopedPointer>
#include <Mlt.h>

#include "foreignclipxml.h"
#include "logger.h"

namespace {

// Files a filter writes to (an analysis writes its results there): never taken
// from outside text. The files filters read from are vetted by the checker.
const char* const kWrittenFiles[] = {"filename"};

int userFilterCount(Mlt::Producer& producer)
{
    int count = 0;
    for (int i = 0; i < producer.filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(producer.filter(i));
        if (filter && filter->is_valid() && !filter->get_int("_loader"))
            ++count;
    }
    return count;
}

} // namespace

Mlt::Producer* ClipboardFilters::fromText(const QString& text, QString* refusal)
{
    // Without the mark the text cannot be filters: a long clip copied there is
    // not loaded on the window's thread at each change of the clipboard.
    if (!marked(text))
        return nullptr;
    QScopedPointer<Mlt::Producer> producer(load(text, refusal));
    if (!producer || !producer->is_valid() || userFilterCount(*producer) < 1
        || !producer->get_int("kadrion:filtersClipboard"))
        return nullptr;
    dropWrittenFiles(*producer);
    return producer.take();
}

bool ClipboardFilters::marked(const QString& text)
{
    return text.contains(QLatin1String("<mlt ")) && text.contains(QLatin1String("kadrion:filtersClipboard"))
        && text.contains(QLatin1String("<filter"));
}

Mlt::Producer* ClipboardFilters::load(const QString& text, QString* refusal)
{
    // Any program may have put it there: it passes the same check as a pasted clip.
    QString why;
    const QString checked = ForeignClipXml::checked(text, &why);
    if (checked.isEmpty()) {
        LOG_WARNING() << "the filters on the clipboard are refused:" << why;
        if (refusal)
            *refusal = why;
        return nullptr;
    }
    // Copies keep their own profile: a clip of another project takes them as they are.
    static auto profile = new Mlt::Profile("atsc_1080p_25");
    return new Mlt::Producer(*profile, "xml-string", checked.toUtf8().constData());
}

void ClipboardFilters::dropWrittenFiles(Mlt::Producer& producer)
{
    for (int i = 0; i < producer.filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(producer.filter(i));
        if (!filter || !filter->is_valid())
            continue;
        for (const char* name : kWrittenFiles) {
            if (filter->property_exists(name)) {
                LOG_WARNING() << "not pasting" << name << "of" << filter->get("mlt_service") << filter->get(name);
                filter->Mlt::Properties::clear(name);
            }
        }
    }
}
