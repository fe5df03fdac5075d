/*
 * dosfile.cpp - DosOpen (existing files, for reading), DosRead,
 * DosSetFilePtrL and DosClose on host descriptors.
 *
 * A handle is the host descriptor's number, as DosWrite takes it.  A file
 * opens through a handle exactly when it opens as a "rb" stream: the same
 * resolution of its name, a folder refused, the same host open.
 */
#include "dosfile.h"
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define DOSOPEN_ACTION_MASK   (OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_REPLACE_IF_EXISTS | \
                               OPEN_ACTION_CREATE_IF_NEW)
#define DOSOPEN_ACCESS_MASK   0x0007

/*
 * OpenThroughLinks - sHost, which meets a link, opened as written when it
 * ends at a regular file on its drive: a stat first, so that no device is
 * opened through a link, then the open, and the descriptor itself checked
 * against the drive, so that what is read is what was checked.  A link is
 * then six calls in all, two for a plain file, where the full resolution
 * took eleven.  -1 with errno ELOOP for anything else (a link that leaves the
 * drive, a loop, a missing end, a file replaced in between): the full
 * resolution answers those as it always has.  A descriptor it gives is a
 * regular file's.
 */
static int OpenThroughLinks(const HostLexical &lex, const std::string &sHost)
{
    struct stat st;
    int fd = -1;
    if (stat(sHost.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fd = open(sHost.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat stOpen;
        if (fstat(fd, &stOpen) == 0 && HostSameFile(stOpen, st) &&
            (lex.chDrive == 0 || HostFdUnder(lex.sFloor, fd)))
            return fd;
        close(fd);
    }
    errno = ELOOP;
    return -1;
}

/*
 * DosOpen - see dosfile.h.  Only opening an existing file to read it.
 */
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2)
{
    (void)cbFile;
    (void)ulAttribute;
    (void)peaop2;
    if (pszFileName == nullptr || phf == nullptr)
        return ERROR_INVALID_PARAMETER;
    if ((fsOpenFlags & DOSOPEN_ACTION_MASK) != OPEN_ACTION_OPEN_IF_EXISTS ||
        (fsOpenMode & DOSOPEN_ACCESS_MASK) != OPEN_ACCESS_READONLY)
        return ERROR_INVALID_PARAMETER;

    /* The path as written first: one lookup where a stream's open takes a
     * stat and then the open.  Only a name that is not there as written, or
     * one that meets a link that OpenThroughLinks cannot vouch for, needs
     * the full resolution. */
    HostLexical lex;
    APIRET rc = HostLexPath(pszFileName, &lex);
    if (rc != NO_ERROR)
        return rc;
    std::string sHost = HostLexJoined(lex);
    /* O_NONBLOCK so that a named pipe put where a file was listed cannot
     * hold the open; it has no effect on the regular files kept below. */
    int fd = HostOpenNoLinks(sHost.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    bool fRegular = false;              /* OpenThroughLinks has seen to it */
    if (fd < 0 && errno == ELOOP) {
        fd = OpenThroughLinks(lex, sHost);
        fRegular = fd >= 0;
    }
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) {
        HostPath path;
        rc = HostResolvePath(pszFileName, &path);
        if (rc != NO_ERROR)
            return rc;
        if (!path.fStat)
            return HostMissingError(path);
        if (S_ISDIR(path.st.st_mode))
            return ERROR_ACCESS_DENIED;
        fd = open(path.sHost.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0)
        return HostErrorFromErrno(errno);
    /* Only a regular file is read: a directory, pipe, socket or device in
     * its place is refused as the stream opens refuse it. */
    struct stat st;
    if (!fRegular && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    if (fsOpenMode & OPEN_FLAGS_SEQUENTIAL)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    *phf = (HFILE)fd;
    if (pulAction != nullptr)
        *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

/*
 * DosRead - one host read, retried when a signal interrupts it.
 */
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual)
{
    if (pcbActual == nullptr)
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    for (;;) {
        ssize_t cb = read((int)hFile, pBuffer, cbRead);
        if (cb >= 0) {
            *pcbActual = (ULONG)cb;
            return NO_ERROR;
        }
        if (errno != EINTR)
            return errno == EISDIR ? ERROR_ACCESS_DENIED : HostErrorFromErrno(errno);
    }
}

/*
 * DosSetFilePtrL - lseek by another name.
 */
APIRET DosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG pibActual)
{
    int iWhence;
    switch (method) {
    case FILE_BEGIN:   iWhence = SEEK_SET; break;
    case FILE_CURRENT: iWhence = SEEK_CUR; break;
    case FILE_END:     iWhence = SEEK_END; break;
    default:           return ERROR_INVALID_PARAMETER;
    }
    off_t off = lseek((int)hFile, (off_t)ib, iWhence);
    if (off < 0)
        return errno == EINVAL ? ERROR_INVALID_PARAMETER : HostErrorFromErrno(errno);
    if (pibActual != nullptr)
        *pibActual = (LONGLONG)off;
    return NO_ERROR;
}

/*
 * DosClose - closes the handle.
 */
APIRET DosClose(HFILE hFile)
{
    if (close((int)hFile) != 0)
        return HostErrorFromErrno(errno);
    return NO_ERROR;
}
