/*
 * findahead.cpp - KitFindAhead: the walking thread's directory searches
 * answered from listings that worker threads made ahead of it.
 *
 * The scheme.  Every folder the walk may reach is a node of a tree that
 * mirrors the walk: the root is the first folder the walking thread
 * searches, and a node's children are the subfolders its listing found that
 * a walk enters (folders neither hidden nor system, whose paths leave room
 * for a deeper search).  A node is named by its folder exactly as the walk
 * writes it ("C:\A/B/"), and keyed by the indices of its children from the
 * root, so that comparing keys gives the order in which a depth-first walk
 * reaches the nodes.  A listing is a folder's whole content made once with
 * every attribute bit (HostListFolder, as the search itself makes it), so
 * it answers both of the walk's searches of that folder, each filtered by
 * its own mask.
 *
 * Workers take the waiting node that comes first in the walk's order, list
 * it and add its children as new waiting nodes.  At most AHEAD_WINDOW nodes,
 * and AHEAD_BYTES of listings, are listed or being listed before the walk
 * reaches them; a worker waits while the window is full, and is woken when
 * AHEAD_REFILL of it (and half the bytes) are free again, so that the walk
 * taking one folder does not wake a lister for one listing each time.
 *
 * The walking thread asks for a folder.  A node a worker is listing is
 * waited for; a waiting node the walk lists itself, whole.  A listed node
 * is served only while the one rule for views of a folder (stamp.cpp)
 * says a fresh stat of its folder still shows the folder it was read from.
 * A search that admits folders also needs each listed subfolder's own
 * stamp to hold by that rule, since a subfolder made hidden or unreadable
 * changes only itself, and decides whether the walk enters it.  A search
 * that admits files looks at every link of the folder again, listed or
 * not: its verdict rests on its target (a file or a folder, inside the
 * drive or out), which no stamp of this folder shows.  Otherwise, and
 * whenever the listing had failed, the walk searches the folder afresh
 * itself, for that one search: a folder removed, changed or made
 * unreadable answers exactly as its search would now.  A node searched
 * afresh on the walk's first visit gets its children anew.  An entry's own
 * size and times are those of the listing; the walk takes neither from the
 * search (the files it records are sized when they are read).  The walk's
 * second search of a folder is its last, so it takes the listing's entries
 * instead of copying them: a folder of a million files is held once.
 *
 * Reaching a node also settles what the walk left behind: every node that
 * comes before it in the walk's order and is not one of its ancestors will
 * never be asked for (a folder the walk's own filter dropped, or whose path
 * was too long), and is freed with its subtree; a node asked for again (its
 * file search, after its subfolders) frees its children.  So what is held
 * is the window ahead and the listings of the folders the walk is inside.
 *
 * One mutex guards the tree and its counts; the listings themselves are
 * made outside it.  Only the walking thread frees nodes; a node freed while
 * a worker lists it is marked, and the worker frees it when done.  A listed
 * node is changed only by the walking thread, which therefore reads it
 * without the lock.
 */
#include "findahead.h"

#include <pthread.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "findlist.h"

#define AHEAD_WINDOW        256             /* folders listed before the walk reaches them */
#define AHEAD_REFILL        (AHEAD_WINDOW / 2)  /* free places that wake a waiting lister */
#define AHEAD_BYTES         (32u << 20)     /* and the memory their listings may take */
/* Three listers keep ahead of the walk on /usr once its target check of a
 * relative name is cheap (two did while that check held the walk back);
 * a fourth gained nothing, and more made the walk slower (they contend with
 * the readers and with each other in the same folders). */
#define AHEAD_MAX_THREADS   3
#define AHEAD_DIR_MASK      (MUST_HAVE_DIRECTORY | FILE_DIRECTORY)  /* the folders a walk enters */

enum AheadState { AHEAD_WAITING, AHEAD_LISTING, AHEAD_LISTED };

struct AheadNode {
    std::string sFolder;                /* as the walk writes it, ending in its separator */
    std::vector<unsigned> aKey;         /* child indices from the root: the walk's order */
    AheadNode *pParent = nullptr;
    std::vector<AheadNode *> apChild;   /* in listing order; null once freed */
    size_t iFirstLive = 0;              /* children before it are freed */
    AheadState state = AHEAD_WAITING;
    bool fReached = false;              /* the walk has asked for it */
    bool fDropped = false;              /* freed while a worker lists it */
    bool fCounted = false;              /* in the window (g_cAhead) */
    size_t cbCounted = 0;               /* its share of g_cbAhead */
    APIRET rc = NO_ERROR;
    ULONG flListed = 0;                 /* the mask its listing was made for */
    std::vector<FindEntry> aEntry;      /* the listing */
    FindFolder folder;
};

struct AheadKeyLess {
    bool operator()(const AheadNode *a, const AheadNode *b) const { return a->aKey < b->aKey; }
};

/* Held for a few microseconds at a time by the walk and every lister: a
 * thread that finds it taken spins a while before it sleeps, since a sleep
 * and the wake that ends it cost more than the wait (an interrupt between
 * processors on a virtual machine). */
static pthread_mutex_t g_mtxAhead = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
static pthread_cond_t g_cvWork = PTHREAD_COND_INITIALIZER;      /* workers: work, room or stop */
static pthread_cond_t g_cvListed = PTHREAD_COND_INITIALIZER;    /* the walk: a node listed */

/* Under g_mtxAhead.  Never destroyed: a worker may still run while the
 * process ends. */
static bool g_fOn = false;
static bool g_fStop = false;
static pthread_t g_thWalk;
static AheadNode *g_pRoot = nullptr;
static std::unordered_map<std::string, AheadNode *> *g_pmapFolder =
    new std::unordered_map<std::string, AheadNode *>();
static std::set<AheadNode *, AheadKeyLess> *g_psetWaiting = new std::set<AheadNode *, AheadKeyLess>();
static unsigned g_cAhead = 0;
static size_t g_cbAhead = 0;
static unsigned g_cWide = 1;                /* threads that may list one large folder */
static unsigned g_cRoomWaiters = 0;        /* workers waiting for room in the window */
static unsigned g_cBusy = 0;                /* workers listing now */
static unsigned long g_cWorkerListings = 0;
static std::atomic<unsigned long> g_cServed{0};   /* searches answered from a listing made ahead */
static std::atomic<int> g_iForced{-1};      /* HostFindAheadForce: -1 none, 0 off, 1 on */
static std::vector<pthread_t> *g_paWorker = new std::vector<pthread_t>();

/* The bytes a listing holds, near enough for the bound. */
static size_t ListingBytes(const std::vector<FindEntry> &aEntry)
{
    size_t cb = aEntry.capacity() * sizeof(FindEntry);
    for (const FindEntry &ent : aEntry)
        cb += ent.sName.capacity();
    return cb;
}

/* Takes a node out of the window.  Under g_mtxAhead. */
static void Uncount(AheadNode *pNode)
{
    if (!pNode->fCounted)
        return;
    g_cAhead--;
    g_cbAhead -= pNode->cbCounted;
    pNode->fCounted = false;
    pNode->cbCounted = 0;
    if (g_cRoomWaiters != 0 && g_cAhead + AHEAD_REFILL <= AHEAD_WINDOW && g_cbAhead <= AHEAD_BYTES / 2)
        pthread_cond_broadcast(&g_cvWork);
}

/* True while the window has room for one more listing.  Under g_mtxAhead. */
static bool WindowHasRoom(void)
{
    return g_cAhead < AHEAD_WINDOW && g_cbAhead < AHEAD_BYTES;
}

/*
 * DropTree - frees a node and everything below it: out of the name map,
 * the waiting set and the window.  A node a worker is listing is only
 * marked; the worker frees it.  Under g_mtxAhead, on the walking thread.
 */
static void DropTree(AheadNode *pNode)
{
    for (AheadNode *pChild : pNode->apChild)
        if (pChild != nullptr)
            DropTree(pChild);
    pNode->apChild.clear();
    g_pmapFolder->erase(pNode->sFolder);
    Uncount(pNode);
    if (pNode->state == AHEAD_WAITING)
        g_psetWaiting->erase(pNode);
    if (pNode->state == AHEAD_LISTING) {
        pNode->fDropped = true;
        return;
    }
    delete pNode;
}

/* Frees a node's children from index iFrom up to iTo (not included).
 * Under g_mtxAhead, on the walking thread. */
static void DropChildren(AheadNode *pNode, size_t iTo)
{
    for (size_t i = pNode->iFirstLive; i < iTo && i < pNode->apChild.size(); i++) {
        if (pNode->apChild[i] != nullptr)
            DropTree(pNode->apChild[i]);
        pNode->apChild[i] = nullptr;
    }
    if (iTo > pNode->iFirstLive)
        pNode->iFirstLive = iTo;
}

/*
 * LeaveBehind - the walk has reached pNode: every node before it in the
 * walk's order that is not its ancestor is freed.  Under g_mtxAhead.
 */
static void LeaveBehind(AheadNode *pNode)
{
    for (AheadNode *p = pNode; p->pParent != nullptr; p = p->pParent)
        DropChildren(p->pParent, p->aKey.back());
}

/*
 * AddChildren - the folders of pNode's listing that a walk enters become
 * its waiting children, in listing order.  A folder whose path and a
 * deeper "*" would not fit CCHMAXPATH is left out: the walk cannot search
 * it.  Under g_mtxAhead.
 */
static void AddChildren(AheadNode *pNode)
{
    for (const FindEntry &ent : pNode->aEntry) {
        if (!HostMatchesMask(ent.info.attrFile, AHEAD_DIR_MASK) || ent.sName == "." ||
            ent.sName == "..")
            continue;
        if (pNode->sFolder.size() + ent.sName.size() + 2 >= CCHMAXPATH)
            continue;
        std::string sFolder = pNode->sFolder + ent.sName + "/";
        if (g_pmapFolder->count(sFolder) != 0)
            continue;
        AheadNode *pChild = new AheadNode();
        pChild->sFolder = sFolder;
        pChild->aKey = pNode->aKey;
        pChild->aKey.push_back((unsigned)pNode->apChild.size());
        pChild->pParent = pNode;
        pNode->apChild.push_back(pChild);
        (*g_pmapFolder)[sFolder] = pChild;
        g_psetWaiting->insert(pChild);
    }
    if (!pNode->apChild.empty())
        pthread_cond_broadcast(&g_cvWork);
}

/* Lists a node's folder for flAttribute into the given results, outside
 * the lock. */
static APIRET ListNode(const std::string &sFolder, ULONG flAttribute,
                       std::vector<FindEntry> *paEntry, FindFolder *pFolder)
{
    std::string sSpec = sFolder + "*";
    return HostListFolder(sSpec.c_str(), flAttribute, paEntry, pFolder, g_cWide);
}

/*
 * StoreListing - puts a listing made for pNode into it and marks it
 * listed; with fChildren, its subfolders become waiting nodes.  Under
 * g_mtxAhead.
 */
static void StoreListing(AheadNode *pNode, APIRET rc, ULONG flListed,
                         std::vector<FindEntry> *paEntry, const FindFolder &folder, bool fChildren)
{
    pNode->rc = rc;
    pNode->flListed = flListed;
    pNode->aEntry.swap(*paEntry);
    pNode->folder = folder;
    pNode->state = AHEAD_LISTED;
    if (pNode->fCounted) {
        pNode->cbCounted = ListingBytes(pNode->aEntry);
        g_cbAhead += pNode->cbCounted;
    }
    if (fChildren && rc == NO_ERROR)
        AddChildren(pNode);
    pthread_cond_broadcast(&g_cvListed);
}

/* AheadWorker - lists waiting nodes, the first in the walk's order first,
 * while the window has room, until told to stop. */
static void *AheadWorker(void *)
{
    pthread_mutex_lock(&g_mtxAhead);
    while (!g_fStop) {
        if (g_psetWaiting->empty()) {
            pthread_cond_wait(&g_cvWork, &g_mtxAhead);
            continue;
        }
        if (!WindowHasRoom()) {
            g_cRoomWaiters++;
            pthread_cond_wait(&g_cvWork, &g_mtxAhead);
            g_cRoomWaiters--;
            continue;
        }
        AheadNode *pNode = *g_psetWaiting->begin();
        g_psetWaiting->erase(g_psetWaiting->begin());
        pNode->state = AHEAD_LISTING;
        pNode->fCounted = true;
        g_cAhead++;
        g_cBusy++;
        std::string sFolder = pNode->sFolder;
        pthread_mutex_unlock(&g_mtxAhead);

        std::vector<FindEntry> aEntry;
        FindFolder folder;
        APIRET rc = ListNode(sFolder, FIND_ALL_ENTRIES, &aEntry, &folder);

        pthread_mutex_lock(&g_mtxAhead);
        g_cBusy--;
        g_cWorkerListings++;
        if (pNode->fDropped)
            delete pNode;
        else
            StoreListing(pNode, rc, FIND_ALL_ENTRIES, &aEntry, folder, true);
    }
    pthread_mutex_unlock(&g_mtxAhead);
    return nullptr;
}

/* True when a search for flAttribute may list files, and so links. */
static bool AdmitsFiles(ULONG flAttribute)
{
    return ((flAttribute >> 8) & FILE_DIRECTORY) == 0;
}

/*
 * StillValid - true when a listed node may answer a search for flAttribute:
 * its listing worked, and by the rule for views a stat of its folder now
 * shows the folder it was read from.  A search that admits folders also
 * needs each listed subfolder's own stamp to hold (a folder made hidden is
 * not entered).  On the walking thread, without the lock.
 */
static bool StillValid(const AheadNode *pNode, ULONG flAttribute)
{
    const FindFolder &folder = pNode->folder;
    if (pNode->rc != NO_ERROR || pNode->flListed != FIND_ALL_ENTRIES)
        return false;
    struct stat st;
    if (stat(folder.sHost.c_str(), &st) != 0)
        return false;
    FindStamp now;
    HostStampOf(&st, &now);
    if (!HostViewServes(folder.view, folder.view.stamp, now))
        return false;
    if ((flAttribute & FILE_DIRECTORY) == 0)
        return true;
    std::string sEntry = folder.sHost == "/" ? "/" : folder.sHost + "/";
    size_t cchDirPart = sEntry.size();
    for (const FindEntry &ent : pNode->aEntry) {
        if (!(ent.info.attrFile & FILE_DIRECTORY) || ent.sName == "." || ent.sName == "..")
            continue;
        sEntry.resize(cchDirPart);
        sEntry += ent.sName;
        if (lstat(sEntry.c_str(), &st) != 0)
            return false;
        FindStamp entThen, entNow;
        HostEntryStampOf(ent.ino, ent.tsCtime, &entThen);
        HostEntryStampOf(st.st_ino, st.st_ctim, &entNow);
        if (!HostViewServes(folder.view, entThen, entNow))
            return false;
    }
    return true;
}

/*
 * Serve - the entries that flAttribute admits, into *paEntry, in search
 * order: the listing's, but for its links, which are looked at afresh.
 * With fLast (the walk never asks for the folder again) the listing itself
 * becomes the answer, filtered where it lies, so that a folder of a million
 * files is never held twice.  False, with nothing given, when the folder
 * cannot be opened to look at its links.  On the walking thread, without
 * the lock.
 */
static bool Serve(AheadNode *pNode, ULONG flAttribute, bool fLast, std::vector<FindEntry> *paEntry)
{
    std::vector<FindEntry> aLink;
    if (AdmitsFiles(flAttribute) && !HostListLinks(pNode->folder, flAttribute, &aLink))
        return false;
    /* The listing's own verdicts on links are passed over (asLink is in
     * search order, as the listing is past its "." and ".."). */
    const std::vector<std::string> &asLink = pNode->folder.asLink;
    std::vector<FindEntry> &aFrom = pNode->aEntry;
    std::vector<FindEntry> aCopy;
    std::vector<FindEntry> &aKept = fLast ? aFrom : aCopy;
    size_t cKept = 0, cDots = 0, iWasLink = 0;
    for (size_t i = 0; i < aFrom.size(); i++) {
        FindEntry &ent = aFrom[i];
        bool fDot = ent.sName == "." || ent.sName == "..";
        if (!fDot) {
            while (iWasLink < asLink.size() && HostNameCompare(asLink[iWasLink].c_str(), ent.sName.c_str()) < 0)
                iWasLink++;
            if (iWasLink < asLink.size() && asLink[iWasLink] == ent.sName)
                continue;
        }
        if (!HostMatchesMask(ent.info.attrFile, flAttribute))
            continue;
        cDots += fDot;
        if (!fLast)
            aCopy.push_back(ent);
        else if (cKept != i)
            aFrom[cKept] = std::move(ent);
        cKept++;
    }
    if (fLast)
        aFrom.resize(cKept);
    /* The links afresh, into their places in the name order after the dots. */
    size_t iLinks = aKept.size();
    for (FindEntry &ent : aLink)
        aKept.push_back(std::move(ent));
    std::inplace_merge(aKept.begin() + (ptrdiff_t)cDots, aKept.begin() + (ptrdiff_t)iLinks, aKept.end(),
                       [](const FindEntry &a, const FindEntry &b) {
                           return HostNameCompare(a.sName.c_str(), b.sName.c_str()) < 0;
                       });
    if (paEntry->empty()) {
        paEntry->swap(aKept);
    } else {
        for (FindEntry &ent : aKept)
            paEntry->push_back(std::move(ent));
    }
    if (fLast) {
        std::vector<FindEntry>().swap(aFrom);
        pNode->flListed = 0;            /* nothing left to serve */
    }
    return true;
}

/*
 * ReachNode - the node for the folder sFolder as the walk asks for it: the
 * root on the walk's first search, else the node by that name; null for a
 * folder outside the tree.  Settles what the walk left behind and takes
 * the node out of the window; *pfAgain says the walk asked for it before.
 * Under g_mtxAhead.
 */
static AheadNode *ReachNode(const std::string &sFolder, bool *pfAgain)
{
    AheadNode *pNode;
    auto it = g_pmapFolder->find(sFolder);
    if (it != g_pmapFolder->end()) {
        pNode = it->second;
    } else if (g_pRoot == nullptr) {
        pNode = g_pRoot = new AheadNode();
        pNode->sFolder = sFolder;
        (*g_pmapFolder)[sFolder] = pNode;
        g_psetWaiting->insert(pNode);
    } else {
        return nullptr;
    }
    LeaveBehind(pNode);
    *pfAgain = pNode->fReached;
    if (*pfAgain)
        DropChildren(pNode, pNode->apChild.size());
    pNode->fReached = true;
    Uncount(pNode);
    return pNode;
}

/* HostFindAheadTake - see findlist.h. */
bool HostFindAheadTake(PCSZ pszFileSpec, ULONG flAttribute, std::vector<FindEntry> *paEntry,
                       APIRET *prc)
{
    size_t cch = strnlen(pszFileSpec, CCHMAXPATH);
    if (cch < 2 || cch >= CCHMAXPATH || pszFileSpec[cch - 1] != '*' ||
        (pszFileSpec[cch - 2] != '\\' && pszFileSpec[cch - 2] != '/'))
        return false;
    pthread_mutex_lock(&g_mtxAhead);
    if (!g_fOn || !pthread_equal(pthread_self(), g_thWalk)) {
        pthread_mutex_unlock(&g_mtxAhead);
        return false;
    }
    bool fAgain = false;
    AheadNode *pNode = ReachNode(std::string(pszFileSpec, cch - 1), &fAgain);
    if (pNode == nullptr) {
        pthread_mutex_unlock(&g_mtxAhead);
        return false;
    }
    while (pNode->state == AHEAD_LISTING)
        pthread_cond_wait(&g_cvListed, &g_mtxAhead);
    bool fListed = pNode->state == AHEAD_LISTED;
    if (!fListed) {
        g_psetWaiting->erase(pNode);    /* no worker takes it now: the walk lists it */
        pNode->state = AHEAD_LISTING;
    }
    pthread_mutex_unlock(&g_mtxAhead);

    if (fListed && StillValid(pNode, flAttribute) && Serve(pNode, flAttribute, fAgain, paEntry)) {
        g_cServed.fetch_add(1, std::memory_order_relaxed);
        *prc = NO_ERROR;
        return true;
    }

    /* Searched afresh; on the first visit its subfolders are those of now.
     * A folder never listed is listed whole, for its other search too; one
     * whose listing did not hold is searched for this search alone, as it
     * is likely to change again (and a folder written just now would
     * otherwise be listed whole twice). */
    ULONG flListed = fListed ? flAttribute : FIND_ALL_ENTRIES;
    std::vector<FindEntry> aEntry;
    FindFolder folder;
    APIRET rc = ListNode(pNode->sFolder, flListed, &aEntry, &folder);
    pthread_mutex_lock(&g_mtxAhead);
    if (!fAgain)
        DropChildren(pNode, pNode->apChild.size());
    StoreListing(pNode, rc, flListed, &aEntry, folder, !fAgain);
    pthread_mutex_unlock(&g_mtxAhead);
    if (rc == NO_ERROR && fAgain && flListed == flAttribute && paEntry->empty()) {
        paEntry->swap(pNode->aEntry);   /* made for this search, and its last */
        pNode->flListed = 0;
    } else if (rc == NO_ERROR) {
        for (FindEntry &ent : pNode->aEntry) {
            if (!HostMatchesMask(ent.info.attrFile, flAttribute))
                continue;
            if (fAgain)
                paEntry->push_back(std::move(ent));
            else
                paEntry->push_back(ent);
        }
        if (fAgain) {
            std::vector<FindEntry>().swap(pNode->aEntry);
            pNode->flListed = 0;
        }
    }
    *prc = rc;
    return true;
}

/* Ends the workers and frees every node.  Under no lock; the caller is the
 * walking thread, so no search is being answered. */
static void AheadStop(void)
{
    pthread_mutex_lock(&g_mtxAhead);
    g_fStop = true;
    pthread_cond_broadcast(&g_cvWork);
    pthread_mutex_unlock(&g_mtxAhead);
    for (pthread_t th : *g_paWorker)
        pthread_join(th, nullptr);
    g_paWorker->clear();

    pthread_mutex_lock(&g_mtxAhead);
    if (g_pRoot != nullptr)
        DropTree(g_pRoot);
    g_pRoot = nullptr;
    g_pmapFolder->clear();
    g_psetWaiting->clear();
    g_cAhead = 0;
    g_cbAhead = 0;
    g_fOn = false;
    g_fStop = false;
    pthread_mutex_unlock(&g_mtxAhead);
}

/*
 * KitFindAhead - see findahead.h.  The workers start before the walk's
 * first search, which makes the root; with none started the search-ahead
 * stays off.
 */
void KitFindAhead(ULONG cThreads)
{
    AheadStop();
    int iForced = g_iForced.load();
    if (iForced == 0)
        cThreads = 0;
    else if (iForced == 1 && cThreads == 1)
        cThreads = 2;                   /* a walk of one thread; 0 still stops */
    if (cThreads <= 1)
        return;
    pthread_mutex_lock(&g_mtxAhead);
    g_cWide = cThreads;
    if (cThreads > AHEAD_MAX_THREADS)
        cThreads = AHEAD_MAX_THREADS;
    g_thWalk = pthread_self();
    for (ULONG i = 0; i < cThreads; i++) {
        pthread_t th;
        if (pthread_create(&th, nullptr, AheadWorker, nullptr) != 0)
            break;
        g_paWorker->push_back(th);
    }
    g_fOn = !g_paWorker->empty();
    pthread_mutex_unlock(&g_mtxAhead);
}

/* HostFindAheadForce - see findlist.h. */
void HostFindAheadForce(int iForced)
{
    g_iForced.store(iForced);
}

/* HostFindAheadQuery - see findlist.h. */
void HostFindAheadQuery(HostFindAheadCounts *pCounts, std::vector<std::string> *pasAhead)
{
    pthread_mutex_lock(&g_mtxAhead);
    pCounts->cWindow = AHEAD_WINDOW;
    pCounts->cAhead = g_cAhead;
    pCounts->cbAhead = g_cbAhead;
    pCounts->cWaiting = (unsigned)g_psetWaiting->size();
    pCounts->cBusy = g_cBusy;
    pCounts->cNodes = (unsigned)g_pmapFolder->size();
    pCounts->cWorkerListings = g_cWorkerListings;
    pCounts->cServed = g_cServed.load(std::memory_order_relaxed);
    if (pasAhead != nullptr) {
        std::vector<AheadNode *> apAhead;
        for (const auto &[sFolder, pNode] : *g_pmapFolder)
            if (pNode->fCounted)
                apAhead.push_back(pNode);
        std::sort(apAhead.begin(), apAhead.end(), AheadKeyLess());
        pasAhead->clear();
        for (AheadNode *pNode : apAhead)
            pasAhead->push_back(pNode->sFolder);
    }
    pthread_mutex_unlock(&g_mtxAhead);
}
