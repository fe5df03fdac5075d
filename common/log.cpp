/*
 * log.cpp - LogMsg, the diagnostic logger of both programs.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>


#include "console.h"
#include "kitext.h"
#include "log.h"

const ULONG ulLogMaxLevel = 1;
const HFILE hfLog = 2;

/* LogLeftOut's lines since the last reset; a word that guards nothing but
 * itself, so that any thread may count a line. */
static volatile LONG cLeftOut = 0;

/* One prefix character per level; levels past the end get a space. */
static const CHAR szLogPrefixes[] = "!*+:# ";

#define LOG_OUT_SIZE        1024    /* the expanded line, terminator included */
#define LOG_LINE_EXTRA      200     /* prefix, time, CR LF and terminator */
#define LOG_TIME_FORMAT     " %d %b %H:%M:%S "

/*
 * LogMsg - writes one diagnostic line to hfLog when ulLevel <= ulLogMaxLevel.
 *
 * The line is the level's prefix character, the local time as
 * " %d %b %H:%M:%S ", the caller's format expanded with its arguments, and
 * CR LF, sent with a single DosWrite so that lines of one process never
 * interleave.  The prefix, the time and the caller's format are composed
 * into one format first (strlen(format) + 200 bytes, heap) and expanded once
 * into a 1,024-byte output buffer (heap).
 *
 * A dropped level costs one comparison: nothing is allocated and the clock
 * is not read.  An expansion longer than 1,021 characters keeps its first
 * 1,021 characters and still ends in CR LF, so the log stays line-structured.
 * When either buffer cannot be allocated the line is dropped; a failed or
 * short write is ignored, as nobody could be told about it.
 */
void LogMsg(ULONG ulLevel, PCSZ pszFormat, ...)
{
    PSZ     pszLine;
    PSZ     pszOut;
    size_t  cbLine;
    size_t  cch;
    time_t  tNow;
    struct tm *ptm;
    va_list args;
    int     cchOut;
    ULONG   cbWritten;

    if (ulLevel > ulLogMaxLevel)
        return;

    cbLine = strlen(pszFormat) + LOG_LINE_EXTRA;
    pszLine = (PSZ)malloc(cbLine);
    pszOut = (PSZ)malloc(LOG_OUT_SIZE);
    if (pszLine == NULL || pszOut == NULL) {
        free(pszOut);
        free(pszLine);
        return;
    }

    pszLine[0] = ulLevel < sizeof(szLogPrefixes) - 1 ? szLogPrefixes[ulLevel] : ' ';
    pszLine[1] = '\0';
    tNow = time(NULL);
    ptm = localtime(&tNow);
    cch = 1;
    if (ptm != NULL)
        cch += strftime(pszLine + 1, cbLine - 1, LOG_TIME_FORMAT, ptm);
    snprintf(pszLine + cch, cbLine - cch, "%s\r\n", pszFormat);

    va_start(args, pszFormat);
    cchOut = vsnprintf(pszOut, LOG_OUT_SIZE, pszLine, args);
    va_end(args);
    if (cchOut < 0) {
        /* An encoding error in the expansion: keep the line's start. */
        snprintf(pszOut, LOG_OUT_SIZE, "%.*s\r\n", (int)cch, pszLine);
    } else if (cchOut >= LOG_OUT_SIZE) {
        /* Cut: the last two characters that fit become the line end. */
        pszOut[LOG_OUT_SIZE - 3] = '\r';
        pszOut[LOG_OUT_SIZE - 2] = '\n';
    }

    DosWrite(hfLog, pszOut, (ULONG)strlen(pszOut), &cbWritten);

    free(pszOut);
    free(pszLine);
}

/*
 * LogLeftOut - see log.h.  The path comes last: names may hold anything,
 * parentheses and colons too, and it is shown as the console shows names
 * (ConsoleName).  Folder and name are joined first in room for a whole
 * path and a whole name, since a path too long is one reason to be here.
 */
void LogLeftOut(PCSZ pszWhy, PCSZ pszPath, size_t cchPath, PCSZ pszName)
{
    CHAR szPath[CCHMAXPATH + CCHMAXPATHCOMP];
    CHAR szShown[CONSOLE_NAME_SIZE];

    KitWordAdd(&cLeftOut, 1);
    snprintf(szPath, sizeof(szPath), "%.*s%s", (int)cchPath, pszPath,
             pszName != NULL ? pszName : "");
    LogMsg(1, "Left out (%s): %s", pszWhy, ConsoleName(szPath, szShown, sizeof(szShown)));
}

/* LogMsgName - see log.h.  A dropped level costs no scan. */
void LogMsgName(ULONG ulLevel, PCSZ pszFormat, PCSZ pszName)
{
    CHAR szShown[CONSOLE_NAME_SIZE];

    if (ulLevel > ulLogMaxLevel)
        return;
    LogMsg(ulLevel, pszFormat, ConsoleName(pszName, szShown, sizeof(szShown)));
}

/* LogLeftOutReset - the count of left-out lines starts again from 0. */
void LogLeftOutReset(void)
{
    KitWordSet(&cLeftOut, 0);
}

/* LogLeftOutCount - the left-out lines since the last LogLeftOutReset. */
LONG LogLeftOutCount(void)
{
    return KitWordGet(&cLeftOut);
}
