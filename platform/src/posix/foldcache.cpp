/*
 * foldcache.cpp - the case-insensitive lookup's scan of a folder, kept
 * while the folder is unchanged.
 *
 * A name that is not there as written costs a read of its whole folder, in
 * search of a name that differs only in case.  A check of a capsule whose
 * files were deleted asks that of one large folder again and again (2,000
 * missing files in a folder of 200,000 cost 2,000 full reads), so the last
 * few folders' names are kept, sorted by folded name, and a folder is read
 * again only when it has changed.
 *
 * A kept folder is known by its identity (device and inode) and by what any
 * change to its entries moves: its modification and change times with their
 * nanoseconds, its link count and size, all from the fstat of the folder as
 * it was opened for the read.  Every lookup compares them with a fresh stat
 * of the folder, so a folder renamed away, replaced, or given a new entry is
 * read again rather than answered from stale names.  The file system stamps
 * times from a clock that ticks more coarsely than the changes it stamps,
 * so two changes can carry the same time; a folder whose entries changed
 * (its modification time) less than FOLD_RACY_SECONDS before its read is
 * therefore not kept at all, as a change right after the read could then
 * go unseen.  Every change of an entry moves the modification time to the
 * present, so a folder last changed earlier than that shows any later
 * change.
 *
 * The names of one folder live in one buffer, each with its terminator, and
 * an array of offsets sorted by HostNameCompare, so that the first of the
 * names equal under folding is the one the search order lists first.
 * Memory is bounded by FOLD_CACHE_FOLDERS and FOLD_CACHE_BYTES; a folder too
 * large for the bound is read each time, as before.  One mutex guards the
 * kept folders; the reads themselves run outside it, so the read-ahead's
 * workers look names up at once.  A lookup that finds its folder being read
 * by another thread waits for that read instead of making its own: eight
 * workers missing names in one folder of 200,000 at the same moment read
 * it once, not eight times over with eight copies of its names.  The cache
 * is never freed: a worker may still look a name up while the process ends.
 */
#include "findlist.h"

#include <dirent.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <vector>

#define FOLD_CACHE_FOLDERS  8
#define FOLD_CACHE_BYTES    (16u << 20)
#define FOLD_RACY_SECONDS   2

struct FoldFolder {
    FindStamp stamp;
    std::vector<char> abNames;          /* every name with its terminator */
    std::vector<uint32_t> aoSorted;     /* offsets into abNames, in name order */
    size_t cbKept = 0;
    unsigned long long ullUsed = 0;     /* for evicting the least recently used */
};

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

/* True when the folder's entries last changed so shortly before tsRead (or
 * after it, by a clock set back) that a change after the read might carry
 * the same time. */
static bool ChangedTooRecently(const FindStamp &stamp, const struct timespec &tsRead)
{
    return stamp.tsMtime.tv_sec >= tsRead.tv_sec - FOLD_RACY_SECONDS;
}

/* The first name of a folder, in name order, equal to pszName under
 * folding; false when there is none.  Under g_lockFold. */
static bool SearchKept(const FoldFolder &folder, const char *pszName, std::string *psFound)
{
    const char *pbNames = folder.abNames.data();
    auto it = std::lower_bound(folder.aoSorted.begin(), folder.aoSorted.end(), pszName,
                               [pbNames](uint32_t o, const char *pszKey) {
                                   return HostNameCompareFold(pbNames + o, pszKey) < 0;
                               });
    if (it == folder.aoSorted.end() || !HostNameEqualFold(pbNames + *it, pszName))
        return false;
    psFound->assign(pbNames + *it);
    return true;
}

/* The kept folder whose stamp is stamp, or nullptr.  Under g_lockFold. */
static FoldFolder *FindKept(const FindStamp &stamp)
{
    for (FoldFolder &folder : KeptFolders())
        if (HostSameStamp(folder.stamp, stamp))
            return &folder;
    return nullptr;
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
        if (aFolder[i].stamp.dev == pNew->stamp.dev && aFolder[i].stamp.ino == pNew->stamp.ino) {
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
 * ReadFolder - every name of the open folder pDir into *pFolder, and the
 * first in name order that equals pszName under folding into *psFound (true
 * when there is one).
 */
static bool ReadFolder(DIR *pDir, const char *pszName, FoldFolder *pFolder, std::string *psFound)
{
    bool fFound = false;
    while (struct dirent *pEnt = readdir(pDir)) {
        size_t cch = strlen(pEnt->d_name);
        if (pFolder->abNames.size() + cch + 1 <= UINT32_MAX) {
            pFolder->aoSorted.push_back((uint32_t)pFolder->abNames.size());
            pFolder->abNames.insert(pFolder->abNames.end(), pEnt->d_name, pEnt->d_name + cch + 1);
        }
        if (!HostNameEqualFold(pEnt->d_name, pszName))
            continue;
        if (!fFound || strcmp(pEnt->d_name, psFound->c_str()) < 0) {
            psFound->assign(pEnt->d_name);
            fFound = true;
        }
    }
    pFolder->cbKept = pFolder->abNames.size() + pFolder->aoSorted.size() * sizeof(uint32_t);
    return fFound;
}

/*
 * ReadAndKeep - reads the folder pszDir in full for pszName (true when a
 * name equal to it under folding is there, into *psFound), and keeps its
 * names when it has been still for a while and fits the bounds.
 */
static bool ReadAndKeep(const char *pszDir, const char *pszName, FoldFolder *pFolder,
                        std::string *psFound)
{
    struct timespec tsRead;
    clock_gettime(CLOCK_REALTIME, &tsRead);
    DIR *pDir = opendir(pszDir);
    if (pDir == nullptr)
        return false;
    {
        HostHold hold(g_lockFold);
        g_cReads++;
    }
    struct stat st;
    bool fStamped = fstat(dirfd(pDir), &st) == 0;
    bool fFound = ReadFolder(pDir, pszName, pFolder, psFound);
    closedir(pDir);
    if (!fStamped)
        return fFound;
    HostStampOf(&st, &pFolder->stamp);
    if (ChangedTooRecently(pFolder->stamp, tsRead) || pFolder->cbKept > FOLD_CACHE_BYTES)
        return fFound;
    const char *pbNames = pFolder->abNames.data();
    std::sort(pFolder->aoSorted.begin(), pFolder->aoSorted.end(), [pbNames](uint32_t a, uint32_t b) {
        return HostNameCompare(pbNames + a, pbNames + b) < 0;
    });
    KeepFolder(pFolder);
    return fFound;
}

/*
 * HostFoldLookup - see host.h.  One stat of the folder when its names are
 * kept; otherwise one read of it, kept for the next lookup when the folder
 * has been still for a while and fits the bounds.
 */
bool HostFoldLookup(const std::string &sDir, const char *pszName, std::string *psFound)
{
    const char *pszDir = sDir.empty() ? "." : sDir.c_str();
    struct stat st;
    if (stat(pszDir, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    FindStamp stamp;
    HostStampOf(&st, &stamp);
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
    FoldFolder *pKept = FindKept(stamp);
    if (pKept != nullptr) {
        pKept->ullUsed = ++g_ullTick;
        return SearchKept(*pKept, pszName, psFound);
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

/* HostFoldReads - see host.h. */
unsigned long HostFoldReads(void)
{
    HostHold hold(g_lockFold);
    return g_cReads;
}
