/*
 * folderparts.cpp - a wide folder's names read in parts at once.
 *
 * A folder's read is one stream: getdents hands its names out one buffer
 * after the other, and a folder of a million names keeps one thread busy
 * for 0.36 s before its listing can even be sorted, while every other
 * thread waits for it.  Where a folder's positions are its names' hashes
 * (an indexed folder of ext4, whose seek takes any position below 2^63 and
 * goes on from the first name hashed there or after), the positions can
 * be cut into ranges and each range read by a thread of its own, each
 * through a descriptor of its own, seeked to its range's start.  The parts
 * put end to end are the one stream's names, in its order.
 *
 * What a part cannot know is where its first name lies: a seek lands on
 * "the first name at or after", and a getdents entry tells only the
 * position of the entry after it (d_off).  The part before knows: it stops
 * at the first name past its range, whose position it has from its own
 * last entry.  So the seams are joined by that name: the part before
 * names the one it stopped at (name and inode), the part after must have
 * begun at the very same name, and that name belongs to the part after only
 * when its position lies in the part after's range (else that range held
 * no name at all, and the name is the next range's).  A seam that does not
 * join (the folder changed between two parts' reads, a file system whose
 * positions are not hashes after all) makes the whole read void, and the
 * folder is read as one stream.  So what the parts give is exactly what one
 * read would have given at some moment of it, or nothing.
 */
#include "findlist.h"
#include "kittune.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

/* ext4's magic and the end of its hashed positions (63 bits). */
#define PARTS_EXT4_MAGIC   0xEF53
#define PARTS_END          ((uint64_t)1 << 63)

/* The name a part stopped at, or the folder's end. */
struct PartEdge {
    bool fEnd;
    uint64_t pos;
    std::string sName;
    ino64_t ino;
};

/* One range [posFrom, posTo) of a folder's positions (the last: to the
 * end) and what its read found there: the names kept, packed in a row of
 * its own, and the first name it met, which the seam decides on. */
struct FolderPart {
    const std::string *psHost;
    const struct stat *pstDir;
    const FindNameRule *pRule;
    uint64_t posFrom, posTo;
    bool fLast;
    std::vector<char> achName;
    std::vector<FindName> aName;
    bool fHasFirst;                 /* it met a name at all */
    std::string sFirst;
    ino64_t inoFirst;
    bool fFirstKept;                /* that name is aName's first */
    PartEdge stop;
    bool fFailed;
};

static std::atomic<unsigned long> g_cInParts{0};   /* folders read so */
/* HostFindPartsForce's sizes; 0: kittune.h's. */
static std::atomic<unsigned long> g_cbFromForced{0}, g_cbPartForced{0};

/* HostFindPartsCount - see walk.h. */
unsigned long HostFindPartsCount(void)
{
    return g_cInParts.load(std::memory_order_relaxed);
}

/* HostFindPartsForce - see walk.h. */
void HostFindPartsForce(unsigned long cbFrom, unsigned long cbPart)
{
    g_cbFromForced.store(cbFrom);
    g_cbPartForced.store(cbPart);
}

/*
 * ReadPart - part iPart of the array pv, on whichever thread takes it:
 * the folder opened by its path and kept only when it is the folder the
 * poster opened (a descriptor never crosses threads), seeked to the range,
 * read until the first name past it.
 */
static void ReadPart(void *pv, size_t iPart)
{
    FolderPart *pPart = &((FolderPart *)pv)[iPart];
    int fd = HostFindReopenFolder(*pPart->psHost, *pPart->pstDir);
    if (fd < 0 || lseek(fd, (off_t)pPart->posFrom, SEEK_SET) != (off_t)pPart->posFrom) {
        if (fd >= 0)
            close(fd);
        pPart->fFailed = true;
        return;
    }
    /* On the heap: a thread's static TLS lies on its stack, and the job's
     * thread walks on 32 KiB. */
    std::vector<char> abRead(FIND_PART_BUFFER);
    char *abBuf = abRead.data();
    uint64_t pos = pPart->posFrom;         /* of the entry at hand, once known */
    bool fFirst = true;
    for (;;) {
        ssize_t cb = getdents64(fd, abBuf, abRead.size());
        if (cb < 0) {
            pPart->fFailed = true;
            break;
        }
        if (cb == 0) {
            pPart->stop.fEnd = true;
            break;
        }
        for (ssize_t ib = 0; ib < cb;) {
            const struct dirent64 *pEnt = (const struct dirent64 *)(abBuf + ib);
            ib += pEnt->d_reclen;
            if (!fFirst && !pPart->fLast && pos >= pPart->posTo) {
                pPart->stop = {false, pos, pEnt->d_name, pEnt->d_ino};
                close(fd);
                return;
            }
            bool fKept = false;
            size_t cchName = strlen(pEnt->d_name);
            if (HostFindKeepsName(*pPart->pRule, pEnt->d_name, pEnt->d_type)) {
                FindName name = {0, pEnt->d_type, (uint8_t)cchName};
                if (!FindNameAdd(&pPart->achName, pEnt->d_name, cchName, &name.offName)) {
                    pPart->fFailed = true;
                    close(fd);
                    return;
                }
                pPart->aName.push_back(name);
                fKept = true;
            }
            if (fFirst) {
                pPart->fHasFirst = true;
                pPart->sFirst.assign(pEnt->d_name, cchName);
                pPart->inoFirst = pEnt->d_ino;
                pPart->fFirstKept = fKept;
                fFirst = false;
            }
            pos = (uint64_t)pEnt->d_off;
        }
    }
    close(fd);
}

/*
 * PartsOf - how many parts the folder open on fdDir (stat *pstDir) is read
 * in: 0 when it is read as one stream (narrow, its positions not known to
 * be hashes, one thread allowed, or the fallback forced).
 */
static size_t PartsOf(int fdDir, const struct stat &stDir, unsigned cWide)
{
    unsigned long cbFrom = g_cbFromForced.load(std::memory_order_relaxed);
    unsigned long cbPart = g_cbPartForced.load(std::memory_order_relaxed);
    if (cbFrom == 0 || cbPart == 0) {
        cbFrom = FIND_PARTS_FROM;
        cbPart = FIND_PART_BYTES;
    }
    if (cWide <= 1 || (HostWithout() & HOST_WITHOUT_DIRPARTS) != 0 ||
        stDir.st_size < (off_t)cbFrom)
        return 0;
    struct statfs sfs;
    int flInode = 0;
    if (fstatfs(fdDir, &sfs) != 0 || sfs.f_type != PARTS_EXT4_MAGIC ||
        ioctl(fdDir, FS_IOC_GETFLAGS, &flInode) != 0 || (flInode & FS_INDEX_FL) == 0)
        return 0;
    size_t cParts = (size_t)stDir.st_size / cbPart;
    return std::min<size_t>(std::min<size_t>(cParts, cWide), FIND_WIDE_MAX_SHARES);
}

/*
 * JoinSeams - whether every seam joins (see the top of the file); each
 * part whose first name lies past its range gives that name up.
 */
static bool JoinSeams(std::vector<FolderPart> *paPart)
{
    PartEdge edge = (*paPart)[0].stop;
    for (size_t k = 1; k < paPart->size(); k++) {
        FolderPart &part = (*paPart)[k];
        if (!part.fHasFirst) {
            if (!edge.fEnd)
                return false;
            continue;
        }
        if (edge.fEnd || part.sFirst != edge.sName || part.inoFirst != edge.ino)
            return false;
        if (part.fLast || edge.pos < part.posTo) {
            edge = part.stop;
            continue;
        }
        /* No name in this range: the one met is the next range's, and
         * the read stopped right after it. */
        if (part.aName.size() > (part.fFirstKept ? 1u : 0u))
            return false;
        part.aName.clear();
        part.achName.clear();
    }
    return true;
}

/* HostReadFolderInParts - see findlist.h. */
bool HostReadFolderInParts(int fdDir, const struct stat *pstDir, const std::string &sHost,
                           const FindNameRule &rule, unsigned cWide, std::vector<char> *pachName,
                           std::vector<FindName> *paName)
{
    if (pstDir == nullptr)
        return false;
    const struct stat &stDir = *pstDir;
    size_t cParts = PartsOf(fdDir, stDir, cWide);
    if (cParts < 2)
        return false;
    std::vector<FolderPart> aPart(cParts);
    uint64_t posStep = PARTS_END / cParts;
    for (size_t k = 0; k < cParts; k++) {
        FolderPart &part = aPart[k];
        part.psHost = &sHost;
        part.pstDir = &stDir;
        part.pRule = &rule;
        part.posFrom = posStep * k;
        part.posTo = k + 1 == cParts ? PARTS_END : posStep * (k + 1);
        part.fLast = k + 1 == cParts;
        part.fHasFirst = part.fFirstKept = part.fFailed = false;
        part.inoFirst = 0;
        part.stop = {false, 0, std::string(), 0};
    }
    HostFindAheadShare(cParts, ReadPart, aPart.data());
    if (std::any_of(aPart.begin(), aPart.end(), [](const FolderPart &p) { return p.fFailed; }) ||
        !JoinSeams(&aPart))
        return false;

    /* End to end, each part's row given back once copied: the row's room
     * is reserved whole but touched only as it fills, so the folder's
     * names are held about once. */
    size_t cbNames = 0, cNames = 0;
    for (const FolderPart &part : aPart) {
        cbNames += part.achName.size();
        cNames += part.aName.size();
    }
    if (cbNames >= UINT32_MAX)
        return false;
    pachName->clear();
    paName->clear();
    pachName->reserve(cbNames);
    paName->reserve(cNames);
    for (FolderPart &part : aPart) {
        uint32_t offPart = (uint32_t)pachName->size();
        pachName->insert(pachName->end(), part.achName.begin(), part.achName.end());
        for (FindName name : part.aName) {
            name.offName += offPart;
            paName->push_back(name);
        }
        std::vector<char>().swap(part.achName);
        std::vector<FindName>().swap(part.aName);
    }
    g_cInParts.fetch_add(1, std::memory_order_relaxed);
    return true;
}
