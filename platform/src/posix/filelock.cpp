/*
 * filelock.cpp - DosSetFileLocks, DosSetFileSize and DosResetBuffer: what
 * a file written by several processes at once needs, so that one of them
 * can check, write and undo as one step.
 *
 * OS/2's locks belong to the open file, not to the process: two opens in
 * one process exclude each other, and closing another handle of the file
 * keeps the lock.  POSIX record locks (F_SETLK) are the process's and go
 * with any close of the file; open file description locks (F_OFD_SETLK)
 * are the match.  The kernel waits for them only for ever (F_OFD_SETLKW),
 * so a wait with a timeout asks again at short steps until it runs out.
 */
#include "dosfile.h"
#include "host.h"
#include "kittune.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

/* The flock of a FILELOCK: a range of 0 bytes locks nothing on OS/2, and
 * 0 would mean "to the end and beyond" here, so the caller skips it. */
static void RangeOf(const FILELOCK *pfl, short sType, struct flock *plk)
{
    plk->l_type = sType;
    plk->l_whence = SEEK_SET;
    plk->l_start = (off_t)pfl->lOffset;
    plk->l_len = (off_t)pfl->lRange;
    plk->l_pid = 0;                     /* F_OFD_* insist on it */
}

/*
 * DosSetFileLocks - see dosfile.h.
 */
APIRET DosSetFileLocks(HFILE hFile, PFILELOCK pflUnlock, PFILELOCK pflLock, ULONG ulTimeout,
                       ULONG flags)
{
    if ((pflUnlock != nullptr && (pflUnlock->lOffset < 0 || pflUnlock->lRange < 0)) ||
        (pflLock != nullptr && (pflLock->lOffset < 0 || pflLock->lRange < 0)))
        return ERROR_INVALID_PARAMETER;
    struct flock lk;
    if (pflUnlock != nullptr && pflUnlock->lRange > 0) {
        RangeOf(pflUnlock, F_UNLCK, &lk);
        if (fcntl((int)hFile, F_OFD_SETLK, &lk) != 0)
            return HostErrorFromErrno(errno);
    }
    if (pflLock == nullptr || pflLock->lRange == 0)
        return NO_ERROR;
    RangeOf(pflLock, (flags & LOCK_SHARED) ? F_RDLCK : F_WRLCK, &lk);
    if (ulTimeout == SEM_INDEFINITE_WAIT) {
        while (fcntl((int)hFile, F_OFD_SETLKW, &lk) != 0) {
            if (errno != EINTR)
                return HostErrorIn(HOST_ERR_LOCK, errno);
        }
        return NO_ERROR;
    }
    ULONGLONG usEnd = HostMicroseconds() + (ULONGLONG)ulTimeout * 1000u;
    for (;;) {
        if (fcntl((int)hFile, F_OFD_SETLK, &lk) == 0)
            return NO_ERROR;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return HostErrorIn(HOST_ERR_LOCK, errno);
        if (HostMicroseconds() >= usEnd)
            return ERROR_LOCK_VIOLATION;
        struct timespec ts = {0, FILELOCK_STEP_MS * 1000000L};
        nanosleep(&ts, nullptr);
    }
}

/*
 * DosSetFileSize - see dosfile.h.  Cutting needs no room on the disk, so
 * it works on a full one.
 */
APIRET DosSetFileSize(HFILE hFile, ULONG cbSize)
{
    while (ftruncate((int)hFile, (off_t)cbSize) != 0) {
        if (errno != EINTR)
            return HostErrorIn(HOST_ERR_CUT, errno);
    }
    return NO_ERROR;
}

/*
 * DosResetBuffer - see dosfile.h.  A file system with nothing to put on
 * the disk (EINVAL, EROFS) has done it.
 */
APIRET DosResetBuffer(HFILE hFile)
{
    while (fsync((int)hFile) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EINVAL || errno == EROFS)
            return NO_ERROR;
        return HostErrorFromErrno(errno);
    }
    return NO_ERROR;
}
