/*
 * crt_stat.cpp - CrtStat: the C runtime's stat on an OS/2 path.
 */
#include "crt.h"
#include "host.h"

#include <errno.h>
#include <string.h>

/* CRTSTAT's member, not the host's macro of the same name. */
#undef st_mtime

/*
 * CrtStat - follows links, as a file name does on OS/2.  st_mode carries
 * CRT_S_IFDIR or CRT_S_IFREG and the permission bits; an entry of any other
 * kind (a device, a FIFO) has neither type bit, since OS/2 programs know no
 * such files.  The resolution's own stat is the answer, so an exact path
 * costs one system call.
 */
int CrtStat(PCSZ pszPath, CRTSTAT *pStat)
{
    if (pStat == nullptr) {
        errno = EINVAL;
        return -1;
    }
    /* The one rule for answering a path's absence before it is resolved
     * (HostRelativeAbsent), asked of every path: the walk's target check
     * asks a relative name for every folder it enters, nearly always one
     * the working directory does not hold, and is then answered without
     * the real path of every mapped root. */
    if (HostRelativeAbsent(pszPath)) {
        errno = ENOENT;
        return -1;
    }
    HostPath path;
    APIRET rc = HostResolvePath(pszPath, &path);
    if (rc != NO_ERROR) {
        errno = HostErrnoFromError(rc);
        return -1;
    }
    if (!path.fStat) {
        errno = path.iStatErrno != 0 ? path.iStatErrno : ENOENT;
        return -1;
    }
    memset(pStat, 0, sizeof *pStat);
    ULONG ulType = 0;
    if (S_ISDIR(path.st.st_mode))
        ulType = CRT_S_IFDIR;
    else if (S_ISREG(path.st.st_mode))
        ulType = CRT_S_IFREG;
    pStat->st_mode = ulType | (ULONG)(path.st.st_mode & 07777);
    pStat->st_size = (LONGLONG)path.st.st_size;
    pStat->st_mtime = (LONGLONG)path.st.st_mtim.tv_sec;
    pStat->st_dev = (ULONGLONG)path.st.st_dev;
    pStat->st_ino = (ULONGLONG)path.st.st_ino;
    return 0;
}
