/*
 * filesums.h - the size and CRC-32 of files, handed back in the order the
 * caller queued them: the one path by which the snapshot job and the change
 * detection read every file.
 *
 * The caller queues each file as it meets it (FileSumsQueue), and each line
 * of its own that names no file but must keep its place among the files'
 * lines (FileSumsMark: the analyser's WRONG DATA line).  Every entry comes
 * back through the one callback given to FileSumsBegin, strictly in queue
 * order and on the caller's own thread, so the caller writes its lines in
 * the callback and they come out in the order of its walk or its CSV.
 * A file is opened, sized and summed the same way in either mode below
 * (fileread.cpp).
 *
 * With one thread (KARVEX_THREADS=1, one processor, or a budget with no
 * thread free when the first entry comes) this is the
 * design's sequential path: FileSumsQueue reads the file at once and calls
 * back before it returns.  With more, worker threads read the files while
 * the caller goes on, and the callback comes from a later FileSumsQueue,
 * FileSumsMark or FileSumsEnd: the same results in the same order.  At most
 * FILESUMS_WINDOW entries wait to be handed back, so the memory does not
 * grow with the number of files; a file of FILESUMS_SPLIT bytes or more is
 * summed in pieces by several workers and the pieces joined.
 *
 * One caller at a time: FileSumsBegin, the queue calls and FileSumsEnd on
 * one thread, the queue calls between the other two.
 */
#ifndef KARVEX_FILESUMS_H
#define KARVEX_FILESUMS_H

#include "os2def.h"
#include "kittune.h"

/* The window, the buffers and the split of large files: kittune.h. */
#define FILESUMS_MAX_THREADS KIT_MAX_THREADS
#define FILESUMS_TEXT_MAX    1024           /* a path or a mark's text, terminator included */

/* One entry as it comes back. */
typedef struct _FILESUM {
    PCSZ     pszText;       /* the path as queued, or the mark's text */
    size_t   cchText;       /* its length, so that no callback measures it again */
    union {                 /* the caller's word, as queued: */
        ULONG ulCrcWas;     /* a file's CRC as recorded before (the check), or 0 */
        ULONG cFields;      /* a mark's count of the fields of its record */
    };
    BOOL     fFile;         /* FALSE for a mark: the fields below are 0 */
    BOOL     fOpened;       /* the file opened for reading */
    ULONG    ulRc;          /* 0 when the file was read whole, else the return code
                               of the open that failed (fOpened FALSE) or of the
                               read that failed partway (fOpened TRUE): an I/O
                               error is no end of file, and the size and CRC are
                               then of no use */
    LONGLONG llSize;        /* bytes read, the CRC's length; for a file that did not
                               open, its size as a path query gives it (when
                               FileSumsBegin asked for sizes), else 0 */
    ULONG    ulCrc;         /* CRC-32 of the bytes read; 0 when it did not open */
} FILESUM;

/* The caller's callback; the entry and its text live until it returns. */
typedef void FNFILESUM(const FILESUM *pSum);
typedef FNFILESUM *PFNFILESUM;

/* The process's thread budget (KitThreadBudget: KARVEX_THREADS, else the
 * processors the process may run on, read once), at most
 * FILESUMS_MAX_THREADS.  1 is the sequential path. */
ULONG FileSumsThreads(void);

/* Starts one run: results go to pfnResult; fSizes: a file that does not
 * open is sized by its path.  With a budget above one, the workers start
 * at the first entry queued, as many as the budget has free then (more
 * join while the caller waits, as threads come free); when none can be
 * started the run is sequential. */
void FileSumsBegin(PFNFILESUM pfnResult, BOOL fSizes);

/* Queues a file by its path (copied; a path of FILESUMS_TEXT_MAX bytes or
 * more is not opened and comes back cut, as a file that did not open, with
 * ERROR_FILENAME_EXCED_RANGE).
 * Hands back what is done, oldest first; with the window full, it first
 * waits for the oldest.  Sequential: sums the file and calls back at once. */
void FileSumsQueue(PCSZ pszPath, ULONG ulCrcWas);

/* Queues a mark: pszText (copied, cut to fit) comes back in its place among
 * the files, fFile FALSE, with cFields. */
void FileSumsMark(PCSZ pszText, ULONG cFields);

/* Hands back everything still queued, in order, and ends the workers. */
void FileSumsEnd(void);

#endif
