/*
 * crt_truncate.cpp - CrtTruncatePath: a file cut back to a length it had,
 * so that an append that failed part way leaves the file as it was.
 */
#include "crt.h"
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

/*
 * CrtTruncatePath - see crt.h.  The path is resolved as every OS/2 path is;
 * a file reached only through a link that leaves the drive is missing, and
 * only a regular file that lies on the drive, checked on the open
 * descriptor, is cut.  Cutting never needs room on the disk, so it works on
 * a full one.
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
    /* Through the door: the file reached from its checked folder by its
     * name alone, so a link turned in between never makes it cut a file
     * elsewhere, and a file of another name (a hard link) is not cut. */
    int fd = HostDoorOpen(path, O_WRONLY, 0, nullptr);
    if (fd < 0)
        return -1;
    int iRet;
    while ((iRet = ftruncate(fd, (off_t)cbSize)) != 0 && errno == EINTR) {
    }
    int iErr = errno;
    close(fd);
    errno = iErr;
    return iRet == 0 ? 0 : -1;
}
