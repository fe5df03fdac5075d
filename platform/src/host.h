/*
 * host.h - the host layer's internal interface: what the Control Program,
 * C runtime and keyboard sources share among themselves.
 *
 * The sources come in two folders.  core/ holds the OS/2 rules, which make
 * no system call: name order and folding, wildcards, what an attribute word
 * and a search's attribute mask say, errno to return codes, and the lexical
 * half of a path ("." and "..", either separator, the drive root as floor).
 * posix/ holds everything that asks the host: the drive settings and the
 * working directory, path lookup, searches, files, times, the keyboard.
 *
 * Nothing outside platform/ includes this file (the layer's own tests do, to
 * check path resolution row by row).  It is the one place that knows how an
 * OS/2 drive letter, path, attribute word and date land on the POSIX host.
 */
#ifndef KARVEX_HOST_H
#define KARVEX_HOST_H

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doscalls.h"
#include "hostlock.h"
#include "kittune.h"

/* ---- Drives (posix/drives.cpp) ------------------------------------------ */

#define HOST_DRIVE_ENV_PREFIX "OS2_DRIVE_"
#define HOST_BOOT_DRIVE_ENV   "OS2_BOOT_DRIVE"
#define HOST_DEFAULT_DRIVE    'C'       /* the drive that exists without a setting */

/* Host folder that is the root of drive chDrive ('A'..'Z', either case), with
 * no trailing separator unless it is "/" itself.  False when not mapped (no
 * setting, other than C:'s default, or an empty one). */
bool HostDriveRoot(char chDrive, std::string *psRoot);

/* True when the mapped root sRoot is a folder: a drive whose setting names
 * a file or nothing does not exist (ERROR_INVALID_DRIVE). */
bool HostDriveIsFolder(const std::string &sRoot);

/* The current drive: the mapped drive whose root holds the working directory
 * (the longest such root).  *psCwd gets the working directory and *psBelow
 * the part of it below that root ("" at the root, else "a/b").  Returns the
 * upper-case letter, or HOST_DEFAULT_DRIVE with *pfOnDrive false when no
 * mapped root holds the working directory. */
char HostCurrentDrive(std::string *psCwd, std::string *psBelow, bool *pfOnDrive);

/* The boot drive letter from OS2_BOOT_DRIVE, upper case; 'C' by default,
 * 0 when the setting is not one letter (a colon and a root separator may
 * follow it). */
char HostBootDrive(void);

/* ---- Paths (core/pathlex.cpp, posix/resolve.cpp) ------------------------ */

/* An OS/2 path after the lexical half: the folder it starts from and the
 * components below it. */
struct HostLexical {
    std::string sFloor;                 /* host folder that ".." never leaves */
    std::vector<std::string> aComp;     /* components below it, "." and ".." gone */
    char chDrive = 0;                   /* 0 outside every drive */
    bool fFloorIsRoot = false;          /* the floor is a drive's root */
};

/*
 * HostLexPath - the lexical half of a path: its floor (the root of the
 * named or current drive, or the working directory) and its components,
 * with no system call of its own.  ERROR_FILENAME_EXCED_RANGE,
 * ERROR_INVALID_DRIVE, ERROR_FILE_NOT_FOUND (empty) or NO_ERROR.
 */
APIRET HostLexPath(PCSZ pszPath, HostLexical *pLex);

/* The first component of a path relative to the working directory (no
 * drive letter, no leading separator, no ".." anywhere, shorter than
 * CCHMAXPATH) into *psFirst; false for any other path, and for one with no
 * component at all. */
bool HostLexRelativeFirst(PCSZ pszPath, std::string *psFirst);

/* sDir "/" sName with one separator (the host root ends in one already). */
std::string HostJoin(const std::string &sDir, const std::string &sName);

/* The floor and every component joined as HostJoin joins them, built in
 * one string: every file a walk reads is opened through it. */
std::string HostLexJoined(const HostLexical &lex);

/*
 * HostRoot - one drive root (the floor no path climbs past) as the layer
 * knows it: the setting's path, the folder's stat and mount from one
 * statx, a descriptor of the folder and the folder's real path.
 *
 * The rule.  Each use of a root (an open through links, the check of a
 * folder, a run of links judged together) begins with a take: one statx of
 * sFloor.  A take that finds the folder held keeps what is held, and one
 * that finds another folder, or none, drops all of it.  Of what is kept,
 * the descriptor was checked to be the folder when it was opened, and it
 * follows the folder through renames; the real path is a name, and a name
 * comes to name another folder when the folder is renamed and the root
 * link turned to its new name, so it is stat'ed once in each take before
 * it is trusted (HostRootReal).  The mount alone is used without a take:
 * it answers for a file found on it from the last take, and takes again
 * before it finds one elsewhere (HostOnRootMount), so that a refusal
 * always rests on a take of now.
 *
 * A root holds a descriptor of one thread's file table, so it never
 * crosses threads: each thread keeps its own (HostThreadRoot), a run keeps
 * one of its own while it lasts, and a thread that joins a run opens its
 * own (HostFloorRunJoin).  A plain value; HostFloorRunEnd and the end of
 * its thread close what it holds.
 */
struct HostRoot {
    std::string sFloor;         /* the setting's host path, "" the working directory */
    bool fTaken = false;        /* st and ullMount are a take's; else it holds nothing */
    struct stat st {};
    uint64_t ullMount = 0;      /* st's mount, HostStatMount's identity */
    int fd = -1;                /* O_PATH of st's folder once asked for, or -1 */
    std::string sReal;          /* the folder's real path, "" until resolved */
    bool fRealChecked = false;  /* sReal stat'ed, in this take, to name st's folder */
};

/* A resolved OS/2 path. */
struct HostPath {
    std::string sHost;          /* the host path, never longer than needed */
    std::string sFloor;         /* the drive's root (or the working directory
                                   outside every drive) that ".." never leaves */
    char chDrive = 0;           /* its drive, or 0 outside every drive (relative
                                   to a working directory that lies on none) */
    bool fDriveRoot = false;    /* it names the root of its drive */
    bool fParentMissing = false;/* a folder on the way does not exist, so a
                                   missing entry is ERROR_PATH_NOT_FOUND */
    bool fOutside = false;      /* the entry, or a folder on the way, is reached
                                   only through a link that leaves the drive:
                                   it counts as missing and is never opened */
    bool fStat = false;         /* st holds stat(sHost), taken while resolving */
    int iStatErrno = 0;         /* else the errno of that stat, when one was made */
    struct stat st {};
    HostRoot rootRun;           /* for a folder whose links are judged as one
                                   run (a listing, a listing served): the drive
                                   root as the run took it (HostFloorRunStart),
                                   its descriptor the run's own; untaken, each
                                   link takes the root itself */
};

/*
 * HostResolvePath - turns an OS/2 path into a host path.  Separators "\" and
 * "/" in any mix, "." and ".." lexically with the drive root as the floor,
 * names looked up without regard to ASCII case (one stat when the path is
 * already exact; a component walk only when it is not).  Components that
 * exist in no case are kept as written.  Links are followed only while they
 * stay under the drive's root: an entry reached through one that leaves it
 * is missing (fOutside), and a folder on the way reached so is a missing
 * folder (fParentMissing too).
 * Returns NO_ERROR, ERROR_FILENAME_EXCED_RANGE (strlen >= CCHMAXPATH),
 * ERROR_INVALID_DRIVE (an unmapped letter, or a setting that names no
 * folder) or ERROR_FILE_NOT_FOUND (empty).
 */
APIRET HostResolvePath(PCSZ pszPath, HostPath *pPath);

/*
 * HostRelativeAbsent - true when pszPath is relative to the working
 * directory (HostLexRelativeFirst) and its first component is there in no
 * case: HostResolvePath would find it missing whichever drive the
 * directory lies on, so a caller that only asks whether the path exists
 * need not learn which drive that is.  The one rule of when a path's
 * absence is told before it is resolved: CrtStat asks it of every path,
 * and it alone asks the walk engine's kept names (HostFoldKeptAbsent).
 */
bool HostRelativeAbsent(PCSZ pszPath);

/* ---- The drive root (posix/root.cpp) ------------------------------------ */

/* The calling thread's root of sFloor, taken now (the rule at HostRoot),
 * or nullptr when the root cannot be stat'ed.  One per thread: asking for
 * another floor drops the one held. */
HostRoot *HostThreadRoot(const std::string &sFloor);

/* The root's descriptor (O_PATH) of its taken folder, opened on first ask
 * and kept only when it is that folder; -1 when it is none or no folder. */
int HostRootFd(HostRoot *pRoot);

/* True when pRoot->sReal is the real path of the taken folder, checked in
 * this take (resolved again when the kept one names another folder or
 * none); false when it cannot be told now. */
bool HostRootReal(HostRoot *pRoot);

/*
 * HostOnRootMount - true when a file on the mount ullMount (HostStatMount's)
 * lies on the mount of the drive root sFloor: the thread's root answers
 * from its last take, and is taken again before the file is found
 * elsewhere (the root may have been mounted over since).
 */
bool HostOnRootMount(const std::string &sFloor, uint64_t ullMount);

/* The stat of the open fd into *pst, and in *pfOnMount whether it lies on
 * sFloor's root mount (always true with fOnDrive false).  One statx; false
 * with errno when it fails. */
bool HostStatOnRootMount(int fd, const std::string &sFloor, bool fOnDrive, struct stat *pst,
                         bool *pfOnMount);

/*
 * HostFloorRunStart - the one take of the drive root for a run of links
 * judged together (a listing, a serve of one): pDir->rootRun is the
 * thread's root of pDir->sFloor, taken and its real path checked once for
 * the whole run, with a descriptor of the run's own (the thread may open
 * a file of another drive meanwhile).  It stays untaken when the root
 * cannot be resolved now; each link then takes the root itself.  Nothing
 * for a folder off every drive.  HostFloorRunEnd closes the descriptor
 * once no link of the run (on any thread) is looked at.
 */
void HostFloorRunStart(HostPath *pDir);
void HostFloorRunEnd(HostPath *pDir);

/*
 * HostFloorRunJoin - *pOwn as run, for another thread that looks at links
 * of the run: a descriptor opened on one thread may name nothing, or
 * another folder, on a thread with a file table of its own, so the joiner
 * opens the root itself and keeps it only when it is the run's folder;
 * else its links are judged by the run's real path of the root.  Its own
 * HostFloorRunEnd closes it.
 */
void HostFloorRunJoin(const HostPath &run, HostPath *pOwn);

/* ---- Where a path or a descriptor lies (posix/bounds.cpp) ---------------- */

/* The path with every link followed, into *psReal; false when some part of
 * it is not there.  One readlink of a descriptor's name where /proc can
 * say, realpath otherwise. */
bool HostRealPath(const char *pszHost, std::string *psReal);

/* True when pszHost, its links followed, is sFloor or lies below it. */
bool HostRealUnder(const std::string &sFloor, const char *pszHost);

/* The part of pszHost below sRoot as written ("." for sRoot itself), or
 * nullptr when pszHost does not lie below sRoot as written. */
const char *HostBelowRoot(const std::string &sRoot, const char *pszHost);

/* True when what fd names in /proc/thread-self/fd (*psReal) is the root's
 * folder or lies below it, by its real path checked in this take. */
bool HostFdUnder(HostRoot *pRoot, int fd, std::string *psReal);

/*
 * HostFileFolderUnder - where a file lies, for a host without /proc: the
 * file whose descriptor's stat is st must be the entry *psName of the
 * folder that pszHost's real path names, and that folder must lie under
 * the folder of stFloor (its parents climbed).  *pfdDir gets the folder
 * (O_PATH) when the answer is true, for the caller to close.
 */
bool HostFileFolderUnder(const struct stat &stFloor, const struct stat &st, const char *pszHost,
                         int *pfdDir, std::string *psName);

/*
 * HostLinkFileAt - the look at the link pszName of the folder open as fdDir
 * (pszHost its host path; dir the folder as resolved, whose drive it must
 * not leave): true when it ends at a regular file that lies under the
 * drive's root (in a run, beneath dir.rootRun.fd or under its real path;
 * else under dir.sFloor's real path taken now; off every drive, anywhere),
 * with that file's stat in *pst.  False for a dangling link, a loop, a link
 * to a folder or to anything else that is not a regular file.  A verdict
 * on a listing only: whatever is read is checked again on its own
 * descriptor (HostOpenRead).
 */
bool HostLinkFileAt(int fdDir, const char *pszName, const char *pszHost, const HostPath &dir,
                    struct stat *pst);

/* True when the open folder fdDir is sFloor's folder or lies below it, as
 * it is now: the check of what was opened, so no link turned between a
 * check and the open can lead elsewhere.  What a write or a removal acts
 * on is then reached from fdDir by a name without links.  False for a
 * descriptor that is no folder, and where it cannot be told. */
bool HostFolderFdUnder(const std::string &sFloor, int fdDir);

/* ---- The open of a file to be read (posix/openread.cpp) ------------------ */

/* open(2) of a host path, refused with ELOOP when any component is a
 * symbolic link (also wherever the kernel cannot tell); -1 with errno. */
int HostOpenNoLinks(const char *pszHost, int flOpen);

/* pszBelow opened from the folder fdDir with flOpen, links followed only
 * while the kernel keeps the whole walk beneath fdDir; ELOOP for any link
 * it will not follow so, and wherever there is no openat2.  -1 with errno. */
int HostOpenBeneath(int fdDir, const char *pszBelow, int flOpen);

/*
 * HostOpenRead - the one open of a file that is to be read (DosOpen, a
 * read-only stream): pszHost opened O_RDONLY | O_CLOEXEC | O_NONBLOCK, and
 * the descriptor itself checked before anything is read from it: it lies
 * under sFloor's current real path when fOnDrive (so a link turned at any
 * moment cannot lead off the drive), and it is a regular file.  With
 * fOneMount (DosOpen, KitOpenRead: the files a walk records and a check
 * compares) it must also lie on the drive root's mount, since a drive is
 * one mount; a read-only stream is the kit's own store and list, which may
 * lie on a file system of its own below the drive (HOME on its own mount).  The kernel
 * itself refuses every link while it opens a path with none, and keeps a
 * path whose links have relative targets inside beneath the root's folder;
 * a path with any other link is opened as a place first (O_PATH), checked,
 * and only then opened for reading.  So nothing outside the drive is ever
 * opened for reading.  Returns the descriptor, or -1 with
 * errno: EXDEV off the drive (or where that cannot be told), or with
 * fOneMount on another mount than the drive root's, EISDIR for a
 * folder, EACCES for anything else that is not a regular file, else the
 * open's (ENOENT, ENOTDIR, ELOOP, EACCES...).  *pst gets the file's stat
 * (of the descriptor) when it opens.
 */
int HostOpenRead(const std::string &sFloor, bool fOnDrive, const char *pszHost, struct stat *pst,
                 bool fOneMount = false);

/* ---- The door of every write (posix/door.cpp) ----------------------------- */

/* flDoor bits. */
#define HOST_DOOR_PRIVATE    0x0001u    /* a new file 0600, a new folder 0700,
                                           whatever the umask */
#define HOST_DOOR_FOLDER_OK  0x0002u    /* a folder opens too (a sync of one) */

/*
 * HostDoorFolder - the folder that holds path's entry, opened (O_PATH) and
 * checked on its descriptor to lie on path's drive, so that no link turned
 * on the way leads a write elsewhere; *ppszName gets the entry's name in
 * it (a pointer into path.sHost).  The descriptor, or -1 with errno:
 * ENOENT for a path off its drive, ENOTDIR for a folder turned off it
 * since it was resolved, EACCES for a drive's root, else the open's.
 */
int HostDoorFolder(const HostPath &path, const char **ppszName);

/*
 * HostDoorOpenAt - pszName of the checked folder fdDir opened with flOpen
 * (O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT, O_EXCL, O_TRUNC, O_APPEND),
 * never following a link at that name and never waiting.  Only a regular
 * file with one name opens for writing (a folder only with
 * HOST_DOOR_FOLDER_OK, and only to read): a link gives ELOOP, a folder
 * EISDIR, a file of several names EMLINK, a pipe, device or socket EACCES,
 * each before anything is opened or cut.  A new file is created with 0666
 * less the umask, or 0600 with HOST_DOOR_PRIVATE; *pfCreated (may be
 * null) tells whether this open made it.  The descriptor, or -1 with errno.
 */
int HostDoorOpenAt(int fdDir, const char *pszName, int flOpen, ULONG flDoor, bool *pfCreated);

/* HostDoorOpenAt of path's entry from its checked folder (HostDoorFolder);
 * with HOST_DOOR_FOLDER_OK a drive's root opens as its own folder. */
int HostDoorOpen(const HostPath &path, int flOpen, ULONG flDoor, bool *pfCreated);

/* mkdirat of path's entry from its checked folder: 0777 less the umask,
 * or exactly 0700 with HOST_DOOR_PRIVATE.  0, or -1 with errno. */
int HostDoorMkdir(const HostPath &path, ULONG flDoor);

/* The file pszFrom of the checked folder fdFrom takes the name pszTo of
 * fdTo in one step (never a folder, and never over one); without fReplace
 * a taken name is refused (EEXIST).  Links at either name are names, never
 * followed.  0, or -1 with errno. */
int HostDoorRenameAt(int fdFrom, const char *pszFrom, int fdTo, const char *pszTo, bool fReplace);

/* HostDoorRenameAt from and to the checked folders of two paths. */
int HostDoorRename(const HostPath &from, const HostPath &to, bool fReplace);

/* unlinkat of path's entry (never a folder: EISDIR) from its checked
 * folder; a link is removed itself.  0, or -1 with errno. */
int HostDoorUnlink(const HostPath &path);

/* Forgets what the door last refused on this thread (KitWhyRefused), for a
 * write open that may fail before it reaches the door; HostDoorOpen and
 * HostDoorOpenAt forget it themselves. */
void HostDoorForget(void);

/* ---- The host's own settings (posix/settings.cpp, posix/budget.cpp) ------ */

/* The layer's fallbacks, forced on for tests as Crc32ForceKernel forces a
 * CRC kernel: without openat2 every open takes the way for paths that meet
 * a link; without /proc no descriptor is named or reopened through it, and
 * real paths come from realpath and a climb of the folders. */
#define HOST_WITHOUT_OPENAT2  0x0001u
#define HOST_WITHOUT_PROC     0x0002u
#define HOST_WITHOUT_MNTID    0x0004u   /* mounts told by device numbers */
#define HOST_WITHOUT_DIRPARTS 0x0008u   /* a wide folder read by one stream */
#define HOST_WITHOUT_ENV      "KARVEX_HOST_WITHOUT"   /* "openat2", "proc", "mntid", "dirparts", comma-separated */
#define HOST_THREADS_ENV      "KARVEX_THREADS"        /* the thread budget, budget.cpp */

/* The fallbacks forced on: HostForceWithout's, else KARVEX_HOST_WITHOUT's,
 * read once, so that the built programs can be run so too. */
ULONG HostWithout(void);

/* The fallbacks a KARVEX_HOST_WITHOUT value names, in *pflWithout; false
 * when it holds a word that is none of them (empty ones are passed over), so that
 * the programs can refuse a mistyped value rather than test without it.
 * NULL or "" names none. */
bool HostWithoutWords(const char *psz, ULONG *pflWithout);

/* KARVEX_THREADS's value as a budget: true, with *pul from 1 to
 * KIT_MAX_THREADS, when it is a whole number of 1 or more in decimal
 * digits alone (a larger one is the ceiling). */
bool HostThreadsSetting(const char *psz, ULONG *pul);

/* Forces the fallbacks flWithout (HOST_WITHOUT_...) on, 0 for none. */
void HostForceWithout(ULONG flWithout);

/* True when two stats are of the same file (device and inode). */
static inline bool HostSameFile(const struct stat &stA, const struct stat &stB)
{
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

/* A size or count in a 32-bit field: larger values read as 0xFFFFFFFF, as a
 * 32-bit system reports what it cannot count. */
static inline ULONG HostClamp32(ULONGLONG ull)
{
    return ull > 0xFFFFFFFFull ? 0xFFFFFFFFu : (ULONG)ull;
}

/* ---- Mounts (posix/mountid.cpp) ---------------------------------------- */

/*
 * HostStatMount - fstatat(fdDir, pszName, pst, flAt) that also gives the
 * identity of the mount the file lies on in *pullMount: the kernel's mount
 * id, or where it gives none (HOST_WITHOUT_MNTID forces that) the device
 * number, marked so that the two never compare equal.  One statx.  0, or
 * -1 with errno.
 */
int HostStatMount(int fdDir, const char *pszName, int flAt, struct stat *pst, uint64_t *pullMount);

/* ---- Names (core/names.cpp) -------------------------------------------- */

/* Name order of the directory search: bytes compared after folding ASCII
 * A-Z to a-z, ties broken by the raw bytes.  <0, 0, >0 as strcmp. */
int HostNameCompare(const char *pszA, const char *pszB);

/* The first 16 bytes of a name after folding, a shorter name padded with
 * zeros, as two numbers compared in turn: where two names' keys differ,
 * they order the names as HostNameCompare does. */
struct HostNameKey {
    uint64_t ullHigh, ullLow;
};
HostNameKey HostNameKeyOf(const char *pszName);

/*
 * HostSortByName - sorts *pa in search order (HostNameCompare of the names
 * fnName gives), by the names' keys first: a sort that compares names and
 * moves whole entries touches every entry's memory about twenty times over
 * in a folder of a million; this one compares small keys in a row of their
 * own, names only where keys tie, and moves each entry once, into a row
 * made in order.  Its reads of the entries are in no order (a folder lists
 * in the order of its hashes), so each is asked for a few moves ahead of
 * its turn rather than waited for.
 * HostSortByNameWith - the same, with the row of keys put in order by
 * fnSortRow(paItem, fnLess) (fnLess the order of two HostSortItems), for a
 * caller that sorts a long row on several threads.
 */
struct HostSortItem {
    HostNameKey key;
    uint32_t iFrom;                     /* the entry's place before the sort */
};

template <class T, class FN, class SORTROW>
void HostSortByNameWith(std::vector<T> *pa, FN fnName, SORTROW fnSortRow)
{
    std::vector<T> &a = *pa;
    std::vector<HostSortItem> aItem(a.size());
    for (size_t i = 0; i < a.size(); i++)
        aItem[i] = HostSortItem{HostNameKeyOf(fnName(a[i])), (uint32_t)i};
    auto fnLess = [&a, &fnName](const HostSortItem &x, const HostSortItem &y) {
        if (x.key.ullHigh != y.key.ullHigh)
            return x.key.ullHigh < y.key.ullHigh;
        if (x.key.ullLow != y.key.ullLow)
            return x.key.ullLow < y.key.ullLow;
        return HostNameCompare(fnName(a[x.iFrom]), fnName(a[y.iFrom])) < 0;
    };
    fnSortRow(&aItem, fnLess);
    std::vector<T> aSorted;
    aSorted.reserve(a.size());
    for (size_t i = 0; i < aItem.size(); i++) {
        if (i + SORT_FETCH_AHEAD < aItem.size())
            __builtin_prefetch(&a[aItem[i + SORT_FETCH_AHEAD].iFrom]);
        aSorted.push_back(std::move(a[aItem[i].iFrom]));
    }
    a.swap(aSorted);
}

template <class T, class FN>
void HostSortByName(std::vector<T> *pa, FN fnName)
{
    HostSortByNameWith(pa, fnName, [](std::vector<HostSortItem> *paItem, auto fnLess) {
        std::sort(paItem->begin(), paItem->end(), fnLess);
    });
}

/* True when the names differ at most in the case of ASCII letters. */
bool HostNameEqualFold(const char *pszA, const char *pszB);

/* The bytes after folding ASCII A-Z to a-z alone: <0, 0, >0 as strcmp, 0
 * for names that differ at most in case. */
int HostNameCompareFold(const char *pszA, const char *pszB);

/* A hash of the name after folding: names equal under folding hash alike. */
uint64_t HostNameHashFold(const char *pszName);

/* True when the name holds an ASCII letter, so that folding could change it. */
bool HostNameHasLetter(const char *pszName);

/* OS/2 wildcard match (* and ?), without regard to ASCII case.  A pattern
 * ending in ".*" also matches a name without a dot, so "*.*" matches all. */
bool HostWildMatch(const char *pszPattern, const char *pszName);

/* The case-insensitive lookup's kept names are the walk engine's
 * (walk/walk.h: HostFoldLookup, HostFoldKeptAbsent). */

/* ---- Errors (core/errors.cpp) ------------------------------------------- */

/* The one translation of a host errno into an OS/2 return code. */
APIRET HostErrorFromErrno(int iErrno);

/* What a failed host call was doing, where the OS/2 call it serves answers
 * some errno with another code than HostErrorFromErrno's. */
enum HostErrWhere {
    HOST_ERR_FOLDER,        /* reaching or searching a folder: missing is ERROR_PATH_NOT_FOUND */
    HOST_ERR_OPEN_READ,     /* the checked read open: off the drive is missing */
    HOST_ERR_COPY_SOURCE,   /* DosCopy's source: off the drive or a loop is missing */
    HOST_ERR_OPEN_EXISTING, /* DosOpen that must find the file: the open action failed */
    HOST_ERR_OPEN_CREATE,   /* DosOpen that may create it */
    HOST_ERR_DRIVE,         /* a drive's root asked of its file system */
    HOST_ERR_LOCK,          /* a lock or unlock of a range */
    HOST_ERR_CUT,           /* a cut of a file's size */
    HOST_ERR_THREAD         /* a thread that could not be started */
};

/* HostErrorFromErrno for a call of the kind eWhere. */
APIRET HostErrorIn(HostErrWhere eWhere, int iErrno);

/* The code for a resolved path that names nothing (path.fStat false):
 * ERROR_PATH_NOT_FOUND for a missing folder on the way, else its stat's. */
APIRET HostMissingError(const HostPath &path);

/* The other way, for the C runtime: the errno a resolution failure sets. */
int HostErrnoFromError(APIRET rc);

/* ---- Attributes and dates (core/attrs.cpp, posix/dosattrib.cpp,
 *      posix/fileinfo.cpp) ------------------------------------------------ */

/* The attribute word of an entry named pszName: FILE_DIRECTORY for a
 * folder, FILE_HIDDEN for a dot name ("." and ".." do not count),
 * FILE_READONLY when its owner may not write, plus flDosAttrib's bits. */
ULONG HostAttributeWord(const char *pszName, bool fDirectory, bool fOwnerMayWrite,
                        ULONG flDosAttrib);

/* The search's attribute mask: every "must have" bit of the high byte set,
 * and none of the hidden, system and directory bits missing from the low. */
bool HostMatchesMask(ULONG attrFile, ULONG flAttribute);

/* True when no attribute bit of a file can decide whether a search for
 * flAttribute lists it: the mask admits hidden and system files and must
 * have no bit, or it must have the folder bit and so lists no file. */
bool HostMaskIgnoresFileBits(ULONG flAttribute);

/*
 * HostAttributes - the OS/2 attribute word of an entry: FILE_DIRECTORY from
 * st, FILE_HIDDEN for a dot name (pszName is the entry's own name; "." and
 * ".." do not count), FILE_READONLY without the owner's write bit, and any of
 * FILE_READONLY, FILE_HIDDEN, FILE_SYSTEM, FILE_ARCHIVED that user.DOSATTRIB
 * names.  *pfNoXattr (may be null) is set, and read, to skip the attribute
 * query on a file system that keeps no extended attributes.
 */
ULONG HostAttributes(const char *pszHostPath, const char *pszName,
                     const struct stat *pst, bool *pfNoXattr);

/* The same for an entry of the open folder fdDir, pszName its name there:
 * the extended attribute is read through the folder where the kernel can. */
ULONG HostAttributesAt(int fdDir, const char *pszHostPath, const char *pszName,
                       const struct stat *pst, bool *pfNoXattr);

/* The DOS attribute bits of a user.DOSATTRIB value (text such as "0x6",
 * possibly followed by a NUL and binary data); 0 when it does not parse. */
ULONG HostParseDosAttrib(const char *pbValue, size_t cbValue);

/* The fields that FILESTATUS3, FILESTATUS3L and FILEFINDBUF3 share. */
struct HostFileInfo {
    FDATE fdateCreation, fdateLastAccess, fdateLastWrite;
    FTIME ftimeCreation, ftimeLastAccess, ftimeLastWrite;
    ULONGLONG cbFile;
    ULONGLONG cbFileAlloc;
    ULONG attrFile;
};

/* Local time as OS/2 directory date and time words; times before 1980 give
 * 1980-01-01 00:00:00, times after 2107 the last representable moment. */
void HostPackTime(time_t t, FDATE *pDate, FTIME *pTime);

void HostFileInfoFromStat(const struct stat *pst, ULONG attrFile, HostFileInfo *pInfo);

/* Copies what FILEFINDBUF3, FILESTATUS3 and FILESTATUS3L share.  Records
 * with 32-bit sizes get them clamped, so a file of 4 GiB or more never shows
 * a wrapped, small size. */
template <class RECORD>
void HostFillRecord(const HostFileInfo &info, RECORD *pRec)
{
    pRec->fdateCreation = info.fdateCreation;
    pRec->ftimeCreation = info.ftimeCreation;
    pRec->fdateLastAccess = info.fdateLastAccess;
    pRec->ftimeLastAccess = info.ftimeLastAccess;
    pRec->fdateLastWrite = info.fdateLastWrite;
    pRec->ftimeLastWrite = info.ftimeLastWrite;
    if constexpr (sizeof pRec->cbFile == sizeof(LONGLONG)) {
        pRec->cbFile = (LONGLONG)info.cbFile;
        pRec->cbFileAlloc = (LONGLONG)info.cbFileAlloc;
    } else {
        pRec->cbFile = HostClamp32(info.cbFile);
        pRec->cbFileAlloc = HostClamp32(info.cbFileAlloc);
    }
    pRec->attrFile = info.attrFile;
}

/* Last component of a host path ("" for "/"): the name attributes are taken by. */
const char *HostBaseName(const std::string &sHost);

/* ---- File-system allocation (posix/fsinfo.cpp) --------------------------- */

/* Fills *pAlloc from a file system's fragment size and its total and
 * available fragment counts, doubling the unit until the counts fit 32 bits. */
void HostFillAlloc(ULONGLONG cbFragment, ULONGLONG cBlocks, ULONGLONG cAvail,
                   FSALLOCATE *pAlloc);

/* ---- Copies (posix/dir.cpp) --------------------------------------------- */

/* DosCopy from a source that is already a host path: src as
 * HostResolvePath fills it (sHost, fStat and st, fParentMissing). */
APIRET HostCopyFile(const HostPath &src, PCSZ pszTarget, ULONG ulOption);

/* ---- The thread budget (posix/budget.cpp) ------------------------------------ */

/* Forgets the budget read, so that the next KitThreadBudget reads
 * KARVEX_THREADS and the processors again: for the tests that run several
 * budgets in one process.  What is taken stays taken. */
void HostThreadBudgetReset(void);

/* ---- Threads (posix/thread.cpp) ----------------------------------------------- */

/* Starts pfnStart(pvArg) on a new thread that DosWaitThread knows, with a
 * stack of at least cbStack bytes for the program's own frames, and stores
 * its id in *ptid: what _beginthread and DosCreateThread share.  NO_ERROR,
 * ERROR_MAX_THRDS_REACHED or ERROR_NOT_ENOUGH_MEMORY. */
APIRET HostStartThread(void (*pfnStart)(void *), void *pvArg, ULONG cbStack, TID *ptid);

/* True when the calling thread opens in a file table of its own
 * (KitOwnFileTable): a descriptor it opens names nothing, or another file,
 * on every other thread, and one of theirs nothing here. */
bool HostOwnsFileTable(void);

/* For the tests: true keeps every thread that asks for a file table of its
 * own (KitOwnFileTable, from then on) on the process's, as the thread
 * sanitizer's build and a host without CLOSE_RANGE_UNSHARE run; false, as
 * the host gives. */
void HostFileTablesShared(bool fShared);

/* For the tests: true makes KitReadFromDevice say "the cache" however long
 * a read took, so that a test that holds reads inside a hook keeps every
 * worker under the bound on readers; false, as the time taken says. */
void HostReadsFromCacheForce(bool fOn);

/* The threads started here so far, and the most whose functions ran at
 * once: for the tests that hold the kit to its thread budget. */
void HostThreadCounts(ULONG *pcStarted, ULONG *pcMostRunning);

/* ---- Semaphores (posix/sem.cpp) ----------------------------------------------- */

/* How many threads are in DosWaitEventSem on hev now (0 when hev is no open
 * event): for the tests that must know a waiter is waiting before they post,
 * which no sleep can tell. */
ULONG HostEventSemWaiters(HEV hev);

/* ---- Process (posix/process.cpp) ---------------------------------------------- */

/* The calling thread's ordinal: 1 for the first thread that asks (the main
 * thread), and the ordinal _beginthread handed out for its threads. */
ULONG HostThreadOrdinal(void);
void HostSetThreadOrdinal(ULONG ulOrdinal);
ULONG HostNextThreadOrdinal(void);

/* Microseconds of the monotonic clock, since the host started: the clock
 * of DosTmrQueryTime (posix/timer.cpp). */
ULONGLONG HostMicroseconds(void);

/* Milliseconds since the host started, wrapping at 32 bits (QSV_MS_COUNT). */
ULONG HostMsCount(void);

#endif /* KARVEX_HOST_H */
