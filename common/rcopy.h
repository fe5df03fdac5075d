/*
 * rcopy.h - the directory tree walker of both programs (module rcopy).
 *
 * RCopy walks the directory that szSource names (ending in "\" or "/")
 * depth-first: the complete trees of its subdirectories first, in search
 * order, then its own files.  A target path runs one level deeper in step
 * with the source and is checked with CheckTargetDir before each descent.
 * Both buffers hold CCHMAXPATH bytes and come back as they were on entry.
 */
#ifndef KARVEX_RCOPY_H
#define KARVEX_RCOPY_H

#include "os2def.h"

typedef struct _DIRLIST {
    CHAR szSource[CCHMAXPATH];      /* the subdirectory's source path, ending in "/" */
    CHAR szTarget[CCHMAXPATH];      /* the parallel target path, ending in "/" */
    struct _DIRLIST *next;
} DIRLIST, *PDIRLIST;

/* Per-file action: the file's source path and its parallel target path.
 * A nonzero status becomes the walk's status; the walk goes on. */
typedef USHORT (*PFNRCOPYFILE)(PSZ pszSource, PSZ pszTarget);

/* Directory filter: the subdirectory's source path, no trailing separator.
 * Nonzero leaves the subdirectory out entirely. */
typedef int (*PFNRCOPYFILTER)(PSZ pszSource);

/* The four points in which the two programs' walks differ, and the
 * hidden or system folders a walk of the boot drive enters all the same. */
typedef struct _RCOPYVARIANT {
    PFNRCOPYFILE   pfnFileAction;       /* required */
    PFNRCOPYFILTER pfnDirFilter;        /* NULL: every subdirectory is kept */
    BOOL           fTraceDirs;          /* print "Found directory: %s\n" per entry */
    BOOL           fShowMissingTarget;  /* print the missing-target line */
    PFNRCOPYFILTER pfnTakeHidden;       /* nonzero enters a hidden or system folder
                                         * (its path as the filter's); NULL: none */
} RCOPYVARIANT;

/* Chooses the variant for every later walk of the process; called once at
 * start.  NULL (and the state before any call): no action, no filter, no
 * console lines. */
void RCopySetVariant(const RCOPYVARIANT *pVariant);

/* 0, or the last nonzero status met at this level (-1 for a failed target
 * check, whose subtree is walked all the same); nested statuses are not
 * passed up.  An entry whose extended path would not fit its buffer (a
 * subdirectory with "/" and the "*" pattern, a file with its name) is
 * skipped with a level-0 log line naming it; a subdirectory that cannot be
 * searched (no access, removed during the walk) is named in a level-1 log
 * line, and so is a hidden or system subdirectory, which is not entered
 * unless the variant's pfnTakeHidden takes it.
 * None of them changes the status. */
int RCopy(PSZ szSource, PSZ szTarget);

/* With fOn, the next RCopy of the calling thread has its folders listed
 * ahead of it on other threads (KitFindAhead), chosen by this walker's own
 * rule of which folders it enters and which paths fit its buffers; FALSE
 * turns that off again.  What the walk gives is the same either way. */
void RCopyListAhead(BOOL fOn);

/* The code of a search of the root of pszDrive ("C:") for any entry:
 * NO_ERROR, or ERROR_NO_MORE_FILES for an empty root, when it can be
 * searched.  RCopy says nothing when its own root cannot be searched (the
 * root is its caller's), and a walk that met nothing looks like a walk of
 * an empty drive: a caller whose answer would then be a clean one asks
 * this before or after its walk. */
APIRET RCopySearchRoot(PCSZ pszDrive);

/* 0 when the target is a directory or nothing is there, -1 when it exists
 * and is not a directory.  The walk descends either way: the target tree
 * is never written, so what lies there cannot cost a subtree. */
int CheckTargetDir(PCSZ szPath);

#endif
