/*
 * fsinfo.cpp - DosQueryFSInfo at level FSIL_ALLOC.
 *
 * The counts are statvfs's, with the space available to an unprivileged
 * user (f_bavail), not the root reserve.  OS/2 keeps them in 32 bits; a
 * file system of more than 2^32 fragments is described with larger
 * allocation units instead, so that units times unit size stays the size.
 */
#include "host.h"

#include <errno.h>
#include <string.h>
#include <sys/statvfs.h>

#define SECTOR_BYTES 512u

/*
 * HostFillAlloc - see host.h.  Sectors are 512 bytes when the fragment is a
 * multiple of that, else the fragment is one sector.  Halving a count rounds
 * down, so the space reported never exceeds what is there.
 */
void HostFillAlloc(ULONGLONG cbFragment, ULONGLONG cBlocks, ULONGLONG cAvail, FSALLOCATE *pAlloc)
{
    if (cbFragment == 0)
        cbFragment = SECTOR_BYTES;
    ULONGLONG cbSector, cSectorUnit;
    if (cbFragment % SECTOR_BYTES == 0) {
        cbSector = SECTOR_BYTES;
        cSectorUnit = cbFragment / SECTOR_BYTES;
    } else {
        cbSector = cbFragment <= 0xFFFF ? cbFragment : SECTOR_BYTES;
        cSectorUnit = cbFragment <= 0xFFFF ? 1 : cbFragment / SECTOR_BYTES;
    }
    while ((cBlocks > 0xFFFFFFFFull || cAvail > 0xFFFFFFFFull) && cSectorUnit <= 0x7FFFFFFFull) {
        cSectorUnit *= 2;
        cBlocks /= 2;
        cAvail /= 2;
    }
    memset(pAlloc, 0, sizeof *pAlloc);
    pAlloc->idFileSystem = 0;
    pAlloc->cSectorUnit = (ULONG)cSectorUnit;
    pAlloc->cUnit = HostClamp32(cBlocks);
    pAlloc->cUnitAvail = HostClamp32(cAvail);
    pAlloc->cbSector = (USHORT)cbSector;
}

/*
 * DosQueryFSInfo - ulDiskNum 0 is the current drive, 1 A:, 2 B:, 3 C: and so
 * on; a number past Z: or an unmapped letter gives ERROR_INVALID_DRIVE.
 * Only FSIL_ALLOC is known; its buffer must hold an FSALLOCATE.
 */
APIRET DosQueryFSInfo(ULONG ulDiskNum, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf)
{
    if (ulInfoLevel != FSIL_ALLOC)
        return ERROR_INVALID_LEVEL;
    if (pBuf == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (cbBuf < sizeof(FSALLOCATE))
        return ERROR_BUFFER_OVERFLOW;
    if (ulDiskNum > 26)
        return ERROR_INVALID_DRIVE;

    char chDrive;
    if (ulDiskNum == 0) {
        std::string sCwd, sBelow;
        bool fOnDrive;
        chDrive = HostCurrentDrive(&sCwd, &sBelow, &fOnDrive);
    } else {
        chDrive = (char)('A' + ulDiskNum - 1);
    }
    std::string sRoot;
    if (!HostDriveRoot(chDrive, &sRoot) || !HostDriveIsFolder(sRoot))
        return ERROR_INVALID_DRIVE;

    struct statvfs vfs;
    if (statvfs(sRoot.c_str(), &vfs) != 0)
        return HostErrorIn(HOST_ERR_DRIVE, errno);
    ULONGLONG cbFragment = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    FSALLOCATE alloc;
    HostFillAlloc(cbFragment, vfs.f_blocks, vfs.f_bavail, &alloc);
    memcpy(pBuf, &alloc, sizeof alloc);
    return NO_ERROR;
}
