/*
 * changedahead.h - change detection with read-ahead: the listed files are
 * read and summed by worker threads while the CSV is parsed, and each
 * file's verdict is written to the changed-files page in the order of the
 * records, as the files come back (common/readahead.h).
 */
#ifndef KARVEX_CHANGEDAHEAD_H
#define KARVEX_CHANGEDAHEAD_H

#include "os2def.h"

/* Starts read-ahead for one CSV; FALSE when it is off (KARVEX_THREADS=1),
 * and each record's file is then read where the record is handled. */
BOOL ChangedAheadBegin(void);

/* Queues the file of one record with the CRC the record holds and writes
 * the verdicts of the files that are done, oldest first.  FALSE when
 * read-ahead is off. */
BOOL ChangedAheadFile(PCSZ pszFullPath, ULONG ulRecordedCrc);

/* Writes the verdicts of every file still queued, so that a line the
 * caller writes next comes after them. */
void ChangedAheadDrain(void);

/* Drains and ends the workers.  Nothing happens when read-ahead is off. */
void ChangedAheadEnd(void);

/* Writes "MISSING: " or "CRC changed: " and the path to pfChanged, or
 * nothing for a file that opened and kept its CRC (changed.cpp). */
void WriteFileVerdict(PCSZ pszFullPath, BOOL fOpened, BOOL fChanged);

#endif
