#ifndef PROFILESNAPSHOT_H
#define PROFILESNAPSHOT_H

#include <Mlt.h>

// A profile's values at one moment, to put back after the engine rewrote them
// for a document that is then not used.
class ProfileSnapshot
{
public:
    explicit ProfileSnapshot(Mlt::Profile& profile);
    ~ProfileSnapshot();
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

    void restore();

private:
    Mlt::Profile& m_profile;
    mlt_profile m_saved;
};

#endif // PROFILESNAPSHOT_H
