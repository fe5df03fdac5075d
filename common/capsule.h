/*
 * capsule.h - the capsule store on disk, the only interface between the two
 * programs: the store path, capsule names, crcdata.csv records, the end line
 * and the capsule list.
 *
 * A capsule is a directory named by the local date and time at which the
 * snapshot started ("%04d%02d%02d-%02d%02d%02d", 15 characters) holding
 * crcdata.csv: one record "\"path\",\"size\",\"crc\"\n" per file in walk
 * order, then "[END]\n".  The list os2karvex.list holds one capsule name per
 * line, the latest last.  Both are text files (CR LF on disk).
 *
 * The format is written down in karvex-capsule(5) (man/karvex-capsule.5.in);
 * this file and capsule.cpp are its one implementation: the names and
 * paths, the record writer and the rule for which names a record can hold,
 * the end line, the line parser and the CRC field's reading.
 */
#ifndef KARVEX_CAPSULE_H
#define KARVEX_CAPSULE_H

#include <stdio.h>
#include "os2def.h"
#include "doscalls.h"

#define CAPSULE_NAME_LEN     15
#define CAPSULE_CSV_NAME     "crcdata.csv"
#define CAPSULE_RULES_NAME   "crcrules.txt"     /* rulesfile.h */
#define CAPSULE_LIST_NAME    "os2karvex.list"
#define CAPSULE_RULES_NAME   "crcrules.txt"   /* beside crcdata.csv; may be absent */
#define CAPSULE_END_LINE     "[END]\n"
#define CAPSULE_STORE_DIR    "OS2KARVEX"

/* A list line counts as a capsule when it held at least this many characters
 * as read, its line feed counted. */
#define CAPSULE_LIST_MIN_LINE 9

/* "%04d%02d%02d-%02d%02d%02d" from the date and time; cch >= 16. */
void CapsuleFormatName(PSZ pszName, size_t cch, const DATETIME *pdt);

/* The agent's store: "%s\OS2KARVEX" from HOME's value. */
void CapsuleAgentStoreDir(PSZ pszStore, size_t cch, PCSZ pszHome);
/* The analyser's store: "%s\HOME\OS2KARVEX" from the drive string. */
void CapsuleAnalyserStoreDir(PSZ pszStore, size_t cch, PCSZ pszDrive);
/* "%s\os2karvex.list" from the store. */
void CapsuleListPath(PSZ pszPath, size_t cch, PCSZ pszStore);
/* "%s\%s\crcdata.csv" from the store and a capsule name. */
void CapsuleCsvPath(PSZ pszPath, size_t cch, PCSZ pszStore, PCSZ pszCapsule);

/* Whether a record can hold the path relative to the drive's root: not
 * when it holds a double quote or a line feed (the CSV has no escape for
 * them, so the record would read back as another file's, or as two broken
 * ones) or a backslash (the separator of an OS/2 path, so the analyser
 * would look for another file).  No OS/2 name holds any of them; a host
 * name may. */
BOOL CapsuleCanHoldName(PCSZ pszRelPath);

/* Writes one record of the path of cchRelPath bytes at pchRelPath; the
 * size is the 64-bit size, the CRC a signed 32-bit decimal.  The path must
 * pass CapsuleCanHoldName.  Returns the count of characters written, or a
 * negative value when the stream failed; a null stream (one that did not
 * open) writes nothing and gives -1. */
int CapsuleWriteRecord(FILE *pf, const CHAR *pchRelPath, size_t cchRelPath, LONGLONG llSize,
                       ULONG ulCrc);

/* The end line, with its line feed or as a last line without one:
 * cchLine characters of pchLine. */
BOOL CapsuleIsEndLine(const CHAR *pchLine, size_t cchLine);
/* The list line of a capsule as the disk holds it, "%s\r\n", into pszLine
 * (cbLine bytes) for one write; its length, or -1 (and "") when it does not
 * fit. */
int CapsuleFormatListLine(PSZ pszLine, size_t cbLine, PCSZ pszCapsule);

/* Converts a CRC field as the analyser reads it: leading white space skipped,
 * one optional sign, decimal digits accumulated in 32 bits with wrap-around
 * until the first non-digit, a "-" negating.  Signed and unsigned spellings of
 * one CRC give the same pattern; empty or non-numeric text gives 0. */
ULONG CapsuleParseCrc(PCSZ pszField);

/* ---- Reading crcdata.csv ------------------------------------------------ */
#define CSV_READ_LIMIT   1024       /* one read takes at most 1023 characters */
#define CSV_MAX_FIELDS   128

/* One record as cut from one line.  The field texts live in achText, each
 * with its terminator; a line of n characters never needs more than n bytes
 * there, since every field costs its two quotes and stores one terminator. */
typedef struct _CSVRECORD {
    LONG  cFields;                          /* fields cut, also past CSV_MAX_FIELDS */
    BOOL  fOverrun;                         /* more fields or text than the record holds,
                                               or a field holding a NUL */
    PCSZ  apszField[CSV_MAX_FIELDS];        /* the first min(cFields, 128) fields */
    CHAR  achText[CSV_READ_LIMIT];
} CSVRECORD;

/* Cuts the quoted fields of one line of cchLine characters (NULs included as
 * ordinary characters); returns the field count. */
LONG ParseCsvLine(const CHAR *pchLine, size_t cchLine, CSVRECORD *pRec);

#endif
