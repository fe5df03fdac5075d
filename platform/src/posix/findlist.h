/*
 * findlist.h - a folder's listing as the directory search makes it, shared
 * by the search itself (find.cpp) and the search-ahead (findahead.cpp),
 * which lists folders on worker threads ahead of a walk and hands the walk
 * those listings while their folders are unchanged.
 *
 * Internal to platform/, like host.h.
 */
#ifndef KARVEX_FINDLIST_H
#define KARVEX_FINDLIST_H

#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "host.h"

/* Every attribute bit a search may ask for, and no "must have" bit: the
 * mask of a listing that serves any later search of the same folder. */
#define FIND_ALL_ENTRIES (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED)

/* One entry as the search hands it out, with what tells whether its own
 * attributes changed since (any change of them moves its change time). */
struct FindEntry {
    std::string sName;
    HostFileInfo info;
    ino_t ino;
    struct timespec tsCtime;
};

/* What a change to a folder moves: its identity, its modification and
 * change times with their nanoseconds, its link count and size. */
struct FindStamp {
    dev_t dev;
    ino_t ino;
    struct timespec tsMtime;
    struct timespec tsCtime;
    nlink_t cLinks;
    off_t cbSize;
};

/* The folder a listing was read from, as it was opened for the read. */
struct FindFolder {
    std::string sHost;          /* its host path */
    FindStamp stamp;            /* from the fstat of the open folder */
    struct timespec tsRead;     /* the clock just before it was opened */
};

/*
 * HostListFolder - the entries of pszFileSpec's folder (the spec is a
 * folder part and a pattern, strlen < CCHMAXPATH) that match the pattern and
 * flAttribute, in search order, appended to *paEntry; the search's return
 * code (NO_ERROR even when nothing matched).  *pFolder, when not null, gets
 * the folder's host path and stamp; valid only on NO_ERROR.  cWide: how
 * many shares the entries of a large folder may be cut into, for the
 * search-ahead's threads to take (1: the calling thread alone; more only
 * from the search-ahead); the result is the same.  Safe from any thread.
 * In find.cpp.
 */
APIRET HostListFolder(PCSZ pszFileSpec, ULONG flAttribute, std::vector<FindEntry> *paEntry,
                      FindFolder *pFolder, unsigned cWide);

/* The stamp of a folder from its stat, and whether two stamps are one. */
void HostStampOf(const struct stat *pst, FindStamp *pStamp);
bool HostSameStamp(const FindStamp &a, const FindStamp &b);

/*
 * HostFindAheadTake - the search-ahead's answer to DosFindFirst(pszFileSpec,
 * flAttribute) on the walking thread: true with the matching entries in
 * *paEntry and the search's code in *prc when it answers, false when the
 * search must be made as usual (search-ahead off, another thread, another
 * pattern than "*", a folder outside the walk).  In findahead.cpp.
 */
bool HostFindAheadTake(PCSZ pszFileSpec, ULONG flAttribute, std::vector<FindEntry> *paEntry,
                       APIRET *prc);

/*
 * HostFindAheadShare - runs pfnShare(pv, i) for every i below cShares, on
 * the calling thread and on the search-ahead's threads that have nothing
 * else to do (its listers, the walk waiting for a listing), and returns
 * once all are done.  No thread is started for it.  In findahead.cpp.
 */
void HostFindAheadShare(size_t cShares, void (*pfnShare)(void *, size_t), void *pv);

/* What the search-ahead holds, for the layer's tests. */
struct HostFindAheadCounts {
    unsigned cWindow;               /* folders that may be listed ahead at most */
    unsigned cAhead;                /* folders listed or being listed, not reached yet */
    size_t cbAhead;                 /* the bytes of their listings */
    unsigned cWaiting;              /* folders found, not listed yet */
    unsigned cBusy;                 /* workers listing now */
    unsigned cNodes;                /* folders known at all */
    unsigned long cWorkerListings;  /* listings the workers made so far */
    unsigned long cServed;          /* searches answered from a listing made ahead */
};

/* HostFindAheadQuery - the counts, and with pasAhead the folders listed
 * ahead in the walk's order.  In findahead.cpp. */
void HostFindAheadQuery(HostFindAheadCounts *pCounts, std::vector<std::string> *pasAhead);

#endif /* KARVEX_FINDLIST_H */
