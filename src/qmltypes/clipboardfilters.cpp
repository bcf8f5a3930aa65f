#include "qmltypes/clipboardfilters.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QScopedPointer>
#include <Mlt.h>

#include "logger.h"
#include "mltxmlchecker.h"
#include "util.h"

namespace {

// Properties a filter writes to: never taken from outside text.
const char* const kWrittenFiles[] = {"filename"};
// Properties a filter reads from.
const char* const kReadFiles[] = {"av.file", "av.filename", "resource"};

bool isPlainReadableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isReadable() && !Util::isPipeOrDevice(path);
}

} // namespace

Mlt::Producer* ClipboardFilters::fromText(const QString& text)
{
    if (!text.contains(QLatin1String("<mlt ")))
        return nullptr;
    QScopedPointer<Mlt::Producer> producer(load(text));
    if (!producer || !producer->is_valid() || producer->filter_count() < 1
        || !producer->get_int("kadrion:filtersClipboard"))
        return nullptr;
    dropUnsafeFileNames(*producer);
    return producer.take();
}

Mlt::Producer* ClipboardFilters::load(const QString& text)
{
    QTemporaryFile file;
    if (!file.open() || file.write(text.toUtf8()) < 0 || !file.flush()) {
        LOG_WARNING() << "cannot keep the clipboard text for checking" << file.errorString();
        return nullptr;
    }
    MltXmlChecker checker;
    if (checker.check(file.fileName()) != QXmlStreamReader::NoError) {
        LOG_WARNING() << "the filters on the clipboard are refused:" << checker.errorString();
        return nullptr;
    }
    const QString checked = checker.loadFromCopy() ? checker.temporaryCopy().fileName() : file.fileName();
    // Copies keep their own profile: a clip of another project takes them as they are.
    static auto profile = new Mlt::Profile("atsc_1080p_25");
    return new Mlt::Producer(*profile, "xml", checked.toUtf8().constData());
}

void ClipboardFilters::dropUnsafeFileNames(Mlt::Producer& producer)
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
        for (const char* name : kReadFiles) {
            if (filter->property_exists(name) && !isPlainReadableFile(QString::fromUtf8(filter->get(name)))) {
                LOG_WARNING() << "not pasting" << name << "of" << filter->get("mlt_service") << filter->get(name);
                filter->Mlt::Properties::clear(name);
            }
        }
    }
}
