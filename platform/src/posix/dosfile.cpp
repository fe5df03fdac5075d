/*
 * dosfile.cpp - DosOpen (existing files for reading, any file for
 * writing), KitOpenRead, KitOpenPrivate, DosRead, DosSetFilePtrL and
 * DosClose on host descriptors.
 *
 * A handle is the host descriptor's number, as DosWrite takes it.  A file
 * opens for reading through a handle exactly when it opens as a "rb"
 * stream: the same resolution of its name, a folder refused, the same host
 * open.  It opens for writing through the door (door.cpp), as a stream
 * that writes does.
 */
#include "dosfile.h"
#include "host.h"
#include "kitext.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define DOSOPEN_ACTION_MASK   (OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_REPLACE_IF_EXISTS | \
                               OPEN_ACTION_CREATE_IF_NEW)
#define DOSOPEN_ACCESS_MASK   0x0007

/*
 * OpenRead - the open DosOpen and KitOpenRead share: pszFileName for
 * reading, *pst the open's own check of the descriptor.
 */
static APIRET OpenRead(PCSZ pszFileName, ULONG fsOpenMode, PHFILE phf, struct stat *pst)
{
    /* The path as written first: one lookup where a stream's open takes a
     * stat and then the open.  Only a name that is not there as written, or
     * one that the open cannot vouch for on its drive, needs the full
     * resolution, which gives each the code it has always had. */
    HostLexical lex;
    APIRET rc = HostLexPath(pszFileName, &lex);
    if (rc != NO_ERROR)
        return rc;
    int fd = HostOpenRead(lex.sFloor, lex.chDrive != 0, HostLexJoined(lex).c_str(), pst, true);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EXDEV)) {
        HostPath path;
        rc = HostResolvePath(pszFileName, &path);
        if (rc != NO_ERROR)
            return rc;
        if (!path.fStat)
            return HostMissingError(path);
        if (S_ISDIR(path.st.st_mode))
            return ERROR_ACCESS_DENIED;
        fd = HostOpenRead(path.sFloor, path.chDrive != 0, path.sHost.c_str(), pst, true);
    }
    if (fd < 0)
        return HostErrorIn(HOST_ERR_OPEN_READ, errno);
    if ((fsOpenMode & OPEN_FLAGS_SEQUENTIAL) && pst->st_size > DOSOPEN_HINT_MIN)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    *phf = (HFILE)fd;
    return NO_ERROR;
}

/* The open flags of a DosOpen for writing: its actions and access; false
 * for a combination OS/2 refuses (no action at all). */
static bool WriteFlags(ULONG fsOpenFlags, ULONG fsOpenMode, int *pflOpen)
{
    ULONG flExists = fsOpenFlags & 0x000F;
    bool fCreate = (fsOpenFlags & OPEN_ACTION_CREATE_IF_NEW) != 0;
    if (flExists > OPEN_ACTION_REPLACE_IF_EXISTS ||
        (flExists == OPEN_ACTION_FAIL_IF_EXISTS && !fCreate))
        return false;
    int fl = (fsOpenMode & DOSOPEN_ACCESS_MASK) == OPEN_ACCESS_READWRITE ? O_RDWR : O_WRONLY;
    if (fCreate)
        fl |= O_CREAT;
    if (flExists == OPEN_ACTION_FAIL_IF_EXISTS)
        fl |= O_EXCL;
    if (flExists == OPEN_ACTION_REPLACE_IF_EXISTS)
        fl |= O_TRUNC;
    *pflOpen = fl;
    return true;
}

/*
 * OpenWrite - the write side of DosOpen and KitOpenPrivate: pszFileName
 * through the door with flDoor, *pulAction (may be null) what was done.
 */
static APIRET OpenWrite(PCSZ pszFileName, ULONG fsOpenFlags, ULONG fsOpenMode, ULONG flDoor,
                        PHFILE phf, PULONG pulAction)
{
    int flOpen;
    HostDoorForget();
    if (!WriteFlags(fsOpenFlags, fsOpenMode, &flOpen))
        return ERROR_INVALID_PARAMETER;
    HostPath path;
    APIRET rc = HostResolvePath(pszFileName, &path);
    if (rc != NO_ERROR)
        return rc;
    if (path.fParentMissing)
        return ERROR_PATH_NOT_FOUND;
    if ((path.fStat && S_ISDIR(path.st.st_mode)) || path.fDriveRoot)
        return ERROR_ACCESS_DENIED;
    bool fCreated = false;
    int fd = HostDoorOpen(path, flOpen, flDoor, &fCreated);
    if (fd < 0) {
        return HostErrorIn((flOpen & O_CREAT) ? HOST_ERR_OPEN_CREATE : HOST_ERR_OPEN_EXISTING, errno);
    }
    *phf = (HFILE)fd;
    if (pulAction != nullptr)
        *pulAction = fCreated ? FILE_CREATED : (flOpen & O_TRUNC) ? FILE_TRUNCATED : FILE_EXISTED;
    return NO_ERROR;
}

/*
 * DosOpen - see dosfile.h.
 */
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2)
{
    (void)cbFile;
    (void)ulAttribute;
    (void)peaop2;
    if (pszFileName == nullptr || phf == nullptr)
        return ERROR_INVALID_PARAMETER;
    ULONG flAccess = fsOpenMode & DOSOPEN_ACCESS_MASK;
    if (flAccess == OPEN_ACCESS_WRITEONLY || flAccess == OPEN_ACCESS_READWRITE)
        return OpenWrite(pszFileName, fsOpenFlags, fsOpenMode, 0, phf, pulAction);
    if ((fsOpenFlags & DOSOPEN_ACTION_MASK) != OPEN_ACTION_OPEN_IF_EXISTS ||
        flAccess != OPEN_ACCESS_READONLY)
        return ERROR_INVALID_PARAMETER;
    struct stat st;
    APIRET rc = OpenRead(pszFileName, fsOpenMode, phf, &st);
    if (rc == NO_ERROR && pulAction != nullptr)
        *pulAction = FILE_EXISTED;
    return rc;
}

/*
 * KitOpenPrivate - see kitext.h.
 */
APIRET KitOpenPrivate(PCSZ pszFileName, HFILE *phf, PULONG pulAction, ULONG fsOpenFlags,
                      ULONG fsOpenMode)
{
    if (pszFileName == nullptr || phf == nullptr)
        return ERROR_INVALID_PARAMETER;
    ULONG flAccess = fsOpenMode & DOSOPEN_ACCESS_MASK;
    if (flAccess != OPEN_ACCESS_WRITEONLY && flAccess != OPEN_ACCESS_READWRITE)
        return ERROR_INVALID_PARAMETER;
    return OpenWrite(pszFileName, fsOpenFlags, fsOpenMode, HOST_DOOR_PRIVATE, phf, pulAction);
}

/*
 * KitOpenRead - see kitext.h.  The size is the one the open's check of the
 * descriptor read, so it costs nothing.
 */
APIRET KitOpenRead(PCSZ pszFileName, ULONG fsOpenMode, HFILE *phf, LONGLONG *pllEndAtOpen)
{
    if (pszFileName == nullptr || phf == nullptr || pllEndAtOpen == nullptr)
        return ERROR_INVALID_PARAMETER;
    *pllEndAtOpen = -1;
    if ((fsOpenMode & DOSOPEN_ACCESS_MASK) != OPEN_ACCESS_READONLY)
        return ERROR_INVALID_PARAMETER;
    struct stat st;
    APIRET rc = OpenRead(pszFileName, fsOpenMode, phf, &st);
    if (rc == NO_ERROR)
        *pllEndAtOpen = (LONGLONG)st.st_size;
    return rc;
}

/*
 * KitFileIdentity - see kitext.h: the descriptor's device and inode.
 */
APIRET KitFileIdentity(HFILE hf, PKITFILEID pId)
{
    struct stat st;
    if (pId == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (fstat((int)hf, &st) != 0)
        return HostErrorFromErrno(errno);
    pId->ullVolume = (ULONGLONG)st.st_dev;
    pId->ullFile = (ULONGLONG)st.st_ino;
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
            return HostErrorFromErrno(errno);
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
        return HostErrorFromErrno(errno);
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
