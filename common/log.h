/*
 * log.h - the diagnostic logger of both programs.
 *
 * One line per call on file handle 2: a level prefix from "!*+:# ", the local
 * time as " %d %b %H:%M:%S ", the expanded message and CR LF, written with one
 * DosWrite.  Only levels up to ulLogMaxLevel (1) are written.
 */
#ifndef KARVEX_LOG_H
#define KARVEX_LOG_H

#include "os2def.h"
#include "doscalls.h"

extern const ULONG ulLogMaxLevel;   /* 1 in both programs */
extern const HFILE hfLog;           /* 2, standard error */

/* The format has no line end of its own: LogMsg adds CR LF.  An expansion
 * longer than the 1,024-byte output buffer is cut, never overrun: the line
 * keeps its first 1,021 characters and still ends in CR LF. */
void LogMsg(ULONG ulLevel, PCSZ pszFormat, ...) __attribute__((format(printf, 2, 3)));

/* LogMsg of a format whose one "%s" is a name, shown as the console shows
 * names (ConsoleName); the copy is made in this call's frame. */
void LogMsgName(ULONG ulLevel, PCSZ pszFormat, PCSZ pszName);

/* The one line for a file or folder that a walk leaves out, whatever the
 * reason, so a user finds every loss in one place and one form: level 1,
 * "Left out (<pszWhy>): <path>", the path being the first cchPath bytes of
 * pszPath followed by pszName (NULL for nothing). */
void LogLeftOut(PCSZ pszWhy, PCSZ pszPath, size_t cchPath, PCSZ pszName);

/* The left-out lines since the last LogLeftOutReset, counted whether or not
 * the level lets them through, so that a job's last line can say how much
 * its result lacks.  Safe from any thread; a job resets it as it starts. */
void LogLeftOutReset(void);
LONG LogLeftOutCount(void);

#endif
