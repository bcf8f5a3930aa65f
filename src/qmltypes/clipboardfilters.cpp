#include "qmltypes/clipboardfilters.h"

#include <QTemporaryFile>
#include <QScopedPointer>
#include <Mlt.h>

#include "logger.h"
#include "mltxmlchecker.h"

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
    if (!text.contains(QLatin1String("<mlt ")))
        return nullptr;
    QScopedPointer<Mlt::Producer> producer(load(text, refusal));
    if (!producer || !producer->is_valid() || userFilterCount(*producer) < 1
        || !producer->get_int("kadrion:filtersClipboard"))
        return nullptr;
    dropWrittenFiles(*producer);
    return producer.take();
}

Mlt::Producer* ClipboardFilters::load(const QString& text, QString* refusal)
{
    QTemporaryFile file;
    if (!file.open() || file.write(text.toUtf8()) < 0 || !file.flush()) {
        LOG_WARNING() << "cannot keep the clipboard text for checking" << file.errorString();
        return nullptr;
    }
    MltXmlChecker checker;
    if (checker.check(file.fileName()) != QXmlStreamReader::NoError) {
        LOG_WARNING() << "the filters on the clipboard are refused:" << checker.errorString();
        if (refusal)
            *refusal = checker.errorString();
        return nullptr;
    }
    const QString checked = checker.loadFromCopy() ? checker.temporaryCopy().fileName() : file.fileName();
    // Copies keep their own profile: a clip of another project takes them as they are.
    static auto profile = new Mlt::Profile("atsc_1080p_25");
    return new Mlt::Producer(*profile, "xml", checked.toUtf8().constData());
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
