/*
 * crt_truncate.cpp - CrtTruncatePath: a file cut back to a length it had,
 * so that an append that failed part way leaves the file as it was.
 */
#include "crt.h"
#include "host.h"

#include <errno.h>
#include <unistd.h>

/*
 * CrtTruncatePath - see crt.h.  The path is resolved as every OS/2 path is;
 * a file reached only through a link that leaves the drive is missing.
 * Cutting never needs room on the disk, so it works on a full one.
 */
int CrtTruncatePath(PCSZ pszPath, LONGLONG cbSize)
{
    HostPath path;
    APIRET rc = HostResolvePath(pszPath, &path);
    if (rc != NO_ERROR) {
        errno = HostErrnoFromError(rc);
        return -1;
    }
    if (path.fOutside || !path.fStat) {
        errno = ENOENT;
        return -1;
    }
    if (cbSize < 0) {
        errno = EINVAL;
        return -1;
    }
    while (truncate(path.sHost.c_str(), (off_t)cbSize) != 0) {
        if (errno != EINTR)
            return -1;
    }
    return 0;
}
