/*
 * foldcache.cpp - the case-insensitive lookup's scan of a folder, kept
 * while the folder is unchanged.
 *
 * A name that is not there as written costs a read of its whole folder, in
 * search of a name that differs only in case.  A check of a capsule whose
 * files were deleted asks that of one large folder again and again (2,000
 * missing files in a folder of 200,000 cost 2,000 full reads), so the last
 * few folders read are kept, and a folder is read again only when it has
 * changed.
 *
 * A kept folder is a view of it (stamp.cpp): every lookup stats the folder
 * afresh and answers from what is kept only while the one rule for views
 * says the folder is the one that was read.  A folder renamed away,
 * replaced, given a new entry or changed just before its read is read
 * again rather than answered from stale names; on a file system whose
 * clock is not ours nothing is kept.
 *
 * What is kept of a folder is bounded whatever its size.  Up to
 * FOLD_NAMES_BYTES of names are kept as they are: one buffer, each name with
 * its terminator, and offsets sorted by HostNameCompare, so that the first
 * of the names equal under folding is the one the search order lists
 * first.  A larger folder keeps an index of its folded names instead, a
 * fixed FOLD_INDEX_BITS of bits that each name's hash sets FOLD_INDEX_PROBES
 * of: a name whose bits are not all set is in no case there, with no read
 * at all, which is the lookup of a missing name; one whose bits are set
 * (there in another case, or now and then a name that only shares its
 * bits) is found by one read of the folder, as without the cache.  All kept
 * folders together stay within FOLD_CACHE_FOLDERS and FOLD_CACHE_BYTES.
 *
 * One mutex guards the kept folders; the reads themselves run outside it,
 * so the read-ahead's workers look names up at once.  A lookup that finds
 * its folder being read by another thread waits for that read instead of
 * making its own: eight workers missing names in one folder of 200,000 at
 * the same moment read it once, not eight times over with eight copies of
 * its names.  The cache is never freed: a worker may still look a name up
 * while the process ends.
 */
#include "findlist.h"
#include "kittune.h"

#include <dirent.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <vector>


struct FoldFolder {
    FindView view;
    std::vector<char> abNames;          /* every name with its terminator */
    std::vector<uint32_t> aoSorted;     /* offsets into abNames, in name order */
    std::vector<uint64_t> aullIndex;    /* a larger folder's index instead; else empty */
    size_t cbKept = 0;
    unsigned long long ullUsed = 0;     /* for evicting the least recently used */
};

/* What the kept folder says of a name; FOLD_NOT_KEPT: no kept folder
 * serves. */
enum FoldAnswer { FOLD_ABSENT, FOLD_FOUND, FOLD_UNSURE, FOLD_NOT_KEPT };

static HostLock g_lockFold;
static HostCond g_condRead;                 /* a read has ended */

/* The kept folders, under g_lockFold. */
static std::vector<FoldFolder> &KeptFolders(void)
{
    static std::vector<FoldFolder> *paFolder = new std::vector<FoldFolder>();
    return *paFolder;
}
static size_t g_cbKept = 0;                 /* under g_lockFold */
/* The stamps of the folders being read now, under g_lockFold. */
static std::vector<FindStamp> &FoldersBeingRead(void)
{
    static std::vector<FindStamp> *paStamp = new std::vector<FindStamp>();
    return *paStamp;
}
static unsigned long long g_ullTick = 0;    /* under g_lockFold */
static unsigned long g_cReads = 0;          /* under g_lockFold */
static std::atomic<bool> g_fOn{true};       /* HostFoldCacheForce */

/* The index's bit for a name's hash and one of its probes. */
static size_t IndexBit(uint64_t ullHash, unsigned iProbe)
{
    uint64_t ullStep = (ullHash >> 32) | 1;
    return (size_t)((ullHash + iProbe * ullStep) & (FOLD_INDEX_BITS - 1));
}

static void IndexAdd(std::vector<uint64_t> *paullIndex, const char *pszName)
{
    uint64_t ullHash = HostNameHashFold(pszName);
    for (unsigned i = 0; i < FOLD_INDEX_PROBES; i++) {
        size_t iBit = IndexBit(ullHash, i);
        (*paullIndex)[iBit / 64] |= 1ULL << (iBit % 64);
    }
}

static bool IndexMayHold(const std::vector<uint64_t> &aullIndex, const char *pszName)
{
    uint64_t ullHash = HostNameHashFold(pszName);
    for (unsigned i = 0; i < FOLD_INDEX_PROBES; i++) {
        size_t iBit = IndexBit(ullHash, i);
        if ((aullIndex[iBit / 64] & (1ULL << (iBit % 64))) == 0)
            return false;
    }
    return true;
}

/* The first name of a folder, in name order, equal to pszName under
 * folding, into *psFound: FOLD_FOUND; FOLD_ABSENT when there is none;
 * FOLD_UNSURE when only a read of the folder can tell.  Under g_lockFold. */
static FoldAnswer SearchKept(const FoldFolder &folder, const char *pszName, std::string *psFound)
{
    if (!folder.aullIndex.empty())
        return IndexMayHold(folder.aullIndex, pszName) ? FOLD_UNSURE : FOLD_ABSENT;
    const char *pbNames = folder.abNames.data();
    auto it = std::lower_bound(folder.aoSorted.begin(), folder.aoSorted.end(), pszName,
                               [pbNames](uint32_t o, const char *pszKey) {
                                   return HostNameCompareFold(pbNames + o, pszKey) < 0;
                               });
    if (it == folder.aoSorted.end() || !HostNameEqualFold(pbNames + *it, pszName))
        return FOLD_ABSENT;
    psFound->assign(pbNames + *it);
    return FOLD_FOUND;
}

/* The kept folder that may answer for the folder whose stamp is now
 * stampNow, or nullptr.  Under g_lockFold. */
static FoldFolder *FindKept(const FindStamp &stampNow)
{
    for (FoldFolder &folder : KeptFolders())
        if (HostViewServes(folder.view, folder.view.stamp, stampNow))
            return &folder;
    return nullptr;
}

/* AskKept - what the kept folder that serves the folder whose stamp is now
 * stampNow says of pszName (SearchKept), its use noted; FOLD_NOT_KEPT when
 * none serves.  Under g_lockFold. */
static FoldAnswer AskKept(const FindStamp &stampNow, const char *pszName, std::string *psFound)
{
    FoldFolder *pKept = FindKept(stampNow);
    if (pKept == nullptr)
        return FOLD_NOT_KEPT;
    pKept->ullUsed = ++g_ullTick;
    return SearchKept(*pKept, pszName, psFound);
}

/* The folder sDir names ("" the working directory), as the lookups stat it. */
static const char *FolderName(const std::string &sDir)
{
    return sDir.empty() ? "." : sDir.c_str();
}

/* The stamp of the folder pszDir now; false when it is no folder. */
static bool FolderStampNow(const char *pszDir, FindStamp *pStamp)
{
    struct stat st;
    if (stat(pszDir, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    HostStampOf(&st, pStamp);
    return true;
}

/*
 * KeepFolder - adds a folder read in full, evicting the least recently used
 * ones until the bounds hold again.  A folder of the same identity that is
 * kept already (an older state of it, or a twin read by another thread)
 * gives way.
 */
static void KeepFolder(FoldFolder *pNew)
{
    std::vector<FoldFolder> &aFolder = KeptFolders();
    HostHold hold(g_lockFold);
    for (size_t i = 0; i < aFolder.size(); i++) {
        if (aFolder[i].view.stamp.dev == pNew->view.stamp.dev &&
            aFolder[i].view.stamp.ino == pNew->view.stamp.ino) {
            g_cbKept -= aFolder[i].cbKept;
            aFolder.erase(aFolder.begin() + (ptrdiff_t)i);
            break;
        }
    }
    while (!aFolder.empty() &&
           (aFolder.size() >= FOLD_CACHE_FOLDERS || g_cbKept + pNew->cbKept > FOLD_CACHE_BYTES)) {
        auto itOldest = std::min_element(aFolder.begin(), aFolder.end(),
                                         [](const FoldFolder &a, const FoldFolder &b) {
                                             return a.ullUsed < b.ullUsed;
                                         });
        g_cbKept -= itOldest->cbKept;
        aFolder.erase(itOldest);
    }
    pNew->ullUsed = ++g_ullTick;
    g_cbKept += pNew->cbKept;
    aFolder.push_back(std::move(*pNew));
}

/*
 * ReadFolder - the first name of the open folder pDir in name order that
 * equals pszName under folding into *psFound (true when there is one); with
 * pFolder, what is kept of the folder too: its names, or once they pass
 * FOLD_NAMES_BYTES, its index.
 */
static bool ReadFolder(DIR *pDir, const char *pszName, FoldFolder *pFolder, std::string *psFound)
{
    bool fFound = false;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (pFolder != nullptr && !pFolder->aullIndex.empty()) {
            IndexAdd(&pFolder->aullIndex, pEnt->d_name);
        } else if (pFolder != nullptr) {
            size_t cch = strlen(pEnt->d_name);
            pFolder->aoSorted.push_back((uint32_t)pFolder->abNames.size());
            pFolder->abNames.insert(pFolder->abNames.end(), pEnt->d_name, pEnt->d_name + cch + 1);
            if (pFolder->abNames.size() > FOLD_NAMES_BYTES) {
                pFolder->aullIndex.assign(FOLD_INDEX_BITS / 64, 0);
                for (uint32_t o : pFolder->aoSorted)
                    IndexAdd(&pFolder->aullIndex, pFolder->abNames.data() + o);
                std::vector<char>().swap(pFolder->abNames);
                std::vector<uint32_t>().swap(pFolder->aoSorted);
            }
        }
        if (!HostNameEqualFold(pEnt->d_name, pszName))
            continue;
        if (!fFound || strcmp(pEnt->d_name, psFound->c_str()) < 0) {
            psFound->assign(pEnt->d_name);
            fFound = true;
        }
    }
    if (pFolder != nullptr)
        pFolder->cbKept = pFolder->abNames.size() + pFolder->aoSorted.size() * sizeof(uint32_t) +
                          pFolder->aullIndex.size() * sizeof(uint64_t);
    return fFound;
}

/* Opens the folder pszDir for a read in full, counted; null when it cannot
 * be read. */
static DIR *OpenForRead(const char *pszDir)
{
    DIR *pDir = opendir(pszDir);
    if (pDir == nullptr)
        return nullptr;
    {
        HostHold hold(g_lockFold);
        g_cReads++;
    }
    return pDir;
}

/* ScanFolder - reads the folder pszDir in full for pszName alone, keeping
 * nothing. */
static bool ScanFolder(const char *pszDir, const char *pszName, std::string *psFound)
{
    DIR *pDir = OpenForRead(pszDir);
    if (pDir == nullptr)
        return false;
    bool fFound = ReadFolder(pDir, pszName, nullptr, psFound);
    closedir(pDir);
    return fFound;
}

/*
 * ReadAndKeep - reads the folder pszDir in full for pszName (true when a
 * name equal to it under folding is there, into *psFound), and keeps what
 * the bounds allow of it when the rule for views would serve it.
 */
static bool ReadAndKeep(const char *pszDir, const char *pszName, FoldFolder *pFolder,
                        std::string *psFound)
{
    struct timespec tsRead;
    HostViewStart(&tsRead);
    DIR *pDir = OpenForRead(pszDir);
    if (pDir == nullptr)
        return false;
    bool fViewed = HostViewTake(dirfd(pDir), tsRead, &pFolder->view);
    bool fFound = ReadFolder(pDir, pszName, pFolder, psFound);
    closedir(pDir);
    if (!fViewed || !HostViewServes(pFolder->view, pFolder->view.stamp, pFolder->view.stamp) ||
        pFolder->cbKept > FOLD_CACHE_BYTES)
        return fFound;
    const char *pbNames = pFolder->abNames.data();
    HostSortByName(&pFolder->aoSorted, [pbNames](uint32_t o) { return pbNames + o; });
    KeepFolder(pFolder);
    return fFound;
}

/*
 * HostFoldLookup - see walk.h.  One stat of the folder when it is kept and
 * that answers; otherwise one read of it, kept for the next lookup when the
 * rule for views would serve it.
 */
bool HostFoldLookup(const std::string &sDir, const char *pszName, std::string *psFound)
{
    const char *pszDir = FolderName(sDir);
    FindStamp stamp;
    if (!FolderStampNow(pszDir, &stamp))
        return false;
    if (!g_fOn.load(std::memory_order_relaxed))
        return ScanFolder(pszDir, pszName, psFound);
    std::vector<FindStamp> &aReading = FoldersBeingRead();
    auto fnBeingRead = [&aReading, &stamp] {
        return std::any_of(aReading.begin(), aReading.end(),
                           [&stamp](const FindStamp &s) { return HostSameStamp(s, stamp); });
    };
    HostHold hold(g_lockFold);
    bool fWaited = false;
    while (fnBeingRead()) {
        g_condRead.Wait(hold);
        fWaited = true;
    }
    FoldAnswer answer = AskKept(stamp, pszName, psFound);
    if (answer != FOLD_NOT_KEPT) {
        hold.Release();
        if (answer == FOLD_UNSURE)
            return ScanFolder(pszDir, pszName, psFound);
        return answer == FOLD_FOUND;
    }
    /* After a wait the other read was not kept (its folder had just
     * changed, or is too large): this read is made without holding up
     * others, as every lookup of such a folder is. */
    bool fNoted = !fWaited;
    if (fNoted)
        aReading.push_back(stamp);
    hold.Release();

    FoldFolder folder;
    bool fFound = ReadAndKeep(pszDir, pszName, &folder, psFound);
    if (fNoted) {
        hold.Retake();
        for (size_t i = 0; i < aReading.size(); i++) {
            if (HostSameStamp(aReading[i], stamp)) {
                aReading.erase(aReading.begin() + (ptrdiff_t)i);
                break;
            }
        }
        g_condRead.WakeAll();
    }
    return fFound;
}

/* HostFoldKeptAbsent - see walk.h.  A folder being read is not waited for:
 * the caller then looks as it would without the kept names. */
bool HostFoldKeptAbsent(const std::string &sDir, const char *pszName)
{
    FindStamp stamp;
    if (!g_fOn.load(std::memory_order_relaxed) || !FolderStampNow(FolderName(sDir), &stamp))
        return false;
    std::string sFound;
    HostHold hold(g_lockFold);
    return AskKept(stamp, pszName, &sFound) == FOLD_ABSENT;
}

/* HostFoldCacheForce - see walk.h. */
void HostFoldCacheForce(bool fOn)
{
    g_fOn.store(fOn, std::memory_order_relaxed);
}

/* HostFoldReads - see walk.h. */
unsigned long HostFoldReads(void)
{
    HostHold hold(g_lockFold);
    return g_cReads;
}
