/*
 * errors.cpp - the one place where host errno values become OS/2 return
 * codes.  Calls that document a narrower answer (a missing folder on the way
 * is ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND) decide that before they
 * come here; everything else goes through this switch.
 */
#include "host.h"

#include "dosfile.h"

#include <errno.h>

/*
 * HostErrorFromErrno - the OS/2 code for a failed host call.  An errno the
 * table does not know is reported as ERROR_ACCESS_DENIED, the platform's
 * answer for "the system would not do it".
 */
APIRET HostErrorFromErrno(int iErrno)
{
    switch (iErrno) {
    case 0:             return NO_ERROR;
    case ENOENT:        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:         return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case EMLINK:
    case EXDEV:         return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:         return ERROR_INVALID_HANDLE;
    case ENOMEM:        return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:         return ERROR_WRITE_PROTECT;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:     return ERROR_NOT_READY;
    case EBUSY:
    case ETXTBSY:       return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:         return ERROR_DISK_FULL;
    case ENOSYS:
    case EOPNOTSUPP:    return ERROR_NOT_SUPPORTED;
    case EINVAL:        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:  return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:     return ERROR_DIR_NOT_EMPTY;
    default:            return ERROR_ACCESS_DENIED;
    }
}

/*
 * HostErrorIn - HostErrorFromErrno for the calls whose documented codes
 * differ for a few errno values; every other value takes the one table.
 * The checked read open and DosCopy's source say "missing" for a file off
 * the drive (EXDEV) and refuse anything that is not a regular file
 * (EISDIR, which the table already refuses).
 */
APIRET HostErrorIn(HostErrWhere eWhere, int iErrno)
{
    switch (eWhere) {
    case HOST_ERR_FOLDER:
        if (iErrno == ENOENT || iErrno == ENOTDIR)
            return ERROR_PATH_NOT_FOUND;
        break;
    case HOST_ERR_OPEN_READ:
        if (iErrno == EXDEV)
            return ERROR_FILE_NOT_FOUND;
        break;
    case HOST_ERR_COPY_SOURCE:
        if (iErrno == EXDEV || iErrno == ELOOP)
            return ERROR_FILE_NOT_FOUND;
        break;
    case HOST_ERR_OPEN_EXISTING:
        if (iErrno == EEXIST || iErrno == ENOENT)
            return ERROR_OPEN_FAILED;
        break;
    case HOST_ERR_OPEN_CREATE:
        if (iErrno == EEXIST)
            return ERROR_OPEN_FAILED;
        break;
    case HOST_ERR_DRIVE:
        if (iErrno == ENOENT || iErrno == ENOTDIR)
            return ERROR_INVALID_DRIVE;
        break;
    case HOST_ERR_LOCK:
        if (iErrno == EAGAIN || iErrno == EACCES)
            return ERROR_LOCK_VIOLATION;
        break;
    case HOST_ERR_CUT:
        /* ftruncate's EINVAL is a handle that cannot be cut, not a size */
        if (iErrno == EINVAL)
            return ERROR_ACCESS_DENIED;
        break;
    case HOST_ERR_THREAD:
        /* pthread_create's other answers are all about the stack's memory */
        return iErrno == EAGAIN ? ERROR_MAX_THRDS_REACHED : ERROR_NOT_ENOUGH_MEMORY;
    }
    return HostErrorFromErrno(iErrno);
}

/*
 * HostMissingError - what a call that needs an existing entry answers for
 * a resolved path that names none: ERROR_PATH_NOT_FOUND when a folder on
 * the way is missing, else the resolution's own stat error (a missing
 * entry, ERROR_FILE_NOT_FOUND, when there is none).
 */
APIRET HostMissingError(const HostPath &path)
{
    if (path.fParentMissing)
        return ERROR_PATH_NOT_FOUND;
    return HostErrorFromErrno(path.iStatErrno != 0 ? path.iStatErrno : ENOENT);
}

/*
 * HostErrnoFromError - for the C runtime, whose callers look at errno: the
 * few codes a path resolution itself returns.
 */
int HostErrnoFromError(APIRET rc)
{
    switch (rc) {
    case NO_ERROR:                   return 0;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_PARAMETER:    return EINVAL;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:        return ENOENT;
    default:                         return EACCES;
    }
}
