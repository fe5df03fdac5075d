/*
 * kitext.h - the host's extensions: the few calls the kit makes that are
 * not OS/2's.  Each lets this host do what OS/2 would do by itself or need
 * not do at all, and a plain OS/2 build satisfies each with the trivial
 * body given with it, with no change to what the kit records or reports.
 */
#ifndef KARVEX_KITEXT_H
#define KARVEX_KITEXT_H

#include <stdio.h>

#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The process's threads ------------------------------------------------ */

/*
 * KitThreadBudget - the threads the process may run its work on beside the
 * thread that asks for the work: KARVEX_THREADS when it is a number from 1
 * up, else the processors the process may run on (its affinity); at most
 * KIT_MAX_THREADS (kittune.h).  Read on the first call and the same for
 * the rest of the process.  1 means none: the work is done by the thread
 * that asks for it.  Plain OS/2: the processors (QSV_NUMPROCESSORS).
 */
ULONG KitThreadBudget(void);

/*
 * KitThreadsTake - takes up to cWant threads out of the budget for threads
 * the caller is about to start, and returns how many it may start (0 when
 * the budget is 1, or all of it is taken).  Every worker the kit starts for
 * its work is taken so, and given back with KitThreadsGive when it has
 * ended, so that the workers alive at any moment are never more than the
 * budget.  Plain OS/2: cWant, up to the budget.
 */
ULONG KitThreadsTake(ULONG cWant);
void KitThreadsGive(ULONG cThreads);

/*
 * KitOwnFileTable - called by a worker taken from the budget, first thing
 * on its own thread: from then on the handles it opens are its own, and
 * none the rest of the process opens, before or after, is one of them.
 * A worker that opens and closes a file per entry then never waits on the
 * other workers' opens and closes.  A handle must never pass from such a
 * worker to another thread, nor from another to it: each opens its own.
 * Where the host cannot give one, the worker shares the process's handles
 * as before, which is slower and nothing else.  TRUE when the thread now
 * opens in a table of its own, FALSE when it shares the process's: the
 * bound of KitReadersAtOnce holds only the threads that share one.  Plain
 * OS/2: FALSE (its handles belong to the process, and an open takes no
 * lock of theirs that other threads wait on).
 */
BOOL KitOwnFileTable(void);

/*
 * KitCheckSettings - whether the host's own settings are sound:
 * KARVEX_THREADS, when set, a whole number of 1 or more, and every word of
 * KARVEX_HOST_WITHOUT one it knows.  A setting the layer cannot take would
 * otherwise be passed over in silence and the run made some other way
 * than asked.  FALSE, with the variable's name in *ppszVar and why in
 * *ppszWhy, for the first that is not.  Plain OS/2: TRUE (neither exists).
 */
BOOL KitCheckSettings(PCSZ *ppszVar, PCSZ *ppszWhy);

/*
 * KitDriveSetting - where the drive chDrive ("C") comes from, for a
 * console line after the system's code for a drive that is not there: the
 * name of the setting into pszVar (cbVar bytes, "OS2_DRIVE_C") and what it
 * holds.  Plain OS/2: KITDRIVE_SYSTEM and an empty name (the system knows
 * its drives, and its code says it all).
 */
#define KITDRIVE_SYSTEM    0        /* no setting: the system's own drive */
#define KITDRIVE_UNSET     1        /* the setting is not set */
#define KITDRIVE_EMPTY     2        /* it is set to nothing */
#define KITDRIVE_NO_FOLDER 3        /* it names no folder of the host */
#define KITDRIVE_FOLDER    4        /* it names a folder */
ULONG KitDriveSetting(CHAR chDrive, PSZ pszVar, ULONG cbVar);

/* ---- The files the kit ships with its programs ----------------------------- */

/*
 * KitCopyDataFile - copies the shipped file pszName (a bare name: the
 * report logo karvex.png) from the kit's data folder to the OS/2 path
 * pszTarget, with DosCopy's options and return codes: ERROR_FILE_NOT_FOUND
 * when no such file was installed with the program.  Here the data folder
 * is share/karvex of the prefix the program was installed into, found from
 * the running program's own place (bin/../share/karvex), so an unpacked or
 * relocated installation finds its files as well; a file not there is taken
 * from the program's own folder, where a build tree keeps it beside the
 * programs.  Plain OS/2: DosCopy from the program's own folder.
 */
APIRET KitCopyDataFile(PCSZ pszName, PCSZ pszTarget, ULONG ulOption);

/* ---- Words shared by threads ------------------------------------------------ */

/*
 * KitWordGet, KitWordSet, KitWordAdd, KitWordSwap - a LONG that several
 * threads read and change whole, for a count, a flag or a choice that needs
 * no semaphore around it.  KitWordAdd returns the value after the addition;
 * KitWordSwap sets *pl to lNew only when it holds lWas and says whether it
 * did.  Each is a full barrier, so a flag taken by KitWordSwap and dropped
 * by KitWordSet hands what its holder wrote to the next holder.  A load on
 * this host's processors is a plain read.  Plain OS/2: each between
 * DosEnterCritSec and DosExitCritSec.
 */
LONG KitWordGet(volatile LONG *pl);
void KitWordSet(volatile LONG *pl, LONG l);
LONG KitWordAdd(volatile LONG *pl, LONG lAdd);
BOOL KitWordSwap(volatile LONG *pl, LONG lWas, LONG lNew);

/* ---- Reading many files at once -------------------------------------------- */

/*
 * KitReadersAtOnce - how many threads that share the process's handles
 * may read whole small files at once before they only wait on one another
 * inside the system: here the opens and closes of the threads that share
 * one table of open files in the kernel meet on it, and past
 * FILESUMS_FILE_READERS they queue there.  A thread with a table of its
 * own (KitOwnFileTable TRUE) meets no other and is not counted.  Plain
 * OS/2: KIT_MAX_THREADS.
 */
ULONG KitReadersAtOnce(void);

/*
 * KitReadFromDevice - whether a whole file of cbRead bytes whose open,
 * read and close took ulMicroseconds was read from the device rather than
 * from the cache: a thread waiting on the device adds nothing to the queue
 * KitReadersAtOnce bounds.  Plain OS/2: FALSE.
 */
BOOL KitReadFromDevice(ULONGLONG ullMicroseconds, ULONGLONG cbRead);

/*
 * KitOpenRead - DosOpen of an existing file for reading (fsOpenMode as
 * DosOpen takes it, read-only), that also gives in *pllEndAtOpen where the
 * file ended when it was opened, as the open's own check of the file found
 * it: -1 when that is not known.  The file may grow or shrink after; the
 * end is only a witness that a read which stopped short there stopped at
 * the end, so that the read that would only say so can be left out.  It is
 * never a file's size.  Plain OS/2: DosOpen, and -1.
 */
APIRET KitOpenRead(PCSZ pszFileName, ULONG fsOpenMode, HFILE *phf, LONGLONG *pllEndAtOpen);

/* ---- What the kit keeps for its owner alone ----------------------------- */

/*
 * KitCreateDirPrivate - DosCreateDir of a folder that only its owner may
 * enter (0700 whatever the umask): the capsule store, each capsule, the
 * report folder, which name and describe files of the whole drive.  An
 * existing folder keeps its mode (ERROR_ACCESS_DENIED, as DosCreateDir).
 * Plain OS/2: DosCreateDir(pszDirName, NULL).
 */
APIRET KitCreateDirPrivate(PCSZ pszDirName);

/*
 * KitFopenPrivate - CrtFopen whose new file only its owner may read or
 * write (0600 whatever the umask); an existing file keeps its mode.
 * Plain OS/2: fopen.
 */
FILE *KitFopenPrivate(PCSZ pszPath, PCSZ pszMode);

/*
 * KitOpenPrivate - DosOpen for writing (cbFile 0, FILE_NORMAL, no extended
 * attributes) whose new file only its owner may read or write (0600
 * whatever the umask); an existing file keeps its mode.  Plain OS/2:
 * DosOpen(pszFileName, phf, pulAction, 0, FILE_NORMAL, fsOpenFlags,
 * fsOpenMode, NULL).
 */
APIRET KitOpenPrivate(PCSZ pszFileName, HFILE *phf, PULONG pulAction, ULONG fsOpenFlags,
                      ULONG fsOpenMode);

/*
 * KitWhyRefused - after a write open of this thread that failed (CrtFopen
 * for writing, KitFopenPrivate, DosOpen for writing, KitOpenPrivate): what
 * the host found at the name when that was the cause, as a clause for the
 * user ("it is a link, not a file"; a named pipe, a device, a socket, a
 * file with a second name), since the open's code alone would say a
 * missing file or a denied access and hide it.  NULL when the open failed
 * for any other cause.  Plain OS/2: NULL, since there an open takes
 * whatever the name holds.
 */
PCSZ KitWhyRefused(void);

/*
 * KITFILEID - what tells one file from another while both are open: two
 * handles of one file give equal identities, of two files unequal ones.
 * KitFileIdentity - the identity of the open file hf.  A large file read in
 * pieces reopens it by its name for each piece; a name given to another
 * file meanwhile must not put that file's bytes among the first's.  Plain
 * OS/2: both numbers 0 and NO_ERROR, since a file open there keeps its name
 * until it is closed.
 */
typedef struct _KITFILEID {
    ULONGLONG ullVolume;
    ULONGLONG ullFile;
} KITFILEID, *PKITFILEID;

APIRET KitFileIdentity(HFILE hf, PKITFILEID pId);

/* ---- The walk's searches ------------------------------------------------- */

/*
 * KITWALKRULE - a walk's rule for the folders it descends into, as the
 * search-ahead asks it of each folder a listing finds (never of "." or
 * "..", nor of a folder another mount lies on, which no walk enters):
 * pfnEnters - TRUE when the walk enters a folder whose entry carries the
 *   attribute word attrFile (FILE_DIRECTORY is always among it);
 * pfnFits - TRUE when the folder named by cchName characters, in a folder
 *   whose path as the walk writes it (up to and with its separator) is
 *   cchFolder characters, leaves the walk room in its buffers for its own
 *   search of it.
 * Both are asked on the search-ahead's threads and must be safe there; a
 * folder either refuses is not listed ahead, and the walk's own search of
 * it, should it make one, is made where the walk makes it.
 */
typedef struct _KITWALKRULE {
    BOOL (*pfnEnters)(ULONG attrFile);
    BOOL (*pfnFits)(ULONG cchFolder, ULONG cchName);
} KITWALKRULE, *PKITWALKRULE;

/*
 * KitFindAhead - with fOn, turns the search-ahead on for the walk the
 * calling thread is about to make, its folders chosen by the walk's rule
 * *pRule (required: with null it stays off); with FALSE, turns it off (its
 * listers end and every listing is freed; pRule is not read).  Turning it
 * on while it is on starts afresh.
 *
 * A depth-first walk searches every folder twice (its subfolders, then its
 * files) and waits on each search.  With the search-ahead on, the layer
 * lists each folder the walk reaches once, in full, and hands the folders
 * found in it that the rule says the walk enters to lister threads that
 * list them ahead of the walk, in the order a depth-first walk reaches
 * them.  The walking thread's searches of
 * the form "<folder>*" are then answered from those listings while their
 * folders are unchanged and their files were listed as the search lists
 * them (by name or whole, KitFindFilesByName), and made afresh otherwise,
 * so every search gives what it gives without the search-ahead, whatever
 * the rule.  Other threads' searches, and
 * other patterns, are never touched.  The listers come out of the thread
 * budget (one per AHEAD_BUDGET_PER_LISTER of it, at most AHEAD_MAX_LISTERS,
 * fewer when less is free); with none to be had it stays off.
 *
 * Plain OS/2: an empty body; the walk simply searches.
 */
void KitFindAhead(BOOL fOn, const KITWALKRULE *pRule);

/*
 * KitFindFilesByName - with fOn, the calling thread's searches give a file
 * by its name alone: its entry holds its name and FILE_HIDDEN when the name
 * starts with "." (other than "." and ".."), and its size, allocation,
 * dates and read-only, system and archived bits are never looked at (all
 * zero).  Which entries are listed does not change: a link is listed only
 * when it ends at a regular file on the drive, judged as ever.  It applies
 * only to a search whose mask admits hidden and system files and must have
 * no bit (or must have the folder bit, and so lists no file), where no bit
 * of a file can leave it out; every other search, and every folder's
 * entry, stays whole.  Returns whether it was on, for the caller to put
 * back; off on every thread at its start.
 *
 * For a walk that reads nothing of a file's entry but its name and the
 * folder bit: its file is then listed with no system call of its own,
 * where the whole entry costs a stat and an attribute query.  With the
 * search-ahead on, the folders listed ahead for the walk are listed as its
 * own searches are.
 *
 * Plain OS/2: an empty body that returns FALSE; the entries stay whole,
 * which gives such a walk what it reads all the same.
 */
BOOL KitFindFilesByName(BOOL fOn);

/*
 * KitFindMountLeftOut - the next folder that the calling thread's last
 * DosFindFirst left out because another mount lies on it (a file system,
 * or a bind mount of a folder from anywhere): its name, as the search would
 * have given it, into pszName (cbName bytes).  A drive is one mount, so a
 * search lists no such folder; a walk names each as left out.
 * ERROR_NO_MORE_FILES once each was given, ERROR_BUFFER_OVERFLOW when the
 * name does not fit (it is given again).  Plain OS/2: ERROR_NO_MORE_FILES,
 * since nothing is mounted inside a drive.
 */
APIRET KitFindMountLeftOut(PSZ pszName, ULONG cbName);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_KITEXT_H */
