/*
 * dosfind.cpp - DosFindFirst, DosFindNext, DosFindClose and the walk's
 * extensions of them (KitFindFilesByName, KitFindMountLeftOut,
 * KitFindAhead): the OS/2 face of the walk engine (walk/walk.h).
 *
 * A search is the engine's whole answer, taken at DosFindFirst and handed
 * out into the caller's buffer as many entries a call as it asks and the
 * buffer holds, chained by oNextEntryOffset; the handles, the
 * calling thread's way of listing files and the folders its last search
 * left out for another mount are kept here, the listing itself there.
 */
#include "walk/walk.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define FIND_FIXED_PART    offsetof(FILEFINDBUF3, achName)
#define HDIR_FIRST_CREATED ((HDIR)2)
#define HDIR_LAST_CREATED  ((HDIR)0x7FFFFFFF)

/* An open search: the engine's answer and the next entry to hand out.  Its
 * listing is freed once its last entry is handed out, well before the
 * caller closes it (a walk reads every file of a folder before that). */
struct FindSearch {
    FindList list;
    size_t iNext = 0;
};

static HostLock g_lockFind;
/* Never destroyed: exit() runs on the main thread while a job's walk may
 * still hold a search (the agent's window closed during a job). */
static std::map<HDIR, std::unique_ptr<FindSearch>> &g_mapSearch =
    *new std::map<HDIR, std::unique_ptr<FindSearch>>;               /* under g_lockFind */
static HDIR g_hdirNext = HDIR_FIRST_CREATED;                       /* under g_lockFind */
/* KitFindFilesByName: this thread's searches list files by name. */
static thread_local bool t_fFilesByName = false;

/* Where the entry after one of cbEntry bytes begins: on a ULONG's boundary,
 * so that a caller may read each entry of a run where it lies. */
static size_t NextEntryOffset(size_t cbEntry)
{
    return (cbEntry + alignof(FILEFINDBUF3) - 1) & ~(alignof(FILEFINDBUF3) - 1);
}

/*
 * PutEntry - one entry at pb, which must hold the fixed part, the name and
 * its terminator (nothing past that is written); its oNextEntryOffset 0.
 * A file listed by name has its attribute word alone, and zero for the
 * rest.  The bytes it took, or 0 when it does not fit cbRoom.  The fixed
 * part is made apart and copied, so pb need not be aligned.
 */
static size_t PutEntry(const FindList &list, const FindEntry &ent, unsigned char *pb, size_t cbRoom)
{
    size_t cchName = ent.cchName;
    size_t cbNeed = FIND_FIXED_PART + cchName + 1;
    if (cbRoom < cbNeed)
        return 0;
    FILEFINDBUF3 buf;
    memset(&buf, 0, FIND_FIXED_PART);
    const FindWhole *pWhole = FindWholeOf(list, ent);
    if (pWhole != nullptr)
        HostFillRecord(pWhole->info, &buf);
    buf.attrFile = ent.attrFile;
    buf.cchName = (UCHAR)cchName;
    memcpy(pb, &buf, FIND_FIXED_PART);
    memcpy(pb + FIND_FIXED_PART, FindNameOf(list, ent), cchName + 1);
    return cbNeed;
}

/*
 * HandOut - entries from pSearch->iNext into the caller's buffer, as many
 * as *pcFileNames asks and the buffer holds, each chained to the next by
 * its oNextEntryOffset and the last one's 0; *pcFileNames is set to the
 * count stored.  A count of 0 asks for one, as every count did before a
 * call handed out more (a caller may pass on the 0 a buffer too small left
 * it).  A buffer too small for the first gives ERROR_BUFFER_OVERFLOW and
 * keeps it for the next call.  The listing is freed with its last entry.
 */
static APIRET HandOut(FindSearch *pSearch, PVOID pfindbuf, ULONG cbBuf, PULONG pcFileNames)
{
    unsigned char *pb = (unsigned char *)pfindbuf;
    const std::vector<FindEntry> &aEntry = pSearch->list.aEntry;
    ULONG cAsked = *pcFileNames != 0 ? *pcFileNames : 1;
    ULONG cStored = 0;
    size_t ibEntry = 0;
    size_t ibPrev = 0;

    *pcFileNames = 0;
    while (cStored < cAsked && pSearch->iNext < aEntry.size() && ibEntry < cbBuf) {
        size_t cb = PutEntry(pSearch->list, aEntry[pSearch->iNext], pb + ibEntry, cbBuf - ibEntry);
        if (cb == 0)
            break;
        if (cStored != 0) {
            ULONG oNext = (ULONG)(ibEntry - ibPrev);
            memcpy(pb + ibPrev + offsetof(FILEFINDBUF3, oNextEntryOffset), &oNext, sizeof oNext);
        }
        cStored++;
        pSearch->iNext++;
        ibPrev = ibEntry;
        ibEntry += NextEntryOffset(cb);
    }
    if (cStored == 0)
        return ERROR_BUFFER_OVERFLOW;
    if (pSearch->iNext == aEntry.size()) {
        FindListFree(&pSearch->list);
        pSearch->iNext = 0;
    }
    *pcFileNames = cStored;
    return NO_ERROR;
}

/* A new handle number, under g_lockFind. */
static HDIR AllocHandle(void)
{
    for (;;) {
        HDIR hdir = g_hdirNext;
        g_hdirNext = hdir >= HDIR_LAST_CREATED ? HDIR_FIRST_CREATED : hdir + 1;
        if (g_mapSearch.find(hdir) == g_mapSearch.end())
            return hdir;
    }
}

/* KitFindFilesByName - see kitext.h. */
BOOL KitFindFilesByName(BOOL fOn)
{
    BOOL fWas = t_fFilesByName ? TRUE : FALSE;
    t_fFilesByName = fOn != FALSE;
    return fWas;
}

/*
 * FindMaskOf - the mask a search of the calling thread for the caller's
 * flAttribute is made for: its OS/2 bits, with FIND_BY_NAMES when the
 * thread lists files by name and no bit of a file can leave it out.
 */
static ULONG FindMaskOf(ULONG flAttribute)
{
    ULONG flSearch = flAttribute & ~FIND_BY_NAMES;
    if (t_fFilesByName && HostMaskIgnoresFileBits(flSearch))
        flSearch |= FIND_BY_NAMES;
    return flSearch;
}

/* The folders the calling thread's last DosFindFirst left out for another
 * mount lying on them, and the next to hand out (KitFindMountLeftOut). */
static thread_local std::vector<std::string> t_asMountLeftOut;
static thread_local size_t t_iMountLeftOut = 0;

/*
 * TakeOtherMounts - the entries marked fOtherMount out of *paEntry, their
 * names kept for KitFindMountLeftOut; nearly every listing has none, and
 * costs one pass that moves nothing.
 */
static void TakeOtherMounts(FindList *pList)
{
    std::vector<FindEntry> &aEntry = pList->aEntry;
    t_asMountLeftOut.clear();
    t_iMountLeftOut = 0;
    auto itFirst = std::find_if(aEntry.begin(), aEntry.end(),
                                [](const FindEntry &ent) { return ent.fOtherMount; });
    if (itFirst == aEntry.end())
        return;
    for (auto it = itFirst; it != aEntry.end(); ++it)
        if (it->fOtherMount)
            t_asMountLeftOut.push_back(FindNameOf(*pList, *it));
    aEntry.erase(std::remove_if(itFirst, aEntry.end(), [](const FindEntry &ent) { return ent.fOtherMount; }),
                 aEntry.end());
}

/* KitFindMountLeftOut - see kitext.h. */
APIRET KitFindMountLeftOut(PSZ pszName, ULONG cbName)
{
    if (pszName == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (t_iMountLeftOut >= t_asMountLeftOut.size())
        return ERROR_NO_MORE_FILES;
    const std::string &sName = t_asMountLeftOut[t_iMountLeftOut];
    if (sName.size() >= cbName)
        return ERROR_BUFFER_OVERFLOW;
    snprintf(pszName, cbName, "%s", sName.c_str());
    t_iMountLeftOut++;
    return NO_ERROR;
}

/*
 * DosFindFirst - see doscalls.h.  *phdir is HDIR_SYSTEM (the one process-wide
 * search, replaced by each new search on it), HDIR_CREATE (a new handle,
 * stored back) or a handle still open from an earlier search, which is
 * reused.  A search that ends at once leaves no handle open.  When the
 * buffer is too small for the first entry, the search stays open at that
 * entry.  Only FIL_STANDARD is known.
 */
APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute,
                    PVOID pfindbuf, ULONG cbBuf, PULONG pcFileNames,
                    ULONG ulInfoLevel)
{
    if (pszFileSpec == nullptr || phdir == nullptr || pfindbuf == nullptr || pcFileNames == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD)
        return ERROR_INVALID_LEVEL;
    if (*pcFileNames == 0)
        return ERROR_INVALID_PARAMETER;
    HDIR hdirAsked = *phdir;
    if (hdirAsked != HDIR_CREATE && hdirAsked != HDIR_SYSTEM) {
        HostHold hold(g_lockFind);
        if (g_mapSearch.find(hdirAsked) == g_mapSearch.end())
            return ERROR_INVALID_HANDLE;
    }
    ULONG cAsked = *pcFileNames;
    *pcFileNames = 0;

    auto pSearch = std::make_unique<FindSearch>();
    ULONG flSearch = FindMaskOf(flAttribute);
    APIRET rc = HostWalkSearch(pszFileSpec, flSearch, &pSearch->list);
    TakeOtherMounts(&pSearch->list);
    if (rc == NO_ERROR && pSearch->list.aEntry.empty())
        rc = ERROR_NO_MORE_FILES;
    ULONG cStored = cAsked;
    if (rc == NO_ERROR)
        rc = HandOut(pSearch.get(), pfindbuf, cbBuf, &cStored);

    HostHold hold(g_lockFind);
    if (rc != NO_ERROR && rc != ERROR_BUFFER_OVERFLOW) {
        if (hdirAsked != HDIR_CREATE)
            g_mapSearch.erase(hdirAsked);
        return rc;
    }
    HDIR hdir = hdirAsked == HDIR_CREATE ? AllocHandle() : hdirAsked;
    g_mapSearch[hdir] = std::move(pSearch);
    *phdir = hdir;
    *pcFileNames = cStored;
    return rc;
}

/*
 * DosFindNext - the next entries of an open search, as many as
 * *pcFileNames asks and the buffer holds (HandOut).  A buffer too small for the first gives ERROR_BUFFER_OVERFLOW and
 * keeps it for the next call; after the last one ERROR_NO_MORE_FILES.
 */
APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbBuf, PULONG pcFileNames)
{
    if (pfindbuf == nullptr || pcFileNames == nullptr)
        return ERROR_INVALID_PARAMETER;
    HostHold hold(g_lockFind);
    auto it = g_mapSearch.find(hDir);
    if (it == g_mapSearch.end())
        return ERROR_INVALID_HANDLE;
    FindSearch *pSearch = it->second.get();
    if (pSearch->iNext >= pSearch->list.aEntry.size()) {
        *pcFileNames = 0;
        return ERROR_NO_MORE_FILES;
    }
    return HandOut(pSearch, pfindbuf, cbBuf, pcFileNames);
}

/*
 * DosFindClose - ends a search and frees what it read.  The system handle
 * always exists, so closing it succeeds even when no search is open on it.
 */
APIRET DosFindClose(HDIR hDir)
{
    HostHold hold(g_lockFind);
    size_t cErased = g_mapSearch.erase(hDir);
    if (cErased == 0 && hDir != HDIR_SYSTEM)
        return ERROR_INVALID_HANDLE;
    return NO_ERROR;
}

/* KitFindAhead - see kitext.h. */
void KitFindAhead(BOOL fOn, const KITWALKRULE *pRule)
{
    HostWalkAhead(fOn ? pRule : nullptr);
}
