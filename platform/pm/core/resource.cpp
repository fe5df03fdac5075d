/*
 * resource.cpp - finds a resource in the program's own directory.
 *
 * The program's resource description defines resModule; a program without
 * resources defines nothing, and the weak reference below is then null.
 */
#include "pmcore.h"

extern "C" const RESDIRECTORY resModule __attribute__((weak));

const void *PmQueryResource(HMODULE hmod, USHORT usType, USHORT usId)
{
    const RESDIRECTORY *dir = &resModule;
    if (hmod != NULLHANDLE || !dir || !dir->aEntries)
        return nullptr;
    for (USHORT i = 0; i < dir->cEntries; i++) {
        const RESENTRY &e = dir->aEntries[i];
        if (e.usType == usType && e.usId == usId)
            return e.pData;
    }
    return nullptr;
}
