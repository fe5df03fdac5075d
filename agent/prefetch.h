/*
 * prefetch.h - the snapshot job's read-ahead: files are sized and summed by
 * worker threads while the walk goes on, and their CSV records are written
 * in the walk's order as the files come back (common/readahead.h).
 */
#ifndef KARVEX_PREFETCH_H
#define KARVEX_PREFETCH_H

#include "os2def.h"

/* Starts read-ahead for one walk; FALSE when it is off (KARVEX_THREADS=1)
 * and RecordFile then reads each file itself. */
BOOL RecordAheadBegin(void);

/* Queues the file when read-ahead runs and writes the records of the files
 * that are done, oldest first; FALSE when read-ahead is off. */
BOOL RecordAheadFile(PCSZ pszSource);

/* Writes the records of every file still queued, in order, and ends the
 * workers.  Nothing happens when read-ahead is off. */
void RecordAheadEnd(void);

#endif
