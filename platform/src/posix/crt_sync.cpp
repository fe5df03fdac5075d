/*
 * crt_sync.cpp - CrtSyncPath: what a program wrote, on the disk before it
 * goes on.
 *
 * The sync goes through a descriptor of its own, opened by path, because the
 * streams the layer hands out are cookie streams whose descriptor stays
 * inside them.  fsync acts on the file, not on the descriptor, so it covers
 * what any stream of that file has flushed; for a directory it covers the
 * entries created, renamed or removed in it.
 */
#include "crt.h"
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

/*
 * CrtSyncPath - see crt.h.  The path is resolved as every OS/2 path is.
 * A file system that cannot sync a directory (EINVAL) has nothing to put on
 * the disk for it, so that counts as success.  Only a file or a folder is
 * synced: a link at the name, a pipe or a device is an error.
 */
int CrtSyncPath(PCSZ pszPath)
{
    HostPath path;
    APIRET rc = HostResolvePath(pszPath, &path);
    if (rc != NO_ERROR) {
        errno = HostErrnoFromError(rc);
        return -1;
    }
    if (path.fOutside) {
        errno = ENOENT;
        return -1;
    }
    /* Through the door, like every write: a pipe or device put at the name
     * is refused rather than waited on or opened. */
    int fd = HostDoorOpen(path, O_RDONLY, HOST_DOOR_FOLDER_OK, nullptr);
    if (fd < 0)
        return -1;
    int iRet = 0;
    while (fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EINVAL && errno != EROFS)
            iRet = -1;
        break;
    }
    int iErr = errno;
    close(fd);
    if (iRet != 0)
        errno = iErr;
    return iRet;
}
