/*
 * findlist.h - inside the walk engine: a folder's listing as the directory
 * search makes it, shared by the search itself (find.cpp), the
 * search-ahead (findahead.cpp), which lists folders on worker threads
 * ahead of a walk and hands the walk those listings while their folders
 * are unchanged, the kept folded names (foldcache.cpp) and the rule for
 * views (stamp.cpp).
 *
 * Internal to platform/src/walk/: the rest of the layer includes walk.h.
 */
#ifndef KARVEX_FINDLIST_H
#define KARVEX_FINDLIST_H

#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "walk.h"

/* Every attribute bit a search may ask for, and no "must have" bit: the
 * mask of a listing that serves any later search of the same folder that
 * lists its files the same way (FIND_BY_NAMES or not). */
#define FIND_ALL_ENTRIES (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED)

/* What a change to a folder moves: its identity, its modification and
 * change times with their nanoseconds, its link count and size.  An
 * entry's stamp (HostEntryStampOf) holds its identity and change time
 * alone, which any change of its own attributes moves. */
struct FindStamp {
    dev_t dev;
    ino_t ino;
    struct timespec tsMtime;
    struct timespec tsCtime;
    nlink_t cLinks;
    off_t cbSize;
};

/* A view of a folder: when and how it was read, for the rule that says
 * whether it may still be served (HostViewServes, stamp.cpp). */
struct FindView {
    FindStamp stamp;            /* from the fstat of the open folder, before its first entry */
    struct timespec tsRead;     /* the process clock just before the folder was opened */
    bool fOurClock;             /* its file system stamps times from this machine's clock */
};

/* The folder a listing was read from, as it was opened for the read. */
struct FindFolder {
    std::string sHost;          /* its host path */
    FindView view;
    HostPath dir;               /* as resolved for the read: what its links are judged by */
    /* Every link among its names, listed or not, in search order: a link's
     * verdict rests on its target, which no stamp of this folder shows. */
    std::vector<std::string> asLink;
};

/*
 * HostViewStart - the process clock as the rule reads it, into *ptsRead,
 * taken just before a folder is opened for a view.
 * HostViewTake - the view of the folder open on fdDir, read from now on,
 * into *pView, and with pstDir the stat it was taken from; false when the
 * folder cannot be stat'ed (no view then).
 * HostViewServes - true when a view may be served now: stampThen (the
 * folder's own stamp in the view, or an entry's taken during its read)
 * equals stampNow, a fresh stat's, and is too old for a change after the
 * read to have kept it.  The rule and its reasons are in stamp.cpp.
 */
void HostViewStart(struct timespec *ptsRead);
bool HostViewTake(int fdDir, const struct timespec &tsRead, FindView *pView, struct stat *pstDir = nullptr);
bool HostViewServes(const FindView &view, const FindStamp &stampThen, const FindStamp &stampNow);

/* A name as the folder's read gave it (at offName among the names the read
 * packed), and its type there. */
struct FindName {
    uint32_t offName;
    unsigned char chType;
    uint8_t cchName;
};

/* Which names a folder's read keeps for its listing: those the pattern
 * matches that a search for flAttribute may list (fNamesLinks: its links
 * are named, listed or not), never "." and "..".  HostFindKeepsName asks it
 * of one name.  In find.cpp. */
struct FindNameRule {
    const char *pszPattern;
    ULONG flAttribute;
    bool fNamesLinks;
};
bool HostFindKeepsName(const FindNameRule &rule, const char *pszName, unsigned char chType);

/*
 * HostFindReopenFolder - the folder at host path sHost opened again on the
 * calling thread (a descriptor never crosses threads), kept only when it is
 * the folder whose stat was stWas: its descriptor, or -1.  In find.cpp.
 */
int HostFindReopenFolder(const std::string &sHost, const struct stat &stWas);

/*
 * HostReadFolderInParts - the names of the folder open on fdDir (its fstat
 * *pstDir, null when the caller has none: then it is read as one stream;
 * host path sHost) that rule keeps, in the folder's own order, read in parts at once
 * on the search-ahead's threads (HostFindAheadShare), into *pachName (packed)
 * and *paName: true when the folder was read so, false when it is to be
 * read as one stream (narrow, cWide 1, a file system whose positions are
 * not its names' hashes, the fallback forced, a seam between two parts that
 * did not join because the folder changed meanwhile).  What the parts give
 * is what one stream would have.  In folderparts.cpp.
 */
bool HostReadFolderInParts(int fdDir, const struct stat *pstDir, const std::string &sHost,
                           const FindNameRule &rule, unsigned cWide, std::vector<char> *pachName,
                           std::vector<FindName> *paName);

/*
 * HostListFolder - the entries of pszFileSpec's folder (the spec is a
 * folder part and a pattern, strlen < CCHMAXPATH) that match the pattern and
 * flAttribute, in search order, appended to *pList; the search's return
 * code (NO_ERROR even when nothing matched).  With FIND_BY_NAMES in
 * flAttribute its files are given by name.  *pFolder, when not null, gets
 * the folder's host path and stamp and the names of its links (asLink);
 * valid only on NO_ERROR.  fLinksLater (only with pFolder): the links are
 * named there but not looked at and not among the entries, for a listing
 * whose links are looked at when it is served (HostListLinks).  cWide: how
 * many shares the entries of a large folder may be cut into, for the
 * search-ahead's threads to take (1: the calling thread alone; more only
 * from the search-ahead); the result is the same.  Safe from any thread.
 * In find.cpp.
 */
APIRET HostListFolder(PCSZ pszFileSpec, ULONG flAttribute, FindList *pList,
                      FindFolder *pFolder, bool fLinksLater, unsigned cWide);

/* The stamp of a folder from its stat, an entry's, and whether two stamps
 * are one. */
void HostStampOf(const struct stat *pst, FindStamp *pStamp);
void HostEntryStampOf(ino_t ino, const struct timespec &tsCtime, FindStamp *pStamp);
bool HostSameStamp(const FindStamp &a, const FindStamp &b);

/*
 * HostListLinks - the entries a search for flAttribute lists now among the
 * links asLink of the folder listed into *pFolder, each looked at afresh as
 * HostListFolder looks at it, appended to *pList in search order.
 * fdDir is that folder, opened by the caller and proved to be as listed
 * (its stamp, by the rule for views) by the open's own stat: then every
 * name listed as a link still is that link, and only where it leads is
 * looked at.  In find.cpp.
 */
void HostListLinks(const FindFolder &folder, int fdDir, ULONG flAttribute, FindList *pList);

/*
 * HostFindAheadTake - the search-ahead's answer to DosFindFirst(pszFileSpec,
 * flAttribute) on the walking thread: true with the matching entries in
 * *pList and the search's code in *prc when it answers, false when the
 * search must be made as usual (search-ahead off, another thread, another
 * pattern than "*", a folder outside the walk).  In findahead.cpp.
 */
bool HostFindAheadTake(PCSZ pszFileSpec, ULONG flAttribute, FindList *pList,
                       APIRET *prc);

/*
 * HostFindAheadShare - runs pfnShare(pv, i) for every i below cShares, on
 * the calling thread and on the search-ahead's threads that have nothing
 * else to do (its listers, the walk waiting for a listing), and returns
 * once all are done.  No thread is started for it.  In findahead.cpp.
 */
void HostFindAheadShare(size_t cShares, void (*pfnShare)(void *, size_t), void *pv);

#endif /* KARVEX_FINDLIST_H */
