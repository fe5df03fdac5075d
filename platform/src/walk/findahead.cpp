/*
 * findahead.cpp - the search-ahead (KitFindAhead): the walking thread's directory searches
 * answered from listings that worker threads made ahead of it.
 *
 * The scheme.  Every folder the walk may reach is a node of a tree that
 * mirrors the walk: the root is the first folder the walking thread
 * searches, and a node's children are the subfolders its listing found that
 * the walk enters by its own rule (KITWALKRULE, given to HostWalkAhead:
 * which folders it enters, and whose paths leave it room for a deeper
 * search).  The engine has no rule of its own: a folder the rule refuses
 * is simply not listed ahead, and should the walk search it all the same,
 * that search is made where the walk makes it.  A node is named by its folder exactly as the walk
 * writes it ("C:\A/B/"), and keyed by the indices of its children from the
 * root, so that comparing keys gives the order in which a depth-first walk
 * reaches the nodes.  A listing is a folder's whole content made once with
 * every attribute bit (HostListFolder, as the search itself makes it), so
 * it answers both of the walk's searches of that folder, each filtered by
 * its own mask.  A walk whose searches list files by name
 * (KitFindFilesByName) has its folders listed ahead by name too; a
 * listing's mask says which way it was made (FIND_BY_NAMES), and it serves
 * only a search made the same way: a file by name has no size or bits to
 * give a whole search, and a whole one would give more than a search by
 * name does.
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
 * size and times are those of the listing (none for a file listed by
 * name); the walk takes neither from the search (the files it records are
 * sized when they are read).  What a search is served is copied into
 * the walking thread's own memory, so that the walk never frees a
 * lister's (it would wait for that lister's heap); but the walk's second
 * search of a folder is its last, so from a listing of more than
 * AHEAD_SERVE_COPY_BYTES it takes the entries instead of copying them: a
 * folder of a million files is held once.
 *
 * Reaching a node also settles what the walk left behind: every node that
 * comes before it in the walk's order and is not one of its ancestors will
 * never be asked for (a folder the walk's own filter dropped, or whose path
 * was too long), and is freed with its subtree; a node asked for again (its
 * file search, after its subfolders) frees its children.  So what is held
 * is the window ahead and the listings of the folders the walk is inside.
 *
 * One lock guards the tree and its counts; the listings themselves are
 * made outside it, and so are a listing's child nodes (MakeChildren) and
 * every delete: the walk takes the lock for each of its searches, and a
 * lister that holds it while it allocates, or is put off its processor
 * meanwhile, holds the walk.  Only the walking thread takes nodes out of
 * the tree; a node taken out while a worker lists it is marked, and the
 * worker deletes it when done; the others are deleted by a lister (the
 * listers made most of what they hold, and the walk would wait for their
 * heaps).  A listed node is changed only by the walking thread, which
 * therefore reads it without the lock.
 *
 * The threads.  The workers (listers) are taken from the process's thread
 * budget when the search-ahead is turned on and given back when it is
 * turned off.  A large folder's listing is cut into shares (find.cpp); the
 * thread listing it posts them (HostFindAheadShare), and every lister with
 * nothing else to do, and the walk while it waits for a listing, takes
 * shares until none is left: no thread is started for them.  Shares come
 * before new folders, since a folder half looked at holds its lister, and
 * perhaps the walk, until its last share is done.
 */
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "findlist.h"
#include "kitext.h"
#include "kittune.h"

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
    ULONG flListed = 0;                 /* the mask its listing was made for, FIND_BY_NAMES too */
    FindList list;                      /* the listing */
    FindFolder folder;
};

struct AheadKeyLess {
    bool operator()(const AheadNode *a, const AheadNode *b) const { return a->aKey < b->aKey; }
};

/* A large folder's shares, posted by the thread that lists it. */
struct AheadShares {
    size_t cShares;
    void (*pfnShare)(void *, size_t);
    void *pv;
    size_t iNext;                       /* the next share nobody has taken */
    size_t cDone;                       /* shares looked at */
};

/* Held for a few microseconds at a time by the walk and every lister. */
static HostLock g_lockAhead;
static HostCond g_condWork;             /* workers: work, shares, room or stop */
static HostCond g_condListed;           /* the walk: a node listed, or shares posted */
static HostCond g_condSharesDone;       /* a poster: the last of its shares done */

/* Under g_lockAhead.  Never destroyed: a worker may still run while the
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
static unsigned g_cWide = 1;                /* shares one large folder may be cut into */
static ULONG g_flByNames = 0;               /* FIND_BY_NAMES when the walk's last search had it */
static KITWALKRULE g_rule = {nullptr, nullptr};   /* the walk's, while the search-ahead is on */
static unsigned g_cRoomWaiters = 0;        /* workers waiting for room in the window */
static unsigned g_cBusy = 0;                /* workers listing now */
static unsigned long g_cWorkerListings = 0;
static std::atomic<unsigned long> g_cServed{0};   /* searches answered from a listing made ahead */
static std::atomic<int> g_iForced{-1};      /* HostFindAheadForce: -1 none, 0 off, 1 on */
static std::vector<TID> *g_paWorker = new std::vector<TID>();
/* Of g_paWorker, the listers started beyond the budget (HostFindAheadForce);
 * written by the walking thread alone. */
static ULONG g_cOutsideBudget = 0;
/* Share sets with a share nobody has taken yet, oldest first. */
static std::vector<AheadShares *> *g_papShares = new std::vector<AheadShares *>();
/* Nodes out of the tree, to be deleted by a lister outside the lock. */
static std::vector<AheadNode *> *g_papSpent = new std::vector<AheadNode *>();

/* The bytes a listing holds, near enough for the bound. */
static size_t ListingBytes(const FindList &list)
{
    return list.achName.capacity() + list.aEntry.capacity() * sizeof(FindEntry) +
           list.aWhole.capacity() * sizeof(FindWhole);
}

/* True for the "." and ".." entries of a listing. */
static bool IsDotName(const char *pszName)
{
    return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

/* Takes a node out of the window.  Under g_lockAhead. */
static void Uncount(AheadNode *pNode)
{
    if (!pNode->fCounted)
        return;
    g_cAhead--;
    g_cbAhead -= pNode->cbCounted;
    pNode->fCounted = false;
    pNode->cbCounted = 0;
    if (g_cRoomWaiters != 0 && g_cAhead + AHEAD_REFILL <= AHEAD_WINDOW && g_cbAhead <= AHEAD_BYTES / 2)
        g_condWork.WakeAll();
}

/* True while the window has room for one more listing.  Under g_lockAhead. */
static bool WindowHasRoom(void)
{
    return g_cAhead < AHEAD_WINDOW && g_cbAhead < AHEAD_BYTES;
}

/*
 * DropTree - frees a node and everything below it: out of the name map,
 * the waiting set and the window.  A node a worker is listing is only
 * marked; the worker frees it.  The others are only set aside (g_papSpent)
 * for a lister to delete outside the lock: most of what a node holds was
 * allocated on a lister, and the walking thread that let it go would wait
 * for that lister's heap, holding the lock every lister waits for.  Under
 * g_lockAhead, on the walking thread.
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
    g_papSpent->push_back(pNode);
}

/* Frees a node's children from the first still live (iFirstLive) up to
 * index iTo (not included).  Under g_lockAhead, on the walking thread. */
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
 * walk's order that is not its ancestor is freed.  Under g_lockAhead.
 */
static void LeaveBehind(AheadNode *pNode)
{
    for (AheadNode *p = pNode; p->pParent != nullptr; p = p->pParent)
        DropChildren(p->pParent, p->aKey.back());
}

/*
 * MakeChildren - the folders of list, pParent's listing, that the walk's
 * rule enters and fits, as new nodes in listing order into *papChild, not
 * yet in the tree: the strings and nodes are made outside the lock, which
 * every lister and the walk take for each folder.  A node's folder and key
 * are never changed once it is in the tree, so they are read here without
 * the lock; each child's last key index is set when it goes in.
 */
static void MakeChildren(const AheadNode *pParent, const FindList &list, const KITWALKRULE &rule,
                         std::vector<AheadNode *> *papChild)
{
    for (const FindEntry &ent : list.aEntry) {
        const char *pszName = FindNameOf(list, ent);
        if (!(ent.attrFile & FILE_DIRECTORY) || ent.fOtherMount || IsDotName(pszName))
            continue;
        if (!rule.pfnEnters(ent.attrFile) || !rule.pfnFits((ULONG)pParent->sFolder.size(), (ULONG)ent.cchName))
            continue;
        AheadNode *pChild = new AheadNode();
        pChild->sFolder.reserve(pParent->sFolder.size() + ent.cchName + 1);
        pChild->sFolder.append(pParent->sFolder).append(pszName, ent.cchName).push_back('/');
        pChild->aKey.reserve(pParent->aKey.size() + 1);
        pChild->aKey = pParent->aKey;
        pChild->aKey.push_back(0);
        papChild->push_back(pChild);
    }
}

/*
 * AddChildren - the nodes MakeChildren made of pNode's listing become its
 * waiting children, in listing order; one whose folder the tree holds
 * already goes to *papExtra for the caller to delete outside the lock.
 * Under g_lockAhead.
 */
static void AddChildren(AheadNode *pNode, const std::vector<AheadNode *> &apChild,
                        std::vector<AheadNode *> *papExtra)
{
    for (AheadNode *pChild : apChild) {
        if (g_pmapFolder->count(pChild->sFolder) != 0) {
            papExtra->push_back(pChild);
            continue;
        }
        pChild->aKey.back() = (unsigned)pNode->apChild.size();
        pChild->pParent = pNode;
        pNode->apChild.push_back(pChild);
        (*g_pmapFolder)[pChild->sFolder] = pChild;
        g_psetWaiting->insert(pChild);
    }
    if (!apChild.empty())
        g_condWork.WakeAll();
}

/* Lists a node's folder for flAttribute into the given results, outside
 * the lock; fLinksLater: its links are left to the serve (a lister's
 * listing, which reaches the walk only through Serve). */
static APIRET ListNode(const std::string &sFolder, ULONG flAttribute, bool fLinksLater,
                       FindList *pList, FindFolder *pFolder)
{
    std::string sSpec = sFolder + "*";
    return HostListFolder(sSpec.c_str(), flAttribute, pList, pFolder, fLinksLater, g_cWide);
}

/*
 * StoreListing - puts a listing made for pNode into it (the folder moved
 * in) and marks it listed; with a listing that worked, the children made
 * of it (MakeChildren) become waiting nodes, and any it cannot take go to
 * *papExtra.  Under g_lockAhead.
 */
static void StoreListing(AheadNode *pNode, APIRET rc, ULONG flListed, FindList *pList, FindFolder *pFolder,
                         const std::vector<AheadNode *> &apChild, std::vector<AheadNode *> *papExtra)
{
    pNode->rc = rc;
    pNode->flListed = flListed;
    std::swap(pNode->list, *pList);
    pNode->folder = std::move(*pFolder);
    pNode->state = AHEAD_LISTED;
    if (pNode->fCounted) {
        pNode->cbCounted = ListingBytes(pNode->list);
        g_cbAhead += pNode->cbCounted;
    }
    if (rc == NO_ERROR)
        AddChildren(pNode, apChild, papExtra);
    else
        papExtra->insert(papExtra->end(), apChild.begin(), apChild.end());
    g_condListed.WakeAll();
}

/* Deletes nodes out of the tree, outside the lock. */
static void DeleteNodes(std::vector<AheadNode *> *papNode)
{
    for (AheadNode *pNode : *papNode)
        delete pNode;
    papNode->clear();
}

/*
 * TakeShare - a share nobody has taken yet, from the oldest set that has
 * one, into *ppSet and *piShare; false when there is none.  A set whose
 * last share is taken leaves the list.  Under g_lockAhead.
 */
static bool TakeShare(AheadShares **ppSet, size_t *piShare)
{
    if (g_papShares->empty())
        return false;
    AheadShares *pSet = g_papShares->front();
    *ppSet = pSet;
    *piShare = pSet->iNext++;
    if (pSet->iNext == pSet->cShares)
        g_papShares->erase(g_papShares->begin());
    return true;
}

/*
 * LookAtShare - looks at a share taken, outside the lock, and counts it
 * done; its poster is woken by the last.  Entered and left with hold held.
 */
static void LookAtShare(HostHold &hold, AheadShares *pSet, size_t iShare)
{
    hold.Release();
    pSet->pfnShare(pSet->pv, iShare);
    hold.Retake();
    if (++pSet->cDone == pSet->cShares)
        g_condSharesDone.WakeAll();
}

/* HostFindAheadShare - see findlist.h. */
void HostFindAheadShare(size_t cShares, void (*pfnShare)(void *, size_t), void *pv)
{
    AheadShares set = {cShares, pfnShare, pv, 0, 0};
    HostHold hold(g_lockAhead);
    g_papShares->push_back(&set);
    g_condWork.WakeAll();
    g_condListed.WakeAll();
    while (set.iNext < set.cShares) {
        size_t iShare = set.iNext++;
        if (set.iNext == set.cShares)
            g_papShares->erase(std::find(g_papShares->begin(), g_papShares->end(), &set));
        LookAtShare(hold, &set, iShare);
    }
    while (set.cDone < set.cShares)
        g_condSharesDone.Wait(hold);
}

/* AheadWorker - looks at shares posted, else deletes the nodes the walk
 * let go, else lists waiting nodes, the first in the walk's order first,
 * while the window has room, until told to stop. */
static void AheadWorker(void *)
{
    KitOwnFileTable();
    std::vector<AheadNode *> apChild, apGone;
    HostHold hold(g_lockAhead);
    while (!g_fStop) {
        AheadShares *pSet;
        size_t iShare;
        if (TakeShare(&pSet, &iShare)) {
            LookAtShare(hold, pSet, iShare);
            continue;
        }
        if (!g_papSpent->empty()) {
            apGone.swap(*g_papSpent);
            hold.Release();
            DeleteNodes(&apGone);
            hold.Retake();
            continue;
        }
        if (g_psetWaiting->empty()) {
            g_condWork.Wait(hold);
            continue;
        }
        if (!WindowHasRoom()) {
            g_cRoomWaiters++;
            g_condWork.Wait(hold);
            g_cRoomWaiters--;
            continue;
        }
        AheadNode *pNode = *g_psetWaiting->begin();
        g_psetWaiting->erase(g_psetWaiting->begin());
        pNode->state = AHEAD_LISTING;
        pNode->fCounted = true;
        g_cAhead++;
        g_cBusy++;
        ULONG flListed = FIND_ALL_ENTRIES | g_flByNames;
        KITWALKRULE rule = g_rule;
        hold.Release();

        /* The node stays until this worker is done with it (fDropped), and
         * its folder and key never change. */
        FindList list;
        FindFolder folder;
        APIRET rc = ListNode(pNode->sFolder, flListed, true, &list, &folder);
        if (rc == NO_ERROR)
            MakeChildren(pNode, list, rule, &apChild);

        hold.Retake();
        g_cBusy--;
        g_cWorkerListings++;
        if (pNode->fDropped) {
            apGone.push_back(pNode);
            apGone.insert(apGone.end(), apChild.begin(), apChild.end());
        } else {
            StoreListing(pNode, rc, flListed, &list, &folder, apChild, &apGone);
        }
        apChild.clear();
        if (!apGone.empty()) {
            hold.Release();
            DeleteNodes(&apGone);
            hold.Retake();
        }
    }
}

/* True when a search for flAttribute may list files, and so links. */
static bool AdmitsFiles(ULONG flAttribute)
{
    return ((flAttribute >> 8) & FILE_DIRECTORY) == 0;
}

/*
 * StillValid - true when a listed node may answer a search for flAttribute:
 * its listing worked, was made the way the search lists files (by name or
 * whole), and by the rule for views a stat of its folder now shows the
 * folder it was read from.  A search that admits folders also
 * needs each listed subfolder's own stamp to hold (a folder made hidden is
 * not entered).  A search that will look at the folder's links (one that
 * admits files, of a folder with links) opens the folder by its path now,
 * and that open's stat is the serve's stat: *pfdDir gets the descriptor,
 * for Serve to look at the links through, and the caller closes it (-1
 * when none was opened).  On the walking thread, without the lock.
 */
static bool StillValid(const AheadNode *pNode, ULONG flAttribute, int *pfdDir)
{
    const FindFolder &folder = pNode->folder;
    *pfdDir = -1;
    if (pNode->rc != NO_ERROR || pNode->flListed != (FIND_ALL_ENTRIES | (flAttribute & FIND_BY_NAMES)))
        return false;
    struct stat st;
    if (AdmitsFiles(flAttribute) && !folder.asLink.empty()) {
        *pfdDir = open(folder.sHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (*pfdDir < 0 || fstat(*pfdDir, &st) != 0)
            return false;
    } else if (stat(folder.sHost.c_str(), &st) != 0) {
        return false;
    }
    FindStamp now;
    HostStampOf(&st, &now);
    if (!HostViewServes(folder.view, folder.view.stamp, now))
        return false;
    if ((flAttribute & FILE_DIRECTORY) == 0)
        return true;
    std::string sEntry = folder.sHost == "/" ? "/" : folder.sHost + "/";
    size_t cchDirPart = sEntry.size();
    for (const FindEntry &ent : pNode->list.aEntry) {
        const char *pszName = FindNameOf(pNode->list, ent);
        if (!(ent.attrFile & FILE_DIRECTORY) || IsDotName(pszName))
            continue;
        const FindWhole *pWhole = FindWholeOf(pNode->list, ent);
        sEntry.resize(cchDirPart);
        sEntry += pszName;
        if (pWhole == nullptr || lstat(sEntry.c_str(), &st) != 0)
            return false;
        FindStamp entThen, entNow;
        HostEntryStampOf(pWhole->ino, pWhole->tsCtime, &entThen);
        HostEntryStampOf(st.st_ino, st.st_ctim, &entNow);
        if (!HostViewServes(folder.view, entThen, entNow))
            return false;
    }
    return true;
}

/*
 * Serve - the entries that flAttribute admits, into *pList, in search
 * order: the listing's, but for its links, which are looked at afresh
 * through fdDir, the folder as StillValid opened and proved it (-1 when the
 * search looks at no link).  The answer is copied into memory of the
 * walking thread's own, which the search's face frees there when it has
 * handed out the last entry: a listing made on a lister and freed on the
 * walking thread has the walk wait for that lister's heap, a folder at a
 * time (the first serve, of a folder's subfolders, copies the few entries
 * it keeps; the last copies the rows whole).  Only the last serve (fLast:
 * the walk never asks for the folder again) of a listing of more than
 * AHEAD_SERVE_COPY_BYTES makes the listing itself the answer, filtered
 * where it lies, so that a folder of a million files is never held twice;
 * a listing copied stays in its node, which a lister deletes once the
 * walk has left the folder.  On the walking thread, without the lock.
 */
static void Serve(AheadNode *pNode, ULONG flAttribute, bool fLast, int fdDir, FindList *pList)
{
    FindList listLink;
    if (fdDir >= 0)
        HostListLinks(pNode->folder, fdDir, flAttribute, &listLink);
    /* The listing's own verdicts on links are passed over (asLink is in
     * search order, as the listing is past its "." and ".."). */
    const std::vector<std::string> &asLink = pNode->folder.asLink;
    FindList &from = pNode->list;
    size_t cbFrom = ListingBytes(from);
    bool fInPlace = fLast && cbFrom > AHEAD_SERVE_COPY_BYTES;
    /* The last serve keeps nearly every entry (a folder's files): its
     * names and whole infos are copied as the rows they are, where the
     * entries kept point as they did, with room for the links. */
    bool fRows = fLast && !fInPlace;
    FindList copy;
    FindList &kept = fInPlace ? from : copy;
    if (fRows) {
        copy.achName.reserve(from.achName.size() + listLink.achName.size());
        copy.achName.assign(from.achName.begin(), from.achName.end());
        copy.aWhole.reserve(from.aWhole.size() + listLink.aWhole.size());
        copy.aWhole.assign(from.aWhole.begin(), from.aWhole.end());
        copy.aEntry.reserve(from.aEntry.size() + listLink.aEntry.size());
    }
    size_t cKept = 0, cDots = 0, iWasLink = 0;
    for (size_t i = 0; i < from.aEntry.size(); i++) {
        const FindEntry &ent = from.aEntry[i];
        /* The mask first: a search for folders passes over a folder's
         * files without reading their names. */
        if (!HostMatchesMask(ent.attrFile, flAttribute))
            continue;
        const char *pszName = FindNameOf(from, ent);
        bool fDot = IsDotName(pszName);
        if (!fDot) {
            while (iWasLink < asLink.size() && HostNameCompare(asLink[iWasLink].c_str(), pszName) < 0)
                iWasLink++;
            if (iWasLink < asLink.size() && asLink[iWasLink] == pszName)
                continue;
        }
        cDots += fDot;
        if (fRows)
            copy.aEntry.push_back(ent);
        else if (!fInPlace)
            (void)FindListAdd(&copy, from, ent);
        else if (cKept != i)
            from.aEntry[cKept] = ent;
        cKept++;
    }
    if (fInPlace)
        from.aEntry.resize(cKept);
    /* The links afresh, into their places in the name order after the dots. */
    size_t iLinks = kept.aEntry.size();
    for (const FindEntry &ent : listLink.aEntry)
        (void)FindListAdd(&kept, listLink, ent);
    const char *pchNames = kept.achName.data();
    std::inplace_merge(kept.aEntry.begin() + (ptrdiff_t)cDots, kept.aEntry.begin() + (ptrdiff_t)iLinks,
                       kept.aEntry.end(), [pchNames](const FindEntry &a, const FindEntry &b) {
                           return HostNameCompare(pchNames + a.offName, pchNames + b.offName) < 0;
                       });
    if (pList->aEntry.empty()) {
        std::swap(*pList, kept);
    } else {
        for (const FindEntry &ent : kept.aEntry)
            (void)FindListAdd(pList, kept, ent);
    }
    if (fLast)
        pNode->flListed = 0;            /* nothing left to serve */
    if (fInPlace)
        FindListFree(&from);
}

/*
 * ReachNode - the node for the folder sFolder as the walk asks for it: the
 * root on the walk's first search, else the node by that name; null for a
 * folder outside the tree.  Settles what the walk left behind and takes
 * the node out of the window; *pfAgain says the walk asked for it before.
 * Under g_lockAhead.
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
    /* Listers asleep (for room, or with nothing to list) would leave what
     * the walk let go undeleted: a wake per AHEAD_REFILL of it. */
    if (g_papSpent->size() >= AHEAD_REFILL)
        g_condWork.WakeAll();
    return pNode;
}

/* HostFindAheadTake - see findlist.h. */
bool HostFindAheadTake(PCSZ pszFileSpec, ULONG flAttribute, FindList *pList,
                       APIRET *prc)
{
    size_t cch = strnlen(pszFileSpec, CCHMAXPATH);
    if (cch < 2 || cch >= CCHMAXPATH || pszFileSpec[cch - 1] != '*' ||
        (pszFileSpec[cch - 2] != '\\' && pszFileSpec[cch - 2] != '/'))
        return false;
    std::string sFolder(pszFileSpec, cch - 1);
    HostHold hold(g_lockAhead);
    if (!g_fOn || !pthread_equal(pthread_self(), g_thWalk))
        return false;
    bool fAgain = false;
    AheadNode *pNode = ReachNode(sFolder, &fAgain);
    if (pNode == nullptr)
        return false;
    /* The listers list the walk's folders as the walk searches now. */
    g_flByNames = flAttribute & FIND_BY_NAMES;
    /* While a lister lists it, the walk helps with any large folder's
     * shares rather than wait idle. */
    while (pNode->state == AHEAD_LISTING) {
        AheadShares *pSet;
        size_t iShare;
        if (TakeShare(&pSet, &iShare))
            LookAtShare(hold, pSet, iShare);
        else
            g_condListed.Wait(hold);
    }
    bool fListed = pNode->state == AHEAD_LISTED;
    if (!fListed) {
        g_psetWaiting->erase(pNode);    /* no worker takes it now: the walk lists it */
        pNode->state = AHEAD_LISTING;
    }
    hold.Release();

    if (fListed) {
        int fdDir;
        bool fServes = StillValid(pNode, flAttribute, &fdDir);
        if (fServes)
            Serve(pNode, flAttribute, fAgain, fdDir, pList);
        if (fdDir >= 0)
            close(fdDir);
        if (fServes) {
            g_cServed.fetch_add(1, std::memory_order_relaxed);
            *prc = NO_ERROR;
            return true;
        }
    }

    /* Searched afresh; on the first visit its subfolders are those of now.
     * A folder never listed is listed whole, for its other search too; one
     * whose listing did not hold is searched for this search alone, as it
     * is likely to change again (and a folder written just now would
     * otherwise be listed whole twice). */
    ULONG flListed = fListed ? flAttribute : FIND_ALL_ENTRIES | (flAttribute & FIND_BY_NAMES);
    FindList list;
    FindFolder folder;
    APIRET rc = ListNode(pNode->sFolder, flListed, false, &list, &folder);
    std::vector<AheadNode *> apChild, apExtra;
    if (rc == NO_ERROR && !fAgain)
        MakeChildren(pNode, list, g_rule, &apChild);
    hold.Retake();
    if (!fAgain)
        DropChildren(pNode, pNode->apChild.size());
    StoreListing(pNode, rc, flListed, &list, &folder, apChild, &apExtra);
    hold.Release();
    DeleteNodes(&apExtra);
    if (rc == NO_ERROR && fAgain && flListed == flAttribute && pList->aEntry.empty()) {
        std::swap(*pList, pNode->list);   /* made for this search, and its last */
        FindListFree(&pNode->list);
        pNode->flListed = 0;
    } else if (rc == NO_ERROR) {
        for (const FindEntry &ent : pNode->list.aEntry)
            if (HostMatchesMask(ent.attrFile, flAttribute))
                (void)FindListAdd(pList, pNode->list, ent);
        if (fAgain) {
            FindListFree(&pNode->list);
            pNode->flListed = 0;
        }
    }
    *prc = rc;
    return true;
}

/* Ends the workers, gives their threads back to the budget and frees
 * every node.  The caller is the walking thread, so no search is being
 * answered. */
static void AheadStop(void)
{
    {
        HostHold hold(g_lockAhead);
        g_fStop = true;
        g_condWork.WakeAll();
    }
    for (TID tid : *g_paWorker)
        DosWaitThread(&tid, DCWW_WAIT);
    KitThreadsGive((ULONG)g_paWorker->size() - g_cOutsideBudget);
    g_cOutsideBudget = 0;
    g_paWorker->clear();

    HostHold hold(g_lockAhead);
    if (g_pRoot != nullptr)
        DropTree(g_pRoot);
    DeleteNodes(g_papSpent);
    g_pRoot = nullptr;
    g_pmapFolder->clear();
    g_psetWaiting->clear();
    g_cAhead = 0;
    g_cbAhead = 0;
    g_flByNames = 0;
    g_rule = KITWALKRULE{nullptr, nullptr};
    g_fOn = false;
    g_fStop = false;
}

/*
 * HostWalkAhead - see walk.h (KitFindAhead in kitext.h).  The workers start before the walk's first
 * search, which makes the root; with none started the search-ahead stays
 * off.  A large folder may be cut into as many as FIND_WIDE_MAX_SHARES
 * shares, more than there are threads to take them, so that a thread
 * slowed by its share (a disk, another process) holds the others back
 * less.
 */
void HostWalkAhead(const KITWALKRULE *pRule)
{
    AheadStop();
    int iForced = g_iForced.load();
    if (iForced == 0 || pRule == nullptr || pRule->pfnEnters == nullptr || pRule->pfnFits == nullptr)
        return;
    ULONG cWant = KitThreadBudget() / AHEAD_BUDGET_PER_LISTER;
    if (cWant < 1)
        cWant = 1;
    if (cWant > AHEAD_MAX_LISTERS)
        cWant = AHEAD_MAX_LISTERS;
    ULONG cTaken = KitThreadsTake(cWant);
    /* Forced on for a walk of one thread, the listing ahead is tested with
     * no reader beside it: one lister outside the budget. */
    ULONG cStart = cTaken == 0 && iForced == 1 ? 1 : cTaken;
    HostHold hold(g_lockAhead);
    g_rule = *pRule;
    g_cWide = FIND_WIDE_MAX_SHARES;
    g_thWalk = pthread_self();
    for (ULONG i = 0; i < cStart; i++) {
        TID tid;
        if (HostStartThread(AheadWorker, nullptr, AHEAD_STACK, &tid) != NO_ERROR)
            break;
        g_paWorker->push_back(tid);
    }
    ULONG cStarted = (ULONG)g_paWorker->size();
    g_cOutsideBudget = cStarted > cTaken ? cStarted - cTaken : 0;
    if (cStarted < cTaken)
        KitThreadsGive(cTaken - cStarted);
    g_fOn = !g_paWorker->empty();
}

/* HostFindAheadForce - see walk.h. */
void HostFindAheadForce(int iForced)
{
    g_iForced.store(iForced);
}

/* HostFindAheadQuery - see walk.h. */
void HostFindAheadQuery(HostFindAheadCounts *pCounts, std::vector<std::string> *pasAhead)
{
    HostHold hold(g_lockAhead);
    pCounts->cWindow = AHEAD_WINDOW;
    pCounts->cAhead = g_cAhead;
    pCounts->cbAhead = g_cbAhead;
    pCounts->cWaiting = (unsigned)g_psetWaiting->size();
    pCounts->cBusy = g_cBusy;
    pCounts->cRoomWaiters = g_cRoomWaiters;
    pCounts->cNodes = (unsigned)g_pmapFolder->size();
    pCounts->cWorkerListings = g_cWorkerListings;
    pCounts->cServed = g_cServed.load(std::memory_order_relaxed);
    pCounts->cSpent = (unsigned)g_papSpent->size();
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
}
