#include "filterclose.h"

#include <framework/mlt.h>

#include <mutex>
#include <vector>

namespace {

using CloseFunction = void (*)(mlt_filter);

// The engine's filters that may close only in part; the loader attaches these.
const char* const kSuspects[] = {"resample"};
const char* const kOwnClose = "_kadrion:ownClose";

// Written once, before the listener that reads it is connected.
std::vector<CloseFunction> s_partialCloses;

// Set by the probe filter's properties as they go, and by its close.
bool s_probeGone = false;
bool s_probeLeftOpen = false;

void markGone(void*)
{
    s_probeGone = true;
}

void closeService(mlt_filter filter)
{
    filter->close = nullptr;
    filter->parent.close = nullptr;
    mlt_service_close(MLT_FILTER_SERVICE(filter));
}

CloseFunction ownClose(mlt_filter filter)
{
    return reinterpret_cast<CloseFunction>(mlt_properties_get_data(MLT_FILTER_PROPERTIES(filter), kOwnClose, nullptr));
}

// Runs the filter's own close, then closes its service, which the own close left open.
void closeWhole(mlt_filter filter)
{
    if (CloseFunction own = ownClose(filter))
        own(filter);
    closeService(filter);
}

// The probe's close: its own, then the service only if that left it open.
void closeProbe(mlt_filter filter)
{
    if (CloseFunction own = ownClose(filter))
        own(filter);
    s_probeLeftOpen = !s_probeGone;
    if (s_probeLeftOpen)
        closeService(filter);
}

// The filter's own close, when it leaves the filter's service open.
CloseFunction partialClose(const char* name)
{
    mlt_profile profile = mlt_profile_init(nullptr);
    mlt_filter filter = mlt_factory_filter(profile, name, nullptr);
    const CloseFunction own = filter ? filter->close : nullptr;
    s_probeGone = false;
    s_probeLeftOpen = false;
    if (own) {
        mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
        mlt_properties_set_data(properties, kOwnClose, reinterpret_cast<void*>(own), 0, nullptr, nullptr);
        mlt_properties_set_data(properties, "_kadrion:probe", filter, 0, markGone, nullptr);
        filter->close = closeProbe;
    }
    mlt_filter_close(filter);
    mlt_profile_close(profile);
    return s_probeLeftOpen ? own : nullptr;
}

void onFilterMade(mlt_properties, void*, mlt_event_data data)
{
    auto made = static_cast<mlt_factory_event_data*>(mlt_event_data_to_object(data));
    // The engine passes where it keeps the new filter, so that a request could fill it.
    auto slot = made ? static_cast<mlt_filter*>(made->service) : nullptr;
    mlt_filter filter = slot ? *slot : nullptr;
    if (!filter)
        return;
    for (CloseFunction partial : s_partialCloses) {
        if (filter->close == partial) {
            mlt_properties_set_data(MLT_FILTER_PROPERTIES(filter), kOwnClose, reinterpret_cast<void*>(partial), 0,
                                    nullptr, nullptr);
            filter->close = closeWhole;
            return;
        }
    }
}

} // namespace

namespace FilterClose {

void repair()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* name : kSuspects) {
            if (CloseFunction partial = partialClose(name))
                s_partialCloses.push_back(partial);
        }
        if (!s_partialCloses.empty())
            mlt_events_listen(mlt_factory_event_object(), nullptr, "filter-create-done", onFilterMade);
    });
}

} // namespace FilterClose
