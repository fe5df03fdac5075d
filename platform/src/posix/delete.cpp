/*
 * delete.cpp - DosDelete: one file removed.
 *
 * The kit removes only what it wrote itself and failed to finish (a
 * capsule's temporary CSV), so the call is the plain OS/2 one: a file, never
 * a folder, named by an OS/2 path.
 */
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

/*
 * DosDelete - removes the file pszFile.  A missing file gives
 * ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when a folder on the way is
 * missing), a folder or the drive's root ERROR_ACCESS_DENIED, and a path
 * that reaches its file only through a link leaving the drive counts as
 * missing: nothing outside the drive is ever removed, also when a folder on
 * the way is turned into a link meanwhile (the folder is checked on its
 * open descriptor).  A link inside the drive is removed itself, not the
 * file it names, as unlink does.  Every
 * other failure is the host's errno through the one translation.
 */
APIRET DosDelete(PCSZ pszFile)
{
    HostPath path;
    APIRET rc = HostResolvePath(pszFile, &path);
    if (rc != NO_ERROR)
        return rc;
    if (path.fOutside)
        return path.fParentMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    if (path.fDriveRoot)
        return ERROR_ACCESS_DENIED;
    if (!path.fStat)
        return HostMissingError(path);
    if (S_ISDIR(path.st.st_mode))
        return ERROR_ACCESS_DENIED;
    /* The entry is removed from its folder opened and checked to lie on
     * the drive, so that a folder on the way turned into a link in between
     * never makes it remove a file elsewhere. */
    size_t iSlash = path.sHost.rfind('/');
    std::string sDir = iSlash == 0 ? "/" : path.sHost.substr(0, iSlash);
    int fdDir = open(sDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return HostErrorFromErrno(errno);
    if (path.chDrive != 0 && !HostFolderFdUnder(path.sFloor, fdDir)) {
        close(fdDir);
        return ERROR_PATH_NOT_FOUND;
    }
    struct stat st;
    const char *pszName = path.sHost.c_str() + iSlash + 1;
    rc = NO_ERROR;
    if (fstatat(fdDir, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        rc = HostErrorFromErrno(errno);
    else if (S_ISDIR(st.st_mode))
        rc = ERROR_ACCESS_DENIED;
    else if (unlinkat(fdDir, pszName, 0) != 0)
        rc = HostErrorFromErrno(errno);
    close(fdDir);
    return rc;
}
