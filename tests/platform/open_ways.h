/*
 * open_ways.h - the ways the host layer can open a file, each forced on in
 * turn (HostForceWithout), so that a table of cases runs through every
 * fallback as well as through the way this host takes by itself.
 */
#ifndef KARVEX_TESTS_OPEN_WAYS_H
#define KARVEX_TESTS_OPEN_WAYS_H

#include "host.h"

namespace karvex_test {

struct OpenWay {
    const char *pszWhy;
    ULONG flWithout;                    /* HOST_WITHOUT_... forced on */
};

inline constexpr OpenWay kOpenWays[] = {
    {"openat2 and /proc", 0},
    {"without openat2", HOST_WITHOUT_OPENAT2},
    {"without /proc", HOST_WITHOUT_PROC},
    {"without openat2 and /proc", HOST_WITHOUT_OPENAT2 | HOST_WITHOUT_PROC},
};

/* Forces a way for its lifetime, and puts back the one before. */
class ForcedWay {
public:
    explicit ForcedWay(const OpenWay &way) : m_flBefore(HostWithout())
    {
        HostForceWithout(way.flWithout);
    }
    ~ForcedWay() { HostForceWithout(m_flBefore); }
    ForcedWay(const ForcedWay &) = delete;
    ForcedWay &operator=(const ForcedWay &) = delete;

private:
    ULONG m_flBefore;
};

}  // namespace karvex_test

#endif
