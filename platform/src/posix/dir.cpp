/*
 * dir.cpp - DosCreateDir and DosCopy: the two calls that change the tree.
 *
 * DosCopy never leaves a half-written target: the data goes to a temporary
 * file in the target's own folder (same file system, so the rename cannot
 * turn into a copy), is flushed to disk, and then takes the target's name in
 * one rename.  A reader sees the old file or the new one, never a mixture,
 * and a crash leaves at most a stray temporary file.
 */
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#define COPY_CHUNK (256 * 1024)

/*
 * DosCreateDir - one level.  The parent must exist (else
 * ERROR_PATH_NOT_FOUND); an entry of that name, in any case, gives
 * ERROR_ACCESS_DENIED.  The mode is 0777 less the umask, which mkdir applies.
 * Extended attributes are not supported; the kit passes none.
 */
APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2)
{
    (void)peaop2;
    HostPath path;
    APIRET rc = HostResolvePath(pszDirName, &path);
    if (rc != NO_ERROR)
        return rc;
    if (path.fStat || path.fDriveRoot)
        return ERROR_ACCESS_DENIED;
    if (path.fParentMissing)
        return ERROR_PATH_NOT_FOUND;
    if (mkdir(path.sHost.c_str(), 0777) == 0)
        return NO_ERROR;
    if (errno == ENOENT || errno == ENOTDIR)
        return ERROR_PATH_NOT_FOUND;
    return HostErrorFromErrno(errno);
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

/* The folder part of a host path ("." for a bare name, "/" for "/x"). */
static std::string HostDirName(const std::string &sHost)
{
    size_t iSlash = sHost.rfind('/');
    if (iSlash == std::string::npos)
        return ".";
    if (iSlash == 0)
        return "/";
    return sHost.substr(0, iSlash);
}

/*
 * CreateTemp - a new file beside the target, hidden by its dot name, created
 * with the source's permission bits less the umask (open applies it).
 */
static int CreateTemp(const std::string &sDir, mode_t mode, std::string *psTemp)
{
    static std::atomic<unsigned> s_uCounter{0};
    for (int iTry = 0; iTry < 100; iTry++) {
        char szName[64];
        snprintf(szName, sizeof szName, ".karvex-copy-%ld-%u-%ld", (long)getpid(),
                 s_uCounter.fetch_add(1), (long)(time(nullptr) & 0xFFFF));
        *psTemp = (sDir == "/" ? "/" : sDir + "/") + szName;
        int fd = open(psTemp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

/* Appends the source to an existing target (DCPY_APPEND): in place, as OS/2
 * does; there is no old state to keep. */
static APIRET AppendTo(int fdSource, const std::string &sTarget)
{
    int fdTarget = open(sTarget.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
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
 * ReplaceWith - the data of fdSource becomes the file sTarget, as a whole:
 * temporary file, fsync, rename.  The last-write time is the source's, as
 * OS/2 copies keep it.  Without fReplace an existing target is left alone
 * (the rename refuses to overwrite where the host can say so).
 */
static APIRET ReplaceWith(int fdSource, const struct stat *pstSource,
                          const std::string &sTarget, bool fReplace)
{
    std::string sTemp;
    int fdTemp = CreateTemp(HostDirName(sTarget), pstSource->st_mode & 0777, &sTemp);
    if (fdTemp < 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : HostErrorFromErrno(errno);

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
        int iRename = fReplace ? rename(sTemp.c_str(), sTarget.c_str())
                               : renameat2(AT_FDCWD, sTemp.c_str(), AT_FDCWD, sTarget.c_str(),
                                           RENAME_NOREPLACE);
        if (iRename != 0 && !fReplace && errno == EINVAL)
            iRename = rename(sTemp.c_str(), sTarget.c_str());   /* no RENAME_NOREPLACE here */
        fOk = iRename == 0;
        iErr = errno;
    }
    if (!fOk) {
        unlink(sTemp.c_str());
        return HostErrorFromErrno(iErr);
    }
    return NO_ERROR;
}

/*
 * HostCopyFile - DosCopy from a source already resolved (see host.h).  The
 * source must be a file: a missing one gives ERROR_FILE_NOT_FOUND
 * (ERROR_PATH_NOT_FOUND when its folder is missing), a folder
 * ERROR_ACCESS_DENIED.  An existing target is replaced only with
 * DCPY_EXISTING, appended to with DCPY_APPEND, and otherwise refused with
 * ERROR_ACCESS_DENIED; a folder is never replaced.
 */
APIRET HostCopyFile(const HostPath &src, PCSZ pszTarget, ULONG ulOption)
{
    HostPath dst;
    APIRET rc = HostResolvePath(pszTarget, &dst);
    if (rc != NO_ERROR)
        return rc;
    if (!src.fStat)
        return HostMissingError(src);
    if (S_ISDIR(src.st.st_mode))
        return ERROR_ACCESS_DENIED;
    if (dst.fParentMissing)
        return ERROR_PATH_NOT_FOUND;
    if (dst.fStat && S_ISDIR(dst.st.st_mode))
        return ERROR_ACCESS_DENIED;
    bool fExists = dst.fStat;
    if (fExists && (ulOption & (DCPY_EXISTING | DCPY_APPEND)) == 0)
        return ERROR_ACCESS_DENIED;

    int fdSource = open(src.sHost.c_str(), O_RDONLY | O_CLOEXEC);
    if (fdSource < 0)
        return HostErrorFromErrno(errno);
    if (fExists && (ulOption & DCPY_APPEND) != 0)
        rc = AppendTo(fdSource, dst.sHost);
    else
        rc = ReplaceWith(fdSource, &src.st, dst.sHost, fExists);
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
