/*
 * Builds a producer from XML, then makes its seekable property agree with the text. A streaming
 * pass over the same XML notes, for each child of the root element, whether it is a producer or
 * chain and what seekable value it carries. The entry of the service the root stands for then
 * decides whether the value is set, cleared or left alone.
 */
#include "producerfromtext.h"

#include <QHash>
#include <QXmlStreamReader>

#include <Mlt.h>

namespace {

struct RootSeekable {
    bool isClip = false; // a producer or a chain, whose XML carries the flag
    bool present = false;
    QByteArray value;
};

// The service the loader returns is the one the root names, or else its last one.
RootSeekable rootSeekable(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QString rootId;
    QString currentId;
    QHash<QString, RootSeekable> services;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (depth == 1) {
            rootId = attributes.value("parent").toString();
            if (rootId.isEmpty())
                rootId = attributes.value("producer").toString();
        } else if (depth == 2) {
            currentId = attributes.value("id").toString();
            services[currentId].isClip = reader.name() == QLatin1String("producer") || reader.name() == QLatin1String("chain");
        } else if (depth == 3 && reader.name() == QLatin1String("property")
                   && attributes.value("name") == QLatin1String("seekable")) {
            RootSeekable& service = services[currentId];
            service.present = true;
            service.value = reader.readElementText().trimmed().toUtf8();
            --depth; // the text's reading took its end
        }
    }
    // An id that no element carried gives a default entry with isClip false, so the caller leaves
    // the property untouched.
    return services.value(rootId.isEmpty() ? currentId : rootId);
}

} // namespace

Mlt::Producer* producerFromText(Mlt::Profile& profile, const QByteArray& xml)
{
    auto producer = new Mlt::Producer(profile, "xml-string", xml.constData());
    // An invalid producer is still returned, never null; the caller owns it and has to test
    // is_valid().
    if (!producer->is_valid())
        return producer;
    if (!qstrcmp(producer->get("xml"), "was here"))
        producer->Mlt::Properties::clear("xml");
    const RootSeekable seekable = rootSeekable(xml);
    if (seekable.isClip) {
        // The loader may return a cut, which has properties of its own, so the flag is changed on
        // the clip behind it.
        Mlt::Producer parent = producer->parent();
        if (seekable.present)
            parent.set("seekable", seekable.value.constData());
        else
            parent.Mlt::Properties::clear("seekable");
    }
    return producer;
}
