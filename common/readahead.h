/*
 * readahead.h - the size and CRC-32 of files, computed by worker threads
 * ahead of the caller and handed back strictly in the order the caller
 * queued them.
 *
 * The snapshot walk and the change detection both visit files one by one
 * and write one line per file, in order.  With read-ahead the caller queues
 * each file as it meets it, goes on with its walk or its CSV, and writes a
 * file's line when ReadAheadCollect hands the file back: the same lines in
 * the same order, while the files are read and summed on every processor.
 * Each file is read once; a file of READAHEAD_SPLIT bytes or more is summed
 * in pieces by several workers and the pieces joined (Crc32Combine).
 *
 * At most READAHEAD_WINDOW files are queued and not yet collected, so the
 * memory does not grow with the number of files.  One caller at a time.
 *
 * KARVEX_THREADS in the environment sets the number of reading threads; 1
 * means none: ReadAheadStart declines, and the caller reads each file itself
 * as the sequential design does.  Unset (or not a number), it is the number
 * of processors the process may run on, at most READAHEAD_MAX_THREADS.
 */
#ifndef KARVEX_READAHEAD_H
#define KARVEX_READAHEAD_H

#include "os2def.h"

#define READAHEAD_WINDOW        512         /* files queued, not yet collected */
#define READAHEAD_MAX_THREADS   16
#define READAHEAD_SPLIT         (32LL << 20) /* files this large are summed in pieces */
#define READAHEAD_PIECE         (8LL << 20)

/* One file as queued, and what the workers found. */
typedef struct _RAFILE {
    CHAR     szPath[512];       /* the path as queued */
    ULONG    ulTag;             /* the caller's value, handed back unchanged */
    BOOL     fOpened;           /* it opened for reading in binary mode */
    LONGLONG llSize;            /* QueryFileSize, when started with fQuerySize */
    ULONG    ulCrc;             /* CRC-32 of the whole content, 0 when not opened */
} RAFILE, *PRAFILE;

/* The number of reading threads KARVEX_THREADS asks for, or the default. */
ULONG ReadAheadThreads(void);

/* Starts the workers.  fQuerySize: also take each file's size with
 * QueryFileSize.  FALSE when read-ahead is off (one thread) or no worker
 * could be started: the caller then reads the files itself. */
BOOL ReadAheadStart(BOOL fQuerySize);

/* Queues a file.  FALSE when READAHEAD_WINDOW files are already waiting to
 * be collected: collect the oldest, then queue again.  A path that does not
 * fit RAFILE.szPath is queued cut short, and so does not open. */
BOOL ReadAheadQueue(PCSZ pszPath, ULONG ulTag);

/* Hands back the oldest queued file that has not been collected.  With
 * fWait it waits until that file is done; without, it returns FALSE when the
 * oldest is still being read.  FALSE when nothing is queued. */
BOOL ReadAheadCollect(PRAFILE pFile, BOOL fWait);

/* Waits for the workers and ends them; files not collected are dropped. */
void ReadAheadStop(void);

#endif
