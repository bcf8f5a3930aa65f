/*
 * Cuts or sets aside the "mix_in" and "mix_out" pointers of playlist entries. Both paths treat the
 * entry's own properties first, then those of its parent when that is a separate object marked
 * "mlt_mix". Held must see hold() before the entries come off and restore() once they are back.
 */
#include "mixlinks.h"

namespace {

void clear(mlt_properties properties, const char* name)
{
    mlt_properties_set_data(properties, name, nullptr, 0, nullptr, nullptr);
}

// Drops the link named on one side and the one pointing back from the other.
void cut(mlt_properties side, const char* name, const char* back)
{
    auto partner = static_cast<mlt_properties>(mlt_properties_get_data(side, name, nullptr));
    if (!partner)
        return;
    // The partner may by now be linked to another entry, so its back link is cleared only if it
    // still points here.
    if (mlt_properties_get_data(partner, back, nullptr) == side)
        clear(partner, back);
    clear(side, name);
}

} // namespace

void MixLinks::unlink(Mlt::Producer& entry)
{
    if (!entry.is_valid())
        return;
    mlt_properties own = entry.get_properties();
    cut(own, "mix_in", "mix_out");
    cut(own, "mix_out", "mix_in");
    // A transition entry is a cut of the tractor that holds the links.
    Mlt::Producer parent = entry.parent();
    mlt_properties mix = parent.get_properties();
    if (parent.is_valid() && mix != own && mlt_properties_get_data(mix, "mlt_mix", nullptr)) {
        cut(mix, "mix_in", "mix_out");
        cut(mix, "mix_out", "mix_in");
    }
}

void MixLinks::Held::hold(Mlt::Producer& entry)
{
    if (!entry.is_valid())
        return;
    mlt_properties own = entry.get_properties();
    hold(own);
    Mlt::Producer parent = entry.parent();
    mlt_properties mix = parent.get_properties();
    if (parent.is_valid() && mix != own && mlt_properties_get_data(mix, "mlt_mix", nullptr))
        hold(mix);
}

void MixLinks::Held::hold(mlt_properties side)
{
    for (const char* name : {"mix_in", "mix_out"}) {
        if (void* partner = mlt_properties_get_data(side, name, nullptr)) {
            // Raw pointers are kept without a reference, so both ends must outlive the wait for
            // restore().
            m_links.push_back({side, name, partner});
            clear(side, name);
        }
    }
}

void MixLinks::Held::restore()
{
    // The null destructor leaves ownership of the partner where it was.
    for (const Link& link : m_links)
        mlt_properties_set_data(link.side, link.name, link.partner, 0, nullptr, nullptr);
    m_links.clear();
}
