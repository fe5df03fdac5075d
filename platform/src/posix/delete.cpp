/*
 * delete.cpp - DosDelete: one file removed.
 *
 * The kit removes only what it wrote itself and failed to finish (a
 * capsule's temporary CSV), so the call is the plain OS/2 one: a file, never
 * a folder, named by an OS/2 path.
 */
#include "host.h"

#include <errno.h>
#include <sys/stat.h>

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
    /* From its folder, checked on the drive (the door), so that a folder
     * on the way turned into a link in between never makes it remove a
     * file elsewhere. */
    if (HostDoorUnlink(path) == 0)
        return NO_ERROR;
    return path.fParentMissing ? HostErrorIn(HOST_ERR_FOLDER, errno) : HostErrorFromErrno(errno);
}
