/*
 * stamp.cpp - the one rule for when a view of a folder read earlier may be
 * served as the folder is now.  Both caches of a folder's content follow
 * it: the listings made ahead of a walk (findahead.cpp) and the folded
 * names of the case-insensitive lookup (foldcache.cpp).
 *
 * What a stamp shows.  Every change to a folder's entries (a name added,
 * removed or renamed) moves its modification and change times; a change of
 * its permissions or attributes moves its change time; a folder put in its
 * place has another identity.  So a fresh stat that gives the stamp a view
 * was read under says nothing changed since, with one exception: the file
 * system stamps times from a clock that ticks more coarsely than changes
 * come (a jiffy; one or two seconds on some file systems), and a change in
 * the same tick as the last one before the read leaves the stamp as it was.
 *
 * The invariant.  A view read at R (the process clock just before the
 * folder was opened) is served only while its stamp is unchanged and both
 * of the stamp's times lie more than VIEW_STILL_SECONDS before R.  Then the
 * folder's last change came at least that long before the read, any change
 * after the read falls in a later tick, and the times move.  It compares a
 * time the file system stamped with one read from this process's clock, so
 * it holds only where the two are one clock: the kernel's, which stamps
 * local file systems.  A network share's server stamps with its own clock;
 * one running behind ours by more than the window would make a folder
 * changed just now look still, and a change right after the read would go
 * unseen.  Views of a folder on any file system not known to take its times
 * from this machine (fOurClock false) are therefore never served: every
 * search and lookup there is made afresh.  A clock of ours set back makes
 * views look too recent and unserved; one set forward is still the clock
 * that stamps the next change.
 *
 * An entry's stamp (a subfolder's, whose own attributes decide whether a
 * walk enters it) is judged by the same rule against the view of the folder
 * it was listed in.
 */
#include "findlist.h"

#include <string.h>
#include <sys/vfs.h>

#include <atomic>

/* How long a folder must have been still before its read for a change
 * after the read to move its stamp: more than the coarsest tick of the
 * local file systems below (two seconds). */
#define VIEW_STILL_SECONDS 2

static std::atomic<long> g_lShiftSeconds{0};

/* The file systems whose times the kernel stamps from its own clock, by
 * statfs type: local disks and memory. */
static bool TimesFromOurClock(long lType)
{
    static const unsigned long aulLocal[] = {
        0xEF53,         /* ext2, ext3, ext4 */
        0x58465342,     /* xfs */
        0x9123683E,     /* btrfs */
        0x01021994,     /* tmpfs */
        0x858458F6,     /* ramfs */
        0x794C7630,     /* overlay */
        0xF2F52010,     /* f2fs */
        0x2FC12FC1,     /* zfs */
        0xCA451A4E,     /* bcachefs */
        0x3153464A,     /* jfs */
        0x52654973,     /* reiserfs */
    };
    for (unsigned long ul : aulLocal)
        if ((unsigned long)(unsigned int)lType == ul)
            return true;
    return false;
}

/* HostStampOf - see findlist.h. */
void HostStampOf(const struct stat *pst, FindStamp *pStamp)
{
    memset(pStamp, 0, sizeof *pStamp);
    pStamp->dev = pst->st_dev;
    pStamp->ino = pst->st_ino;
    pStamp->tsMtime = pst->st_mtim;
    pStamp->tsCtime = pst->st_ctim;
    pStamp->cLinks = pst->st_nlink;
    pStamp->cbSize = pst->st_size;
}

/* HostEntryStampOf - see findlist.h.  The modification time is left at
 * zero, which is always still. */
void HostEntryStampOf(ino_t ino, const struct timespec &tsCtime, FindStamp *pStamp)
{
    memset(pStamp, 0, sizeof *pStamp);
    pStamp->ino = ino;
    pStamp->tsCtime = tsCtime;
}

/* HostSameStamp - see findlist.h. */
bool HostSameStamp(const FindStamp &a, const FindStamp &b)
{
    return a.dev == b.dev && a.ino == b.ino && a.tsMtime.tv_sec == b.tsMtime.tv_sec &&
           a.tsMtime.tv_nsec == b.tsMtime.tv_nsec && a.tsCtime.tv_sec == b.tsCtime.tv_sec &&
           a.tsCtime.tv_nsec == b.tsCtime.tv_nsec && a.cLinks == b.cLinks && a.cbSize == b.cbSize;
}

/* HostViewStart - see findlist.h. */
void HostViewStart(struct timespec *ptsRead)
{
    clock_gettime(CLOCK_REALTIME, ptsRead);
    ptsRead->tv_sec += g_lShiftSeconds.load(std::memory_order_relaxed);
}

/* HostViewTake - see findlist.h.  Taken from the open folder before its
 * first entry is read, so that any change the read might miss moves the
 * stamp. */
bool HostViewTake(int fdDir, const struct timespec &tsRead, FindView *pView, struct stat *pstDir)
{
    struct stat st;
    if (fstat(fdDir, &st) != 0)
        return false;
    if (pstDir != nullptr)
        *pstDir = st;
    struct statfs stfs;
    HostStampOf(&st, &pView->stamp);
    pView->tsRead = tsRead;
    pView->fOurClock = fstatfs(fdDir, &stfs) == 0 && TimesFromOurClock((long)stfs.f_type);
    return true;
}

/* HostViewServes - see findlist.h: the rule above. */
bool HostViewServes(const FindView &view, const FindStamp &stampThen, const FindStamp &stampNow)
{
    time_t tStill = view.tsRead.tv_sec - VIEW_STILL_SECONDS;
    return view.fOurClock && stampThen.tsMtime.tv_sec < tStill && stampThen.tsCtime.tv_sec < tStill &&
           HostSameStamp(stampThen, stampNow);
}

/* HostViewShiftClock - see walk.h. */
void HostViewShiftClock(long lSeconds)
{
    g_lShiftSeconds.store(lSeconds, std::memory_order_relaxed);
}
