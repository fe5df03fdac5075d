/*
 * crt_truncate.cpp - CrtTruncatePath: a file cut back to a length it had,
 * so that an append that failed part way leaves the file as it was.
 */
#include "crt.h"
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
    /* Cut through the file's folder opened and checked to lie on the drive,
     * and the file reached from it by its name alone, not followed if it
     * is a link: a link turned in between never makes it cut a file
     * elsewhere. */
    size_t iSlash = path.sHost.rfind('/');
    std::string sDir = iSlash == 0 ? "/" : path.sHost.substr(0, iSlash);
    int fdDir = open(sDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return -1;
    if (path.chDrive != 0 && !HostFolderFdUnder(path.sFloor, fdDir)) {
        close(fdDir);
        errno = ENOENT;
        return -1;
    }
    int fd = openat(fdDir, path.sHost.c_str() + iSlash + 1, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    int iOpenErr = errno;
    close(fdDir);
    if (fd < 0) {
        errno = iOpenErr;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    int iRet;
    while ((iRet = ftruncate(fd, (off_t)cbSize)) != 0 && errno == EINTR) {
    }
    int iErr = errno;
    close(fd);
    errno = iErr;
    return iRet == 0 ? 0 : -1;
}
