/*
 * walk.h - the walk engine, as the rest of the host layer (and its tests)
 * sees it: a folder's search in the search order, the search-ahead that
 * lists a walk's folders on lister threads before the walk reaches them,
 * and the kept folded names of the case-insensitive lookup.
 *
 * The engine knows no OS/2 handle or record: the directory search's OS/2
 * face (DosFindFirst, DosFindNext, DosFindClose and the KitFind*
 * extensions, posix/dosfind.cpp) hands out what it gives.  Nor does it know
 * its caller's policy: which folders a walk enters, and which of their
 * paths fit the walk's buffers, come in with the search-ahead's start
 * (HostWalkAhead, KITWALKRULE).   What is internal to the engine (a
 * listing's folder and stamp, the view rule, the shares of a wide folder)
 * is in findlist.h, which nothing outside this folder includes.
 *
 * Internal to platform/, like host.h.
 */
#ifndef KARVEX_WALK_H
#define KARVEX_WALK_H

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

#include "host.h"
#include "kitext.h"

/* The layer's own bit of a search's mask, above every OS/2 bit (which
 * HostMatchesMask alone reads): the files it lists are given by name
 * (KitFindFilesByName), with no look at their stat or user.DOSATTRIB.
 * The search's face sets it, never its caller; a listing's mask carries
 * it, so that a listing made by names serves only a search made by names. */
#define FIND_BY_NAMES    0x00010000u

/* What a stat and the attribute query told of one entry: its info, with
 * what tells whether its own attributes changed since (any change of them
 * moves its change time). */
struct FindWhole {
    HostFileInfo info;
    ino_t ino;
    struct timespec tsCtime;
};

/* No whole info: a file listed by name, which has its name's bits alone. */
#define FIND_NO_WHOLE 0xFFFFFFFFu

/* One entry as the search hands it out: its name, at offName in its
 * listing's names, its attribute word, and where its whole info is in the
 * listing's aWhole.  A file listed by name has none (FIND_NO_WHOLE): its
 * size, times, ino and change time count as zero (no stamp is taken of a
 * file; a folder's entry is always whole). */
struct FindEntry {
    uint32_t offName;
    uint32_t iWhole;
    ULONG attrFile;
    bool fOtherMount;           /* a folder another mount lies on: named, never listed */
    uint8_t cchName;            /* its length (a host name has at most 255 bytes) */
};

/*
 * A search's answer: its entries in search order, their names packed one
 * after another (each with its terminator) and the whole info of those that
 * have it.  A folder of a million files listed by name costs its names and
 * 16 bytes an entry, where a string and a whole info each cost six times
 * that.  Names no entry points at may lie among achName (a folder's read
 * keeps every name it had to sort).
 */
struct FindList {
    std::vector<char> achName;
    std::vector<FindEntry> aEntry;
    std::vector<FindWhole> aWhole;
};

/* The name of ent, an entry of list. */
inline const char *FindNameOf(const FindList &list, const FindEntry &ent)
{
    return list.achName.data() + ent.offName;
}

/* The whole info of ent, or null for a file listed by name. */
inline const FindWhole *FindWholeOf(const FindList &list, const FindEntry &ent)
{
    return ent.iWhole == FIND_NO_WHOLE ? nullptr : &list.aWhole[ent.iWhole];
}

/*
 * FindNameAdd - pszName (cch bytes, at most 255) packed at the end of
 * *paName, its offset into *poffName; false when the names would pass what
 * an offset holds, or the name what a host name holds.
 * FindListAdd - a copy of entry ent of from, with its name and whole info,
 * appended to *pTo (which may not be from); false as FindNameAdd.
 * FindListFree - frees all a list holds.  In find.cpp.
 */
bool FindNameAdd(std::vector<char> *paName, const char *pszName, size_t cch, uint32_t *poffName);
bool FindListAdd(FindList *pTo, const FindList &from, const FindEntry &ent);
void FindListFree(FindList *pList);

/* ---- The search (find.cpp) --------------------------------------------- */

/*
 * HostWalkSearch - the entries of pszFileSpec's folder (a folder part and
 * a pattern) that flSearch admits (OS/2 bits, FIND_BY_NAMES too), in
 * search order, appended to *pList, folders another mount lies on among
 * them (fOtherMount); the search's return code (NO_ERROR even when nothing
 * matched).  On the walking thread the search-ahead answers it when it
 * can; every answer is what the search gives without it.  Safe from any
 * thread.
 */
APIRET HostWalkSearch(PCSZ pszFileSpec, ULONG flSearch, FindList *pList);

/* ---- The search-ahead (findahead.cpp) ---------------------------------- */

/*
 * HostWalkAhead - with pRule, starts the search-ahead afresh for the walk
 * the calling thread is about to make, the folders it lists ahead chosen
 * by the caller's rule alone (KITWALKRULE, kitext.h; copied, and asked on
 * the listers' threads); with null, stops it (its listers end, every
 * listing is freed).
 */
void HostWalkAhead(const KITWALKRULE *pRule);

/* What the search-ahead holds, for the layer's tests. */
struct HostFindAheadCounts {
    unsigned cWindow;               /* folders that may be listed ahead at most */
    unsigned cAhead;                /* folders listed or being listed, not reached yet */
    size_t cbAhead;                 /* the bytes of their listings */
    unsigned cWaiting;              /* folders found, not listed yet */
    unsigned cBusy;                 /* workers listing now */
    unsigned cRoomWaiters;          /* workers that found the window full, asleep
                                       until it drains to its refill mark */
    unsigned cNodes;                /* folders known at all */
    unsigned long cWorkerListings;  /* listings the workers made so far */
    unsigned long cServed;          /* searches answered from a listing made ahead */
    unsigned cSpent;                /* folders the walk let go, not yet deleted by a lister */
};

/* HostFindAheadForce - for the tests: 0 keeps the search-ahead off
 * whatever KitFindAhead is asked for, and 1 turns it on for a walk of one
 * thread too (a budget of 1 then gets one lister outside it;
 * KitFindAhead(FALSE) still stops it); -1 does as asked.  Takes effect at
 * the next KitFindAhead. */
void HostFindAheadForce(int iForced);

/* HostFindAheadQuery - the counts, and with pasAhead the folders listed
 * ahead in the walk's order. */
void HostFindAheadQuery(HostFindAheadCounts *pCounts, std::vector<std::string> *pasAhead);

/* HostFindWarmForce - for the tests: whether a lister's listing by name
 * stats its regular files anyway, to bring their inodes in from the
 * device: 1 always, 0 never, -1 when the folder's read came from the
 * device (the default).  HostFindWarmedCount - the files so stat'ed in the
 * process so far.  In find.cpp. */
void HostFindWarmForce(int iForced);
unsigned long HostFindWarmedCount(void);

/* HostFindPartsCount - for the tests: the folders read in parts at once
 * (several threads, each a range of the folder's hashed positions) in the
 * process so far.  In folderparts.cpp. */
unsigned long HostFindPartsCount(void);

/* HostFindPartsForce - for the tests: folders of cbFrom bytes or more are
 * read in parts of cbPart bytes (at most FIND_WIDE_MAX_SHARES), so that a
 * small tree has many parts, some of them empty; 0, 0: kittune.h's sizes.
 * In folderparts.cpp. */
void HostFindPartsForce(unsigned long cbFrom, unsigned long cbPart);

/* For the tests: every view is judged as if read lSeconds later than it
 * was, so that a tree built just now counts as still without a wait (0:
 * as it is).  In stamp.cpp. */
void HostViewShiftClock(long lSeconds);

/* ---- Case-insensitive lookup (foldcache.cpp) ---------------------------- */

/* The entry of host folder sDir ("" for the working directory) whose name
 * equals pszName under folding, the first in name order, into *psFound;
 * false when there is none or the folder cannot be read.  A folder's names
 * are kept while it is unchanged; safe from any thread. */
bool HostFoldLookup(const std::string &sDir, const char *pszName, std::string *psFound);

/* True only when the names kept of host folder sDir ("" for the working
 * directory) answer for it now by the rule for views and hold no name
 * equal to pszName under folding, so that none is there as written either;
 * false when they say otherwise or nothing kept answers.  One stat of the
 * folder; it never reads the folder.  Asked only where the rule of
 * HostRelativeAbsent (resolve.cpp) says a lookup may be spared. */
bool HostFoldKeptAbsent(const std::string &sDir, const char *pszName);

/* How many folders HostFoldLookup has read in full so far (for the tests
 * that show what the kept names spare). */
unsigned long HostFoldReads(void);

/* For the tests: with false, nothing is kept and every lookup reads its
 * folder, as without the cache; true (the start) keeps folders again. */
void HostFoldCacheForce(bool fOn);

#endif /* KARVEX_WALK_H */
