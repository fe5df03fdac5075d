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
 * (SumFile in filesums.cpp).
 *
 * With one thread (KARVEX_THREADS=1, or one processor) this is the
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

/* Entries queued, not yet handed back.  Wide enough for a walk to go on
 * past a run of large files while the workers read them (/usr's libraries:
 * 2,048 held the capsule of /usr back by a tenth); a slot holds its text,
 * so this is most of the memory the file sums take, about 9 MiB. */
#define FILESUMS_WINDOW      8192
#define FILESUMS_MAX_THREADS 16
#define FILESUMS_TEXT_MAX    1024           /* a path or a mark's text, terminator included */
#define FILESUMS_SPLIT       (32LL << 20)   /* files this large are summed in pieces */
#define FILESUMS_PIECE       (8LL << 20)

/* One entry as it comes back. */
typedef struct _FILESUM {
    PCSZ     pszText;       /* the path as queued, or the mark's text */
    ULONG    ulTag;         /* the caller's value, unchanged */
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

/* The number of reading threads: KARVEX_THREADS when it is a number from 1
 * up, else the processors the process may run on (QSV_NUMPROCESSORS); at
 * most FILESUMS_MAX_THREADS.  1 is the sequential path. */
ULONG FileSumsThreads(void);

/* Starts one run: results go to pfnResult; fSizes: a file that does not
 * open is sized by its path.  With more than one thread the workers start
 * here; when none can be started the run is sequential. */
void FileSumsBegin(PFNFILESUM pfnResult, BOOL fSizes);

/* Queues a file by its path (copied; a path of FILESUMS_TEXT_MAX bytes or
 * more is not opened and comes back cut, as a file that did not open, with
 * ERROR_FILENAME_EXCED_RANGE).
 * Hands back what is done, oldest first; with the window full, it first
 * waits for the oldest.  Sequential: sums the file and calls back at once. */
void FileSumsQueue(PCSZ pszPath, ULONG ulTag);

/* Queues a mark: pszText (copied, cut to fit) comes back in its place among
 * the files, fFile FALSE. */
void FileSumsMark(PCSZ pszText, ULONG ulTag);

/* Hands back everything still queued, in order, and ends the workers. */
void FileSumsEnd(void);

#endif
