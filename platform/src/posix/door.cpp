/*
 * door.cpp - the one door of every write: each create, append, truncate,
 * rename, removal and sync reaches its file from its folder, and never by
 * its path.
 *
 * A path is resolved before it is opened, and a link on its way can be
 * turned between the two: an open by path would then write wherever the
 * link leads, off the drive too.  So the folder is opened first and the
 * descriptor itself is checked to lie on the drive (HostFolderFdUnder); the
 * file is reached from that descriptor by its last name alone, which is
 * never followed when it is a link (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW).  What
 * the kit finds at that name must be what it means to write: a regular file
 * with one name (a hard link would carry the write to another name), or
 * nothing where it creates one.  A link, a named pipe, a device or a socket
 * there is an error, seen on a stat of the entry before it is opened, so no
 * device is even opened, and checked again on the descriptor, so none put
 * there since passes.  No open waits: a pipe that takes the place in
 * between fails the open at once (O_NONBLOCK) rather than hold the run.
 */
#include "host.h"
#include "kitext.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>


/* Flags every descriptor of the door carries. */
#define DOOR_OPEN_FLAGS (O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)

/*
 * HostDoorFolder - see host.h.
 */
int HostDoorFolder(const HostPath &path, const char **ppszName)
{
    if (path.fOutside) {
        errno = ENOENT;
        return -1;
    }
    if (path.fDriveRoot) {
        errno = EACCES;                 /* the root has no folder of its own here */
        return -1;
    }
    size_t iSlash = path.sHost.rfind('/');
    std::string sDir(iSlash == std::string::npos ? std::string(".")
                     : iSlash == 0                 ? std::string("/")
                                                   : path.sHost.substr(0, iSlash));
    *ppszName = path.sHost.c_str() + (iSlash == std::string::npos ? 0 : iSlash + 1);
    int fdDir = open(sDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return -1;
    if (path.chDrive != 0 && !HostFolderFdUnder(path.sFloor, fdDir)) {
        close(fdDir);
        errno = ENOTDIR;                /* turned off the drive: no folder for the kit */
        return -1;
    }
    return fdDir;
}

/*
 * What the door last refused on this thread, for KitWhyRefused: the errno
 * it gives (ELOOP, EACCES, EMLINK) is one a plain failure gives too, and
 * the code the caller makes of it says a missing file or a denied access.
 */
static thread_local const char *t_pszRefused = nullptr;

#define DOOR_WHY_LINK   "it is a link, not a file"
#define DOOR_WHY_PIPE   "it is a named pipe, not a file"
#define DOOR_WHY_DEVICE "it is a device, not a file"
#define DOOR_WHY_SOCKET "it is a socket, not a file"
#define DOOR_WHY_NAMES  "it is a file with a second name"

/* The clause for an entry of stat st that is no file of one name. */
static const char *RefusalOf(const struct stat &st, bool fWrite)
{
    if (S_ISLNK(st.st_mode))
        return DOOR_WHY_LINK;
    if (S_ISFIFO(st.st_mode))
        return DOOR_WHY_PIPE;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return DOOR_WHY_DEVICE;
    if (S_ISSOCK(st.st_mode))
        return DOOR_WHY_SOCKET;
    if (S_ISREG(st.st_mode) && fWrite && st.st_nlink > 1)
        return DOOR_WHY_NAMES;
    return nullptr;
}

/*
 * HostDoorForget - see host.h.
 */
void HostDoorForget(void)
{
    t_pszRefused = nullptr;
}

/*
 * KitWhyRefused - see kitext.h.
 */
PCSZ KitWhyRefused(void)
{
    return t_pszRefused;
}

/* errno for an entry of stat st where the door wants a file (or, with
 * fFolderOk, a folder too); 0 when it may be opened.  A refusal is kept
 * for KitWhyRefused. */
static int EntryErrno(const struct stat &st, bool fWrite, bool fFolderOk)
{
    int iErr = 0;
    if (S_ISLNK(st.st_mode))
        iErr = ELOOP;
    else if (S_ISDIR(st.st_mode))
        iErr = fFolderOk ? 0 : EISDIR;
    else if (!S_ISREG(st.st_mode))
        iErr = EACCES;
    else if (fWrite && st.st_nlink > 1)
        iErr = EMLINK;
    if (iErr != 0)
        t_pszRefused = RefusalOf(st, fWrite);
    return iErr;
}

/*
 * HostDoorOpenAt - see host.h.  The entry is looked at first and opened
 * without O_TRUNC: a file is cut only once its descriptor has shown that
 * it is the file looked at, so a file put there in between is never cut.
 */
int HostDoorOpenAt(int fdDir, const char *pszName, int flOpen, ULONG flDoor, bool *pfCreated)
{
    bool fWrite = (flOpen & O_ACCMODE) != O_RDONLY;
    bool fFolderOk = (flDoor & HOST_DOOR_FOLDER_OK) != 0;
    int flBase = (flOpen & ~(O_CREAT | O_EXCL | O_TRUNC)) | DOOR_OPEN_FLAGS;
    mode_t mode = (flDoor & HOST_DOOR_PRIVATE) ? 0600 : 0666;
    if (pfCreated != nullptr)
        *pfCreated = false;
    t_pszRefused = nullptr;
    for (int iTry = 0; iTry < DOOR_CREATE_TRIES; iTry++) {
        struct stat stEntry;
        bool fThere = fstatat(fdDir, pszName, &stEntry, AT_SYMLINK_NOFOLLOW) == 0;
        if (!fThere && errno != ENOENT)
            return -1;
        int fd;
        bool fNew = false;
        if (fThere) {
            if ((flOpen & O_EXCL) && (flOpen & O_CREAT)) {
                /* Taken whatever it is; when it is no file, that is worth
                 * saying too. */
                t_pszRefused = RefusalOf(stEntry, fWrite);
                errno = EEXIST;
                return -1;
            }
            int iErr = EntryErrno(stEntry, fWrite, fFolderOk);
            if (iErr != 0) {
                errno = iErr;
                return -1;
            }
            fd = openat(fdDir, pszName, flBase);
            if (fd < 0 && errno == ENOENT && (flOpen & O_CREAT))
                continue;               /* removed meanwhile: create it */
            if (fd < 0 && errno == ELOOP)
                t_pszRefused = DOOR_WHY_LINK;   /* put there meanwhile */
        } else {
            if (!(flOpen & O_CREAT)) {
                errno = ENOENT;
                return -1;
            }
            fd = openat(fdDir, pszName, flBase | O_CREAT | O_EXCL, mode);
            if (fd < 0 && errno == EEXIST && !(flOpen & O_EXCL))
                continue;               /* created meanwhile: look at it */
            fNew = fd >= 0;
        }
        if (fd < 0)
            return -1;
        struct stat stOpen;
        int iErr = 0;
        if (fstat(fd, &stOpen) != 0)
            iErr = errno;
        else if (fThere && !HostSameFile(stOpen, stEntry))
            iErr = ENOENT;              /* replaced since it was looked at */
        else
            iErr = EntryErrno(stOpen, fWrite, fFolderOk);
        /* A private file is the owner's alone whatever the umask. */
        if (iErr == 0 && fNew && (flDoor & HOST_DOOR_PRIVATE) && fchmod(fd, 0600) != 0)
            iErr = errno;
        if (iErr == 0 && fThere && (flOpen & O_TRUNC) && fWrite && S_ISREG(stOpen.st_mode)) {
            while (ftruncate(fd, 0) != 0) {
                if (errno != EINTR) {
                    iErr = errno;
                    break;
                }
            }
        }
        if (iErr != 0) {
            close(fd);
            if (fNew)
                unlinkat(fdDir, pszName, 0);
            errno = iErr;
            return -1;
        }
        if (pfCreated != nullptr)
            *pfCreated = fNew;
        return fd;
    }
    errno = EAGAIN;
    return -1;
}

/*
 * HostDoorOpen - see host.h.
 */
int HostDoorOpen(const HostPath &path, int flOpen, ULONG flDoor, bool *pfCreated)
{
    if (path.fDriveRoot && (flDoor & HOST_DOOR_FOLDER_OK)) {
        /* The drive's root itself (a sync of it): its own folder, checked. */
        int fd = open(path.sFloor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && path.chDrive != 0 && !HostFolderFdUnder(path.sFloor, fd)) {
            close(fd);
            errno = ENOENT;
            return -1;
        }
        return fd;
    }
    t_pszRefused = nullptr;
    if (path.fOutside) {
        /* The entry's own link leaves the drive (or one on its way does):
         * missing to the kit, and a link all the same to the user. */
        struct stat st;
        if (lstat(path.sHost.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            t_pszRefused = DOOR_WHY_LINK;
        errno = ENOENT;
        return -1;
    }
    const char *pszName;
    int fdDir = HostDoorFolder(path, &pszName);
    if (fdDir < 0)
        return -1;
    int fd = HostDoorOpenAt(fdDir, pszName, flOpen, flDoor, pfCreated);
    int iErr = errno;
    close(fdDir);
    errno = iErr;
    return fd;
}

/*
 * HostDoorMkdir - see host.h.  A private folder made with 0700 has that
 * mode unless the umask takes bits of the owner's; only then is its mode
 * set, on a descriptor of the folder just made, so that a name turned in
 * between is never followed.  The look first spares that descriptor (a
 * run short of descriptors still gets its folder).
 */
int HostDoorMkdir(const HostPath &path, ULONG flDoor)
{
    const char *pszName;
    int fdDir = HostDoorFolder(path, &pszName);
    if (fdDir < 0)
        return -1;
    bool fPrivate = (flDoor & HOST_DOOR_PRIVATE) != 0;
    int iRet = mkdirat(fdDir, pszName, fPrivate ? 0700 : 0777);
    int iErr = errno;
    struct stat st;
    if (iRet == 0 && fPrivate &&
        (fstatat(fdDir, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0 || (st.st_mode & 07777) != 0700)) {
        int fd = openat(fdDir, pszName, O_RDONLY | O_DIRECTORY | DOOR_OPEN_FLAGS);
        if (fd < 0 || fchmod(fd, 0700) != 0) {
            iErr = errno;
            iRet = -1;
            unlinkat(fdDir, pszName, AT_REMOVEDIR);
        }
        if (fd >= 0)
            close(fd);
    }
    close(fdDir);
    errno = iErr;
    return iRet;
}

/*
 * HostDoorRename - see host.h.  Each side from its own checked folder; the
 * rename acts on the entries themselves, so a link at either name is
 * moved or replaced as a name, never followed.  What is moved must be a
 * file: the kit renames only files it has just written.
 */
int HostDoorRename(const HostPath &from, const HostPath &to, bool fReplace)
{
    const char *pszFrom, *pszTo;
    int fdFrom = HostDoorFolder(from, &pszFrom);
    if (fdFrom < 0)
        return -1;
    int fdTo = HostDoorFolder(to, &pszTo);
    if (fdTo < 0) {
        int iErr = errno;
        close(fdFrom);
        errno = iErr;
        return -1;
    }
    int iRet = HostDoorRenameAt(fdFrom, pszFrom, fdTo, pszTo, fReplace);
    int iErr = errno;
    close(fdFrom);
    close(fdTo);
    errno = iErr;
    return iRet;
}

/*
 * HostDoorRenameAt - see host.h.
 */
int HostDoorRenameAt(int fdFrom, const char *pszFrom, int fdTo, const char *pszTo, bool fReplace)
{
    struct stat st;
    if (fstatat(fdFrom, pszFrom, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    if (fReplace) {
        /* The place taken must be a file too (or nothing): a folder or a
         * device of that name is the user's, not the kit's to replace. */
        struct stat stTo;
        if (fstatat(fdTo, pszTo, &stTo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(stTo.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        return renameat(fdFrom, pszFrom, fdTo, pszTo);
    }
    int iRet = renameat2(fdFrom, pszFrom, fdTo, pszTo, RENAME_NOREPLACE);
    if (iRet != 0 && errno == EINVAL) {
        /* No RENAME_NOREPLACE on this file system: a hard link refuses a
         * taken name as well, and the old name then goes. */
        iRet = linkat(fdFrom, pszFrom, fdTo, pszTo, 0);
        if (iRet == 0)
            unlinkat(fdFrom, pszFrom, 0);
    }
    return iRet;
}

/*
 * HostDoorUnlink - see host.h.
 */
int HostDoorUnlink(const HostPath &path)
{
    const char *pszName;
    int fdDir = HostDoorFolder(path, &pszName);
    if (fdDir < 0)
        return -1;
    struct stat st;
    int iRet = -1;
    if (fstatat(fdDir, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        ;
    else if (S_ISDIR(st.st_mode))
        errno = EISDIR;
    else
        iRet = unlinkat(fdDir, pszName, 0);
    int iErr = errno;
    close(fdDir);
    errno = iErr;
    return iRet;
}
