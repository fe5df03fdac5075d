/*
 * mountid.cpp - which mount a file lies on.  A drive is one mount: a
 * folder bind-mounted into it from elsewhere keeps the device number of
 * what it shows, so the device cannot tell it, and a link may lead to a
 * file of /proc that never ends.  The kernel names a file's mount in the
 * same statx that gives its stat (STATX_MNT_ID), so telling costs no call
 * of its own where a stat was made anyway.  A kernel without it (or a test
 * that forces its absence) is told by device numbers, as before.
 */
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

/* Marks an identity taken from a device number, so that it never equals
 * a mount id: a value kept from one way is never taken for the other's. */
#define MOUNT_BY_DEVICE (1ull << 63)

/* The stat of a statx answer, in the fields the layer reads. */
static void StatFromStatx(const struct statx &stx, struct stat *pst)
{
    *pst = {};
    pst->st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    pst->st_ino = (ino_t)stx.stx_ino;
    pst->st_mode = (mode_t)stx.stx_mode;
    pst->st_nlink = (nlink_t)stx.stx_nlink;
    pst->st_uid = stx.stx_uid;
    pst->st_gid = stx.stx_gid;
    pst->st_rdev = makedev(stx.stx_rdev_major, stx.stx_rdev_minor);
    pst->st_size = (off_t)stx.stx_size;
    pst->st_blksize = (blksize_t)stx.stx_blksize;
    pst->st_blocks = (blkcnt_t)stx.stx_blocks;
    pst->st_atim = {(time_t)stx.stx_atime.tv_sec, (long)stx.stx_atime.tv_nsec};
    pst->st_mtim = {(time_t)stx.stx_mtime.tv_sec, (long)stx.stx_mtime.tv_nsec};
    pst->st_ctim = {(time_t)stx.stx_ctime.tv_sec, (long)stx.stx_ctime.tv_nsec};
}

/*
 * HostStatMount - see host.h.
 */
int HostStatMount(int fdDir, const char *pszName, int flAt, struct stat *pst, uint64_t *pullMount)
{
    struct statx stx;
    if (statx(fdDir, pszName, flAt, STATX_BASIC_STATS | STATX_MNT_ID, &stx) != 0)
        return -1;
    StatFromStatx(stx, pst);
    if ((stx.stx_mask & STATX_MNT_ID) && !(HostWithout() & HOST_WITHOUT_MNTID))
        *pullMount = stx.stx_mnt_id;
    else
        *pullMount = (uint64_t)pst->st_dev | MOUNT_BY_DEVICE;
    return 0;
}
