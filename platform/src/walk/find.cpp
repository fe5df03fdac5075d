/*
 * find.cpp - the directory search of the walk engine: a folder's listing
 * (HostListFolder) and the search the OS/2 face hands out (HostWalkSearch,
 * walk.h; DosFindFirst is in posix/dosfind.cpp).
 *
 * A search reads its whole folder at once: the entries must come in
 * name order without regard to case, which the host's readdir does not
 * give, so they are filtered, sorted and then handed out one per call.
 *
 * Only regular files and folders are listed.  A link to a file inside the
 * same drive is listed as the file; links to files elsewhere, links to
 * folders, dangling links, devices, FIFOs and sockets are left out so that a
 * walk can neither loop, block on a pipe nor leave its drive, and so is a
 * folder on which another mount lies (a file system, or a bind mount of
 * any folder, which keeps its device number: told by the mount's identity,
 * HostStatMount, in the stat the folder costs anyway), so that the walk of
 * C: on "/" stays out of /proc and /sys as "find -xdev" does.  Such a
 * folder is not listed but named, for the walk to say it left it out
 * (KitFindMountLeftOut).
 *
 * While a walk runs with the search-ahead on (findahead.cpp), the walking
 * thread's searches are answered from listings made the same way ahead of
 * it, as long as their folders are unchanged.  Those listings may spread
 * the entries of a large folder over the search-ahead's threads
 * (HostFindAheadShare; none is started for it): reading the names is
 * quick, the stat and attribute query of each entry are the cost, and one
 * folder of 18,000 manual pages held the walk for 70 ms behind one lister.
 * A folder of a million names is another matter: its read alone is 0.36 s
 * of one thread, so such a folder is read in parts too where the file
 * system allows (folderparts.cpp).
 *
 * A thread that reads nothing of a file's entry but its name (a walk,
 * KitFindFilesByName) has its files listed by name where no bit of a file
 * can leave it out: a regular file its folder's read names as one costs no
 * call of its own, so a folder of files costs its read and the sort (but
 * for a lister's folder whose read came from the device, ListedFromDevice,
 * whose files it stats only to bring their inodes in).  Its
 * folders and links are looked at as ever, since which of them are listed
 * rests on their stat.
 */
#include "findlist.h"
#include "kitext.h"
#include "kittune.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>


/*
 * StatFolderEntry - the stat of the entry pszName of the folder open as
 * fdDir (dir as resolved), true when it is a folder; *pfOtherMount when
 * another mount lies on it: one not the drive root's, or off every drive
 * one not the searched folder's.
 */
static bool StatFolderEntry(int fdDir, const char *pszName, const HostPath &dir, struct stat *pst,
                            bool *pfOtherMount)
{
    uint64_t ullMount, ullHome;
    if (HostStatMount(fdDir, pszName, AT_SYMLINK_NOFOLLOW, pst, &ullMount) != 0 ||
        !S_ISDIR(pst->st_mode))
        return false;
    if (dir.chDrive != 0) {
        *pfOtherMount = !HostOnRootMount(dir.sFloor, ullMount);
    } else {
        struct stat stDir;
        *pfOtherMount = HostStatMount(fdDir, "", AT_EMPTY_PATH, &stDir, &ullHome) != 0 ||
                        ullHome != ullMount;
    }
    return true;
}

/*
 * StatListable - the stat of an entry that the search may list, false for
 * anything it never lists.  d_type spares most entries the lstat; an entry
 * that the mask cannot match by its type alone is dropped before any stat.
 * A link counts only when it ends at a file under the searched folder's
 * drive root dir.sFloor (pszHost is the entry's host path); outside every
 * drive there is none to leave.  *pfLink: the entry is a link (known before
 * any verdict on it, listed or not).
 */
static bool StatListable(int fdDir, const char *pszName, unsigned char chType, const HostPath &dir,
                         const char *pszHost, ULONG flAttribute, struct stat *pst, bool *pfLink,
                         bool *pfOtherMount)
{
    bool fWantDirs = (flAttribute & FILE_DIRECTORY) != 0;
    bool fWantFiles = ((flAttribute >> 8) & FILE_DIRECTORY) == 0;

    if (chType == DT_UNKNOWN) {
        if (fstatat(fdDir, pszName, pst, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(pst->st_mode))
            chType = DT_LNK;
        else if (S_ISDIR(pst->st_mode))
            chType = DT_DIR;
        else if (S_ISREG(pst->st_mode))
            chType = DT_REG;
        else
            return false;
    }
    *pfLink = chType == DT_LNK;
    switch (chType) {
    case DT_REG:
        return fWantFiles && fstatat(fdDir, pszName, pst, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(pst->st_mode);
    case DT_DIR:
        return fWantDirs && StatFolderEntry(fdDir, pszName, dir, pst, pfOtherMount);
    case DT_LNK:
        /* Listed only when it ends at a regular file on the drive. */
        return fWantFiles && HostLinkFileAt(fdDir, pszName, pszHost, dir, pst);
    default:
        return false;
    }
}

/* FillWhole - the whole info of a listed entry, from its stat and its
 * attribute word. */
static void FillWhole(const struct stat &st, ULONG attr, FindWhole *pWhole)
{
    HostFileInfoFromStat(&st, attr, &pWhole->info);
    pWhole->ino = st.st_ino;
    pWhole->tsCtime = st.st_ctim;
}

/* FindNameAdd - see walk.h. */
bool FindNameAdd(std::vector<char> *paName, const char *pszName, size_t cch, uint32_t *poffName)
{
    size_t off = paName->size();
    if (cch > UINT8_MAX || cch >= UINT32_MAX - off)
        return false;
    paName->insert(paName->end(), pszName, pszName + cch + 1);
    *poffName = (uint32_t)off;
    return true;
}

/* AddLooked - entry ent named pszName, with pWhole its whole info or null,
 * appended to *pTo; false as FindNameAdd. */
static bool AddLooked(FindList *pTo, const char *pszName, FindEntry ent, const FindWhole *pWhole)
{
    size_t cch = strlen(pszName);
    if (!FindNameAdd(&pTo->achName, pszName, cch, &ent.offName))
        return false;
    ent.cchName = (uint8_t)cch;
    ent.iWhole = FIND_NO_WHOLE;
    if (pWhole != nullptr) {
        ent.iWhole = (uint32_t)pTo->aWhole.size();
        pTo->aWhole.push_back(*pWhole);
    }
    pTo->aEntry.push_back(ent);
    return true;
}

/* FindListAdd - see walk.h. */
bool FindListAdd(FindList *pTo, const FindList &from, const FindEntry &ent)
{
    return AddLooked(pTo, FindNameOf(from, ent), ent, FindWholeOf(from, ent));
}

/* FindListFree - see walk.h. */
void FindListFree(FindList *pList)
{
    std::vector<char>().swap(pList->achName);
    std::vector<FindEntry>().swap(pList->aEntry);
    std::vector<FindWhole>().swap(pList->aWhole);
}

/*
 * LookAtEntry - true with the entry pszName of the folder open on fdDir
 * (pszEntryHost its host path, chType its type from the read or
 * DT_UNKNOWN) in *pEnt (all but its offName and iWhole) when a search for
 * flAttribute lists it, its whole info in *pWhole with *pfWhole true when
 * it has one; *pfLink: it is a link.  The one look a search takes at an entry, for a listing and
 * for a link looked at again when a listing is served.  With FIND_BY_NAMES
 * a folder on which another mount lies is an entry marked fOtherMount, for
 * the search to name rather than list; with FIND_BY_NAMES
 * a file gets its name's bits alone and no whole info, after the same verdict:
 * a regular file by its type from the read needs no stat for it, anything
 * else is stat'ed as ever.
 */
static bool LookAtEntry(int fdDir, const HostPath &dir, const char *pszName, unsigned char chType,
                        const char *pszEntryHost, ULONG flAttribute, bool *pfNoXattr, bool *pfLink,
                        FindEntry *pEnt, FindWhole *pWhole, bool *pfWhole)
{
    struct stat st;
    bool fByName = (flAttribute & FIND_BY_NAMES) != 0;
    bool fFile = true;
    bool fOtherMount = false;
    *pfLink = false;
    if (!fByName || chType != DT_REG) {
        if (!StatListable(fdDir, pszName, chType, dir, pszEntryHost, flAttribute, &st, pfLink,
                          &fOtherMount))
            return false;
        fFile = !S_ISDIR(st.st_mode);
    }
    ULONG attr = fByName && fFile ? HostAttributeWord(pszName, false, true, 0)
                                  : HostAttributesAt(fdDir, pszEntryHost, pszName, &st, pfNoXattr);
    if (!HostMatchesMask(attr, flAttribute))
        return false;
    *pfWhole = !(fByName && fFile);
    if (*pfWhole)
        FillWhole(st, attr, pWhole);
    pEnt->attrFile = attr;
    pEnt->fOtherMount = fOtherMount;
    return true;
}


/* A share of a folder's names to look at: [iFrom, iTo) of aName.  Its
 * entries go to its own part of the folder's one array of results, which
 * has room for every name, so that a folder looked at by several threads
 * is held once, as by one. */
struct FindShare {
    int fdDir;
    const HostPath *pDir;
    const char *pchNames;               /* the names the read packed */
    const std::vector<FindName> *paName;
    size_t iFrom, iTo;
    ULONG flAttribute;
    FindEntry *pFound;                  /* room for iTo - iFrom entries */
    size_t cFound;
    std::vector<FindWhole> *paWhole;    /* the share's own whole infos, which its
                                           entries index from 0 */
    std::vector<std::string> *pasLink;  /* null, or where its links' names go */
    bool fLinksLater;                   /* with pasLink: links named, not looked at */
    bool fWarmInodes;                   /* files by name from the device: stat each anyway */
    ULONG ulPoster;                     /* the thread whose fdDir and pDir's run these are */
    const struct stat *pstDir;          /* fdDir's stat, or null when it could not be had */
    bool fLeftToPoster;                 /* another thread could not open the same folder */
};

/* HostFindWarmForce's word: -1 by the read's time, 0 never, 1 always. */
static std::atomic<int> g_iWarmForced{-1};
static std::atomic<unsigned long> g_cWarmed{0};    /* files stat'ed only to warm their inodes */

/*
 * ThreadBlocksRead - the blocks the calling thread has made the kernel read
 * from storage so far (its own count, RUSAGE_THREAD; 0 when it cannot be
 * had, which only leaves files unwarmed).
 */
static unsigned long long ThreadBlocksRead(void)
{
    struct rusage ru;
    if (getrusage(RUSAGE_THREAD, &ru) != 0)
        return 0;
    return (unsigned long long)ru.ru_inblock;
}

/*
 * ListedFromDevice - whether the read of a folder, begun when the calling
 * thread had read cBlocksBefore blocks (ThreadBlocksRead), came from the
 * device rather than the cache: its thread read blocks of storage meanwhile.
 * Files listed by name cost a listing no stat; a cold drive then reads each
 * file's inode inside its reader's open, where the stats of the listers
 * ahead of the walk used to read them while the readers read data (100,000
 * small files, cold: 2.0 s by stats, 2.35 s by name, 2.03 s by name with
 * the stats of a folder read from the device).  The time a read took says
 * less: a folder of a million names takes its reader 0.4 s of processor
 * from the cache alone, which a rule of speed took for a disk, and a
 * million stats then held the walk for half a second of a warm capsule.
 */
static bool ListedFromDevice(unsigned long long cBlocksBefore)
{
    int iForced = g_iWarmForced.load(std::memory_order_relaxed);
    if (iForced >= 0)
        return iForced == 1;
    return ThreadBlocksRead() > cBlocksBefore;
}

/* HostFindWarmForce - see walk.h. */
void HostFindWarmForce(int iForced)
{
    g_iWarmForced.store(iForced);
}

/* HostFindWarmedCount - see walk.h. */
unsigned long HostFindWarmedCount(void)
{
    return g_cWarmed.load(std::memory_order_relaxed);
}

/*
 * LookAtShare - each name of the share that the search lists, with its
 * stat and attribute word (a file by name: its name's bits alone), into its
 * pFound in the folder's order.
 */
static void LookAtShare(FindShare *pShare)
{
    const HostPath &dir = *pShare->pDir;
    std::string sEntryHost = dir.sHost == "/" ? "/" : dir.sHost + "/";
    size_t cchDirPart = sEntryHost.size();
    bool fNoXattr = false;
    for (size_t i = pShare->iFrom; i < pShare->iTo; i++) {
        const FindName &name = (*pShare->paName)[i];
        const char *pszName = pShare->pchNames + name.offName;
        /* A link's look follows its target and proves it under the drive
         * root, the dearest of a folder's; a listing made ahead would have
         * it passed over, as its serve looks at every link afresh. */
        if (pShare->fLinksLater && name.chType == DT_LNK) {
            pShare->pasLink->push_back(pszName);
            continue;
        }
        if (pShare->fWarmInodes && name.chType == DT_REG) {
            /* Its answer is not used: the stat only brings the file's inode
             * in from the device here, ahead of the walk, where the reader's
             * open would wait for it one file at a time. */
            struct stat stWarm;
            (void)fstatat(pShare->fdDir, pszName, &stWarm, AT_SYMLINK_NOFOLLOW);
            g_cWarmed.fetch_add(1, std::memory_order_relaxed);
        }
        sEntryHost.resize(cchDirPart);
        sEntryHost += pszName;
        bool fLink, fWhole;
        FindEntry *pEnt = &pShare->pFound[pShare->cFound];
        FindWhole whole;
        if (LookAtEntry(pShare->fdDir, dir, pszName, name.chType, sEntryHost.c_str(), pShare->flAttribute,
                        &fNoXattr, &fLink, pEnt, &whole, &fWhole)) {
            pEnt->offName = name.offName;
            pEnt->cchName = name.cchName;
            pEnt->iWhole = FIND_NO_WHOLE;
            if (fWhole) {
                pEnt->iWhole = (uint32_t)pShare->paWhole->size();
                pShare->paWhole->push_back(whole);
            }
            pShare->cFound++;
        }
        if (fLink && pShare->pasLink != nullptr)
            pShare->pasLink->push_back(pszName);
    }
}

/* HostFindReopenFolder - see findlist.h. */
int HostFindReopenFolder(const std::string &sHost, const struct stat &stWas)
{
    int fd = open(sHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !HostSameFile(st, stWas))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

/*
 * LookAtShareOf - share iShare of the array of shares pv, as
 * HostFindAheadShare runs it.  A lister opens in a file table of its own,
 * so the poster's descriptors of the folder and of the run's root name
 * nothing on another thread, or another file: there the share opens the
 * folder again by its path and keeps it only when it is the folder the
 * poster read, with a root descriptor of its own (HostFloorRunJoin).  A
 * share that cannot is left to the poster, whose descriptor still holds
 * the folder it read.
 */
static void LookAtShareOf(void *pv, size_t iShare)
{
    FindShare *pShare = &((FindShare *)pv)[iShare];
    if (HostThreadOrdinal() == pShare->ulPoster) {
        LookAtShare(pShare);
        return;
    }
    int fdDir = pShare->pstDir != nullptr ? HostFindReopenFolder(pShare->pDir->sHost, *pShare->pstDir) : -1;
    if (fdDir < 0) {
        pShare->fLeftToPoster = true;
        return;
    }
    HostPath dirOwn;
    HostFloorRunJoin(*pShare->pDir, &dirOwn);
    FindShare shareOwn = *pShare;
    shareOwn.fdDir = fdDir;
    shareOwn.pDir = &dirOwn;
    LookAtShare(&shareOwn);
    pShare->cFound = shareOwn.cFound;
    HostFloorRunEnd(&dirOwn);
    close(fdDir);
}

/* How many shares a folder of cNames names is cut into, with cWide the
 * most its caller allows (1: the calling thread alone). */
static size_t WideShares(size_t cNames, unsigned cWide)
{
    if (cWide <= 1 || cNames < FIND_WIDE_ENTRIES)
        return 1;
    return std::min<size_t>(cWide, cNames / FIND_WIDE_SHARE);
}

/* A share of a wide folder's sort: the run [iFrom, iTo) of pRow sorted where
 * it lies (fMerge false), or its two sorted runs [iFrom, iMid) and
 * [iMid, iTo) merged where they lie, the first moved out to pSpare first
 * (a run with no second, iMid == iTo, stays as it is). */
template <class LESS>
struct SortRun {
    HostSortItem *pRow, *pSpare;
    size_t iFrom, iMid, iTo;
    bool fMerge;
    const LESS *pfnLess;
};

template <class LESS>
static void SortRunShare(void *pv, size_t iShare)
{
    const SortRun<LESS> &run = ((const SortRun<LESS> *)pv)[iShare];
    const LESS &fnLess = *run.pfnLess;
    HostSortItem *pRow = run.pRow;
    if (!run.fMerge) {
        std::sort(pRow + run.iFrom, pRow + run.iTo, fnLess);
        return;
    }
    size_t cFirst = run.iMid - run.iFrom;
    if (run.iMid == run.iTo || !fnLess(pRow[run.iMid], pRow[run.iMid - 1]))
        return;                         /* in order already */
    std::copy(pRow + run.iFrom, pRow + run.iMid, run.pSpare);
    /* Forward from the front: what is written never passes what is still
     * to be read of the second run. */
    size_t iA = 0, iB = run.iMid, iOut = run.iFrom;
    while (iA < cFirst && iB < run.iTo)
        pRow[iOut++] = fnLess(pRow[iB], run.pSpare[iA]) ? pRow[iB++] : run.pSpare[iA++];
    while (iA < cFirst)
        pRow[iOut++] = run.pSpare[iA++];
}

/*
 * SortNames - aName (named in pchNames) in search order (HostSortByName).
 * A folder cut into cShares shares has its row of keys sorted in as many
 * runs, shared out among the search-ahead's threads (HostFindAheadShare),
 * and the runs then merged two at a time where they lie, each round's
 * merges shared out likewise: the sort of a folder of a million names held
 * its lister, and the walk waiting on it, for 0.17 s.  Each merge moves its
 * first run out to its own part of a spare row, which so needs room for
 * half the keys, not all of them (a second row of a million keys was a
 * sixth of the huge capsule's peak).  The spare row is made once, on the
 * calling thread, and freed before the entries are made.
 */
static void SortNames(std::vector<FindName> *paName, const char *pchNames, size_t cShares)
{
    auto fnName = [pchNames](const FindName &n) { return pchNames + n.offName; };
    if (cShares <= 1) {
        HostSortByName(paName, fnName);
        return;
    }
    HostSortByNameWith(paName, fnName, [cShares](std::vector<HostSortItem> *paItem, auto fnLess) {
        using LESS = decltype(fnLess);
        size_t cItems = paItem->size();
        std::vector<size_t> aiBound;
        std::vector<SortRun<LESS>> aRun;
        for (size_t k = 0; k <= cShares; k++)
            aiBound.push_back(cItems * k / cShares);
        for (size_t k = 0; k < cShares; k++)
            aRun.push_back(SortRun<LESS>{paItem->data(), nullptr, aiBound[k], aiBound[k], aiBound[k + 1],
                                         false, &fnLess});
        HostFindAheadShare(aRun.size(), SortRunShare<LESS>, aRun.data());
        std::vector<HostSortItem> aSpare;
        while (aiBound.size() > 2) {
            size_t cRuns = aiBound.size() - 1;
            size_t cSpare = 0;
            for (size_t k = 0; k + 1 < cRuns; k += 2)
                cSpare += aiBound[k + 1] - aiBound[k];
            if (aSpare.size() < cSpare)
                aSpare.resize(cSpare);
            std::vector<size_t> aiNext;
            aRun.clear();
            size_t offSpare = 0;
            for (size_t k = 0; k < cRuns; k += 2) {
                size_t iTo = aiBound[k + 1 < cRuns ? k + 2 : k + 1];
                aRun.push_back(SortRun<LESS>{paItem->data(), aSpare.data() + offSpare, aiBound[k],
                                             aiBound[k + 1], iTo, true, &fnLess});
                if (k + 1 < cRuns)
                    offSpare += aiBound[k + 1] - aiBound[k];
                aiNext.push_back(aiBound[k]);
            }
            aiNext.push_back(aiBound[cRuns]);
            HostFindAheadShare(aRun.size(), SortRunShare<LESS>, aRun.data());
            aiBound.swap(aiNext);
        }
    });
}

/*
 * LookAtNames - the listed entries among aName (named in pchNames), in its
 * order, into pOut's entries and whole infos: by the calling thread, or
 * for a large folder in up to cWide contiguous shares, which the
 * search-ahead's threads and the caller take among themselves.  With
 * pasLink, the names of the links among them go there too.  pOut's entries
 * have room for two more (the folder's "." and "..").
 */
static void LookAtNames(int fdDir, const HostPath &dir, const char *pchNames, const std::vector<FindName> &aName,
                        ULONG flAttribute, unsigned cWide, FindList *pOut,
                        std::vector<std::string> *pasLink, bool fLinksLater, bool fWarmInodes)
{
    size_t cShares = WideShares(aName.size(), cWide);
    std::vector<FindShare> aShare(cShares);
    std::vector<std::vector<std::string>> aasLink(pasLink != nullptr ? cShares : 0);
    std::vector<std::vector<FindWhole>> aaWhole(cShares);
    std::vector<FindEntry> &aFound = pOut->aEntry;
    aFound.clear();
    aFound.reserve(aName.size() + 2);
    aFound.resize(aName.size());
    struct stat stDir;
    bool fStatDir = cShares > 1 && fstat(fdDir, &stDir) == 0;
    ULONG ulPoster = HostThreadOrdinal();
    for (size_t i = 0; i < cShares; i++) {
        size_t iFrom = aName.size() * i / cShares;
        /* A whole search has a whole info for nearly every name; one by
         * name for its folders alone, which grow their row as they come. */
        if ((flAttribute & FIND_BY_NAMES) == 0)
            aaWhole[i].reserve(aName.size() * (i + 1) / cShares - iFrom);
        aShare[i] = FindShare{fdDir, &dir, pchNames, &aName, iFrom, aName.size() * (i + 1) / cShares,
                              flAttribute, aFound.data() + iFrom, 0, &aaWhole[i],
                              pasLink != nullptr ? &aasLink[i] : nullptr, pasLink != nullptr && fLinksLater,
                              fWarmInodes, ulPoster, fStatDir ? &stDir : nullptr, false};
    }
    if (cShares == 1)
        LookAtShare(&aShare[0]);
    else
        HostFindAheadShare(cShares, LookAtShareOf, aShare.data());
    for (FindShare &share : aShare)
        if (share.fLeftToPoster)
            LookAtShare(&share);
    /* Each share's entries close up behind the last share's, their whole
     * infos after the last share's too. */
    size_t cFound = 0;
    uint32_t cWholeBefore = 0;
    for (size_t i = 0; i < cShares; i++) {
        for (size_t k = 0; k < aShare[i].cFound; k++, cFound++) {
            FindEntry ent = aShare[i].pFound[k];
            if (ent.iWhole != FIND_NO_WHOLE)
                ent.iWhole += cWholeBefore;
            aFound[cFound] = ent;
        }
        cWholeBefore += (uint32_t)aaWhole[i].size();
    }
    aFound.resize(cFound);
    if (cShares == 1) {
        pOut->aWhole.swap(aaWhole[0]);
        if (pOut->aWhole.capacity() > pOut->aWhole.size() + pOut->aWhole.size() / 8 + 8)
            pOut->aWhole.shrink_to_fit();
    } else {
        pOut->aWhole.clear();
        pOut->aWhole.reserve(cWholeBefore + 2);
        for (std::vector<FindWhole> &aWhole : aaWhole) {
            pOut->aWhole.insert(pOut->aWhole.end(), aWhole.begin(), aWhole.end());
            std::vector<FindWhole>().swap(aWhole);
        }
    }
    if (cFound < aFound.capacity() / 2) {
        /* A search that lists few of many names keeps no room for them all. */
        std::vector<FindEntry> aFew;
        aFew.reserve(cFound + 2);
        aFew.insert(aFew.end(), aFound.begin(), aFound.end());
        aFound.swap(aFew);
    }
    for (std::vector<std::string> &asLink : aasLink)
        for (std::string &sLink : asLink)
            pasLink->push_back(std::move(sLink));
}

/*
 * KeepListedNames - when the entries of *pList, made of cNames names read,
 * name less than half of them (a search that lists few of a folder's
 * names: the read kept every one to sort them), only theirs are kept,
 * packed anew.
 */
static void KeepListedNames(FindList *pList, size_t cNames)
{
    if (pList->aEntry.size() >= cNames / 2)
        return;
    size_t cbListed = 0;
    for (const FindEntry &ent : pList->aEntry)
        cbListed += ent.cchName + 1u;
    if (cbListed >= pList->achName.size() / 2)
        return;
    std::vector<char> achKept;
    achKept.reserve(cbListed);
    for (FindEntry &ent : pList->aEntry) {
        (void)FindNameAdd(&achKept, FindNameOf(*pList, ent), ent.cchName, &ent.offName);
    }
    pList->achName.swap(achKept);
}

/* The "." or ".." entry of a folder that is not a drive's root, looked at
 * through the open folder fdDir, as its other entries are; pstKnown, when
 * not null, is the stat of what it names, taken through fdDir already (the
 * folder's own for "."), into *paDot with its name and whole info in
 * *pList. */
static void AddDotEntry(int fdDir, const std::string &sDirHost, const char *pszDot,
                        const char *pszPattern, ULONG flAttribute, const struct stat *pstKnown,
                        FindList *pList, std::vector<FindEntry> *paDot)
{
    if (!HostWildMatch(pszPattern, pszDot))
        return;
    struct stat st;
    if (pstKnown != nullptr)
        st = *pstKnown;
    else if (fstatat(fdDir, pszDot, &st, 0) != 0)
        return;
    if (!S_ISDIR(st.st_mode))
        return;
    std::string sHost = sDirHost + (strcmp(pszDot, ".") == 0 ? "" : "/..");
    ULONG attr = HostAttributesAt(fdDir, sHost.c_str(), pszDot, &st, nullptr);
    if (!HostMatchesMask(attr, flAttribute))
        return;
    FindEntry ent = {0, (uint32_t)pList->aWhole.size(), attr, false, (uint8_t)strlen(pszDot)};
    if (!FindNameAdd(&pList->achName, pszDot, ent.cchName, &ent.offName))
        return;
    FindWhole whole;
    FillWhole(st, attr, &whole);
    pList->aWhole.push_back(whole);
    paDot->push_back(ent);
}

/*
 * NeverListed - true for a name of type chType (from the read) that a
 * search for flAttribute never lists and need not name (fNamesLinks: its
 * links are named, listed or not): a file, a link or a folder of a kind it
 * does not admit, or anything but these.  Such a name is not even kept to
 * be sorted: the walk's search for folders in a folder of a million files
 * then holds only its folders' names.
 */
static bool NeverListed(unsigned char chType, ULONG flAttribute, bool fNamesLinks)
{
    bool fWantDirs = (flAttribute & FILE_DIRECTORY) != 0;
    bool fWantFiles = ((flAttribute >> 8) & FILE_DIRECTORY) == 0;
    switch (chType) {
    case DT_UNKNOWN:
        return false;
    case DT_REG:
        return !fWantFiles;
    case DT_LNK:
        return !fWantFiles && !fNamesLinks;
    case DT_DIR:
        return !fWantDirs;
    default:
        return true;
    }
}

/* HostFindKeepsName - see findlist.h. */
bool HostFindKeepsName(const FindNameRule &rule, const char *pszName, unsigned char chType)
{
    if (strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0)
        return false;
    return !NeverListed(chType, rule.flAttribute, rule.fNamesLinks) &&
           HostWildMatch(rule.pszPattern, pszName);
}

/* Splits a file spec into its folder part (with its separator or "x:") and
 * the pattern after it. */
static void SplitSpec(PCSZ pszSpec, std::string *psDir, std::string *psPattern)
{
    const char *pszLastSep = nullptr;
    for (const char *p = pszSpec; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            pszLastSep = p;
    const char *pszPattern = pszSpec;
    if (pszLastSep != nullptr)
        pszPattern = pszLastSep + 1;
    else if (pszSpec[0] != '\0' && pszSpec[1] == ':')
        pszPattern = pszSpec + 2;
    psDir->assign(pszSpec, (size_t)(pszPattern - pszSpec));
    psPattern->assign(pszPattern);
}

/*
 * HostListFolder - see findlist.h: every listable entry of the spec's folder
 * that matches its pattern and the attribute mask, in search order: "." and
 * ".." first (except at a drive's root), then by HostNameCompare.
 */
APIRET HostListFolder(PCSZ pszFileSpec, ULONG flAttribute, FindList *pList,
                      FindFolder *pFolder, bool fLinksLater, unsigned cWide)
{
    if (strlen(pszFileSpec) >= CCHMAXPATH)
        return ERROR_FILENAME_EXCED_RANGE;
    std::string sDir, sPattern;
    SplitSpec(pszFileSpec, &sDir, &sPattern);

    HostPath dir;
    APIRET rc = HostResolvePath(sDir.empty() ? "." : sDir.c_str(), &dir);
    if (rc != NO_ERROR)
        return rc;
    if (!dir.fStat)
        return HostErrorIn(HOST_ERR_FOLDER, dir.iStatErrno);
    if (!S_ISDIR(dir.st.st_mode))
        return ERROR_PATH_NOT_FOUND;

    struct timespec tsRead;
    if (pFolder != nullptr)
        HostViewStart(&tsRead);
    DIR *pDir = opendir(dir.sHost.c_str());
    if (pDir == nullptr)
        return HostErrorIn(HOST_ERR_FOLDER, errno);
    int fdDir = dirfd(pDir);
    /* The view's stat of the open folder is its "." entry's too. */
    struct stat stDir;
    bool fDirStat = false;
    if (pFolder != nullptr) {
        fDirStat = HostViewTake(fdDir, tsRead, &pFolder->view, &stDir);
        if (!fDirStat) {
            closedir(pDir);
            return ERROR_PATH_NOT_FOUND;
        }
        pFolder->sHost = dir.sHost;
        pFolder->dir = dir;
        pFolder->asLink.clear();
    }

    /* A lister's listing by name watches its read of the folder: one that
     * came from the device (ListedFromDevice) has its files' inodes there
     * too. */
    bool fWatched = fLinksLater && (flAttribute & FIND_BY_NAMES) != 0;
    unsigned long long cBlocksBefore = fWatched ? ThreadBlocksRead() : 0;
    /* The names are packed as they are read, and the listing keeps them:
     * its entries point into them. */
    FindList list;
    std::vector<FindName> aName;
    FindNameRule rule = {sPattern.c_str(), flAttribute, pFolder != nullptr};
    if (!HostReadFolderInParts(fdDir, fDirStat ? &stDir : nullptr, dir.sHost, rule, cWide,
                               &list.achName, &aName)) {
        while (struct dirent *pEnt = readdir(pDir)) {
            const char *pszName = pEnt->d_name;
            if (!HostFindKeepsName(rule, pszName, pEnt->d_type))
                continue;
            size_t cchName = strlen(pszName);
            FindName name = {0, pEnt->d_type, (uint8_t)cchName};
            if (!FindNameAdd(&list.achName, pszName, cchName, &name.offName)) {
                closedir(pDir);
                return ERROR_NOT_ENOUGH_MEMORY;
            }
            aName.push_back(name);
        }
    }
    /* The row of names grew by doubling; it is kept as long as the listing,
     * so its spare room goes now, while the sort's rows that come next are
     * not yet made and the copy raises no peak. */
    if (list.achName.capacity() > list.achName.size() + list.achName.size() / 8 + 64)
        list.achName.shrink_to_fit();
    bool fWarmInodes = fWatched && ListedFromDevice(cBlocksBefore);
    /* In search order before they are looked at, so that the entries (and
     * the links named) come out in it, each made in its place: a name's
     * place in the row read is 8 bytes to move about, and its bytes stay
     * where the read put them. */
    SortNames(&aName, list.achName.data(), WideShares(aName.size(), cWide));
    /* The links this listing looks at are judged against one check of the
     * drive root, as a serve's are (HostListLinks): the verdict decides
     * only what is listed, and every read is checked again on its own
     * descriptor.  Failing it, each link checks the root itself. */
    if (dir.chDrive != 0 &&
        std::any_of(aName.begin(), aName.end(), [](const FindName &n) { return n.chType == DT_LNK; }) &&
        !(fLinksLater && pFolder != nullptr))
        HostFloorRunStart(&dir);
    std::vector<FindEntry> aDot;
    LookAtNames(fdDir, dir, list.achName.data(), aName, flAttribute, cWide, &list,
                pFolder != nullptr ? &pFolder->asLink : nullptr, fLinksLater, fWarmInodes);
    HostFloorRunEnd(&dir);
    KeepListedNames(&list, aName.size());
    std::vector<FindName>().swap(aName);
    if (!dir.fDriveRoot) {
        AddDotEntry(fdDir, dir.sHost, ".", sPattern.c_str(), flAttribute, fDirStat ? &stDir : nullptr,
                    &list, &aDot);
        AddDotEntry(fdDir, dir.sHost, "..", sPattern.c_str(), flAttribute, nullptr, &list, &aDot);
    }
    closedir(pDir);

    /* The dots go in front within the room LookAtNames left, so that a
     * large folder is never copied. */
    list.aEntry.insert(list.aEntry.begin(), aDot.begin(), aDot.end());
    if (pList->aEntry.empty()) {
        std::swap(*pList, list);
    } else {
        for (const FindEntry &ent : list.aEntry)
            if (!FindListAdd(pList, list, ent))
                return ERROR_NOT_ENOUGH_MEMORY;
    }
    return NO_ERROR;
}

/*
 * HostListLinks - see findlist.h.  Each link is looked at by the one look
 * every entry of a search gets.  The drive root is checked once for
 * the whole serve (HostFloorRunStart), not at each link: a root turned
 * while the links are looked at changes only which of them are listed,
 * never what is read, since every read is checked again on its own
 * descriptor (HostOpenRead).  A root that cannot be resolved now leaves the
 * run unset, and each link then fails its own check as it would alone.
 */
void HostListLinks(const FindFolder &folder, int fdDir, ULONG flAttribute, FindList *pList)
{
    if (folder.asLink.empty())
        return;
    HostPath dir = folder.dir;
    HostFloorRunStart(&dir);
    std::string sEntryHost = folder.sHost == "/" ? "/" : folder.sHost + "/";
    size_t cchDirPart = sEntryHost.size();
    bool fNoXattr = false;
    for (const std::string &sLink : folder.asLink) {
        sEntryHost.resize(cchDirPart);
        sEntryHost += sLink;
        bool fLink, fWhole;
        FindEntry ent;
        FindWhole whole;
        if (LookAtEntry(fdDir, dir, sLink.c_str(), DT_LNK, sEntryHost.c_str(), flAttribute,
                        &fNoXattr, &fLink, &ent, &whole, &fWhole))
            (void)AddLooked(pList, sLink.c_str(), ent, fWhole ? &whole : nullptr);
    }
    HostFloorRunEnd(&dir);
}

/* HostWalkSearch - see walk.h. */
APIRET HostWalkSearch(PCSZ pszFileSpec, ULONG flSearch, FindList *pList)
{
    APIRET rc;
    if (!HostFindAheadTake(pszFileSpec, flSearch, pList, &rc))
        rc = HostListFolder(pszFileSpec, flSearch, pList, nullptr, false, 1);
    return rc;
}
