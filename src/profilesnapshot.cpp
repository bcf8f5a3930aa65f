/*
 * Clones a profile at construction and can copy the clone back into it.
 */
#include "profilesnapshot.h"

#include <cstdlib>
#include <cstring>

ProfileSnapshot::ProfileSnapshot(Mlt::Profile& profile)
    : m_profile(profile)
    , m_saved(mlt_profile_clone(profile.get_profile()))
{
}

ProfileSnapshot::~ProfileSnapshot()
{
    mlt_profile_close(m_saved);
}

void ProfileSnapshot::restore()
{
    mlt_profile target = m_profile.get_profile();
    if (!target || !m_saved)
        return;
    free(target->description);
    *target = *m_saved;
    // The struct copy shared the clone's string, which the destructor frees; the target needs its
    // own.
    target->description = m_saved->description ? strdup(m_saved->description) : nullptr;
}
