/*
 * dir.cpp - DosCreateDir and DosCopy: the two calls that change the tree,
 * both through the door (door.cpp).
 *
 * DosCopy never leaves a half-written target: the data goes to a temporary
 * file in the target's own folder (same file system, so the rename cannot
 * turn into a copy), is flushed to disk, and then takes the target's name in
 * one rename.  A reader sees the old file or the new one, never a mixture,
 * and a crash leaves at most a stray temporary file.
 */
#include "host.h"
#include "kitext.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <vector>


/* DosCreateDir and KitCreateDirPrivate: one level, from the parent's
 * checked folder (the door).  The parent must exist (else
 * ERROR_PATH_NOT_FOUND); an entry of that name, in any case, gives
 * ERROR_ACCESS_DENIED. */
static APIRET CreateDir(PCSZ pszDirName, ULONG flDoor)
{
    HostPath path;
    APIRET rc = HostResolvePath(pszDirName, &path);
    if (rc != NO_ERROR)
        return rc;
    if (path.fStat || path.fDriveRoot)
        return ERROR_ACCESS_DENIED;
    if (path.fParentMissing || path.fOutside)
        return ERROR_PATH_NOT_FOUND;
    if (HostDoorMkdir(path, flDoor) == 0)
        return NO_ERROR;
    return HostErrorIn(HOST_ERR_FOLDER, errno);
}

/*
 * DosCreateDir - see doscalls.h.  The mode is 0777 less the umask, which
 * mkdir applies.  Extended attributes are not supported; the kit passes
 * none.
 */
APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2)
{
    (void)peaop2;
    return CreateDir(pszDirName, 0);
}

/*
 * KitCreateDirPrivate - see kitext.h: the same, exactly 0700.
 */
APIRET KitCreateDirPrivate(PCSZ pszDirName)
{
    return CreateDir(pszDirName, HOST_DOOR_PRIVATE);
}

/* Writes all of cb bytes; false with errno set when the host would not. */
static bool WriteAll(int fd, const char *pb, size_t cb)
{
    while (cb > 0) {
        ssize_t cbDone = write(fd, pb, cb);
        if (cbDone < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pb += cbDone;
        cb -= (size_t)cbDone;
    }
    return true;
}

/* Copies the rest of fdFrom to fdTo; false with errno set on failure. */
static bool CopyData(int fdFrom, int fdTo)
{
    std::vector<char> buf(COPY_CHUNK);
    for (;;) {
        ssize_t cb = read(fdFrom, buf.data(), buf.size());
        if (cb < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (cb == 0)
            return true;
        if (!WriteAll(fdTo, buf.data(), (size_t)cb))
            return false;
    }
}

/*
 * CreateTemp - a new file beside the target in its checked folder fdDir,
 * hidden by its dot name, with the source's permission bits less the umask.
 */
static int CreateTemp(int fdDir, mode_t mode, std::string *psTemp)
{
    static std::atomic<unsigned> s_uCounter{0};
    for (int iTry = 0; iTry < 100; iTry++) {
        char szName[64];
        snprintf(szName, sizeof szName, ".karvex-copy-%ld-%u-%ld", (long)getpid(),
                 s_uCounter.fetch_add(1), (long)(time(nullptr) & 0xFFFF));
        *psTemp = szName;
        int fd = HostDoorOpenAt(fdDir, szName, O_WRONLY | O_CREAT | O_EXCL, 0, nullptr);
        if (fd < 0 && errno == EEXIST)
            continue;
        /* Created with 0666 less the umask: narrowed to the source's bits. */
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0)
            fchmod(fd, st.st_mode & mode & 0777);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

/* Appends the source to an existing target (DCPY_APPEND): in place, as OS/2
 * does; there is no old state to keep. */
static APIRET AppendTo(int fdSource, int fdDir, const char *pszTarget)
{
    int fdTarget = HostDoorOpenAt(fdDir, pszTarget, O_WRONLY | O_APPEND, 0, nullptr);
    if (fdTarget < 0)
        return HostErrorFromErrno(errno);
    bool fOk = CopyData(fdSource, fdTarget);
    int iErr = errno;
    if (close(fdTarget) != 0 && fOk) {
        fOk = false;
        iErr = errno;
    }
    return fOk ? NO_ERROR : HostErrorFromErrno(iErr);
}

/*
 * ReplaceWith - the data of fdSource becomes the file pszTarget of the
 * checked folder fdDir, as a whole: temporary file, fsync, rename.  The
 * last-write time is the source's, as OS/2 copies keep it.  Without
 * fReplace an existing target is left alone.
 */
static APIRET ReplaceWith(int fdSource, const struct stat *pstSource, int fdDir,
                          const char *pszTarget, bool fReplace)
{
    std::string sTemp;
    int fdTemp = CreateTemp(fdDir, pstSource->st_mode & 0777, &sTemp);
    if (fdTemp < 0)
        return HostErrorIn(HOST_ERR_FOLDER, errno);

    bool fOk = CopyData(fdSource, fdTemp);
    if (fOk) {
        struct timespec aTimes[2] = {pstSource->st_atim, pstSource->st_mtim};
        futimens(fdTemp, aTimes);
        fOk = fsync(fdTemp) == 0;
    }
    int iErr = errno;
    if (close(fdTemp) != 0 && fOk) {
        fOk = false;
        iErr = errno;
    }
    if (fOk) {
        fOk = HostDoorRenameAt(fdDir, sTemp.c_str(), fdDir, pszTarget, fReplace) == 0;
        iErr = errno;
    }
    if (!fOk) {
        unlinkat(fdDir, sTemp.c_str(), 0);
        return HostErrorFromErrno(iErr);
    }
    return NO_ERROR;
}

/*
 * HostCopyFile - DosCopy from a source already resolved (see host.h).  The
 * source must be a file: a missing one gives ERROR_FILE_NOT_FOUND
 * (ERROR_PATH_NOT_FOUND when its folder is missing), a folder, pipe or
 * device ERROR_ACCESS_DENIED.  It is read through the one checked open of
 * a file to be read, and only when that is the file resolved: a link
 * turned in between to a file elsewhere is never copied.  The target is
 * written through the door (its folder checked on the drive, no link at
 * its name followed).  An existing target is replaced only with
 * DCPY_EXISTING, appended to with DCPY_APPEND, and otherwise refused with
 * ERROR_ACCESS_DENIED; a folder is never replaced.
 */
APIRET HostCopyFile(const HostPath &src, PCSZ pszTarget, ULONG ulOption)
{
    HostPath dst;
    APIRET rc = HostResolvePath(pszTarget, &dst);
    if (rc != NO_ERROR)
        return rc;
    if (src.fOutside)
        return src.fParentMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    if (!src.fStat)
        return HostMissingError(src);
    if (S_ISDIR(src.st.st_mode) || !S_ISREG(src.st.st_mode))
        return ERROR_ACCESS_DENIED;
    if (dst.fParentMissing || dst.fOutside)
        return ERROR_PATH_NOT_FOUND;
    if (dst.fStat && S_ISDIR(dst.st.st_mode))
        return ERROR_ACCESS_DENIED;
    bool fExists = dst.fStat;
    if (fExists && (ulOption & (DCPY_EXISTING | DCPY_APPEND)) == 0)
        return ERROR_ACCESS_DENIED;

    struct stat stSource;
    /* Held beneath its floor also off every drive: the report's logo is
     * copied from the working directory, which then lies on no drive, and
     * a link there must not make any file the run may read a part of it. */
    int fdSource = HostOpenRead(src.sFloor, true, src.sHost.c_str(), &stSource);
    if (fdSource < 0)
        return HostErrorIn(HOST_ERR_COPY_SOURCE, errno);
    if (!HostSameFile(stSource, src.st)) {
        close(fdSource);
        return ERROR_FILE_NOT_FOUND;    /* replaced since it was resolved */
    }
    const char *pszName;
    int fdDir = HostDoorFolder(dst, &pszName);
    if (fdDir < 0) {
        rc = HostErrorIn(HOST_ERR_FOLDER, errno);
    } else {
        if (fExists && (ulOption & DCPY_APPEND) != 0)
            rc = AppendTo(fdSource, fdDir, pszName);
        else
            rc = ReplaceWith(fdSource, &stSource, fdDir, pszName, fExists);
        close(fdDir);
    }
    close(fdSource);
    return rc;
}

/* DosCopy - copies one file's data (see doscalls.h and HostCopyFile). */
APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOption)
{
    HostPath src;
    APIRET rc = HostResolvePath(pszSource, &src);
    if (rc != NO_ERROR)
        return rc;
    return HostCopyFile(src, pszTarget, ulOption);
}
