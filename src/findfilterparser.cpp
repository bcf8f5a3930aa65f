/*
 * Compares each visited filter's tag with the uuid's text form, braces included; untagged filters
 * are passed over.
 */
#include "findfilterparser.h"

FindFilterParser::FindFilterParser(QUuid uuid)
    : m_uuid(uuid)
{
}

int FindFilterParser::on_start_filter(Mlt::Filter* filter)
{
    const char* tag = filter->get("kadrion:hash");
    if (tag && m_uuid.toByteArray() == QByteArray(tag))
        m_filters << Mlt::Filter(*filter);
    return 0;
}
