/*
 * crt_rename.cpp - CrtRename: a finished file takes the place of another in
 * one step.
 *
 * rename(2) replaces the target atomically: a reader, or a crash, sees the
 * old file or the new one whole, never a file half-way between.  That is why
 * the kit writes a file it must not leave cut short under a name of its own
 * and renames it only once it is complete.
 */
#include "crt.h"
#include "host.h"

#include <errno.h>

/*
 * CrtRename - see crt.h.  Both paths are resolved as every OS/2 path is, so
 * a target spelled in another case replaces the file of that name.  The
 * two must lie on one drive: a move between drives would be a copy, and a
 * copy cannot replace in one step.  Each name is reached from its folder
 * checked on the drive, and only a file is moved, never onto a folder.
 */
int CrtRename(PCSZ pszOld, PCSZ pszNew)
{
    HostPath pathOld;
    HostPath pathNew;
    APIRET rc = HostResolvePath(pszOld, &pathOld);
    if (rc == NO_ERROR)
        rc = HostResolvePath(pszNew, &pathNew);
    if (rc != NO_ERROR) {
        errno = HostErrnoFromError(rc);
        return -1;
    }
    if (pathOld.chDrive != pathNew.chDrive) {
        errno = EXDEV;
        return -1;
    }
    return HostDoorRename(pathOld, pathNew, true) == 0 ? 0 : -1;
}
