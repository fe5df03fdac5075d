/*
 * capsule.cpp - names, paths and record formats of the capsule store, shared
 * by the agent (which writes the store) and the analyser (which reads it).
 * The format's page is karvex-capsule(5).
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "capsule.h"

/*
 * CapsuleFormatName - the capsule name "YYYYMMDD-HHMMSS" from a date and
 * time as DosGetDateTime gives it.  pszName holds cch bytes; 16 take the
 * whole name, fewer cut it.
 */
void CapsuleFormatName(PSZ pszName, size_t cch, const DATETIME *pdt)
{
    snprintf(pszName, cch, "%04d%02d%02d-%02d%02d%02d",
             (int)pdt->year, (int)pdt->month, (int)pdt->day,
             (int)pdt->hours, (int)pdt->minutes, (int)pdt->seconds);
}

/*
 * CapsuleAgentStoreDir - the agent's store, HOME's value used unchanged and
 * "\OS2KARVEX" (an unset HOME is passed as "" and gives "\OS2KARVEX").
 * pszStore holds cch bytes; a longer result is cut.
 */
void CapsuleAgentStoreDir(PSZ pszStore, size_t cch, PCSZ pszHome)
{
    snprintf(pszStore, cch, "%s\\" CAPSULE_STORE_DIR, pszHome);
}

/*
 * CapsuleAnalyserStoreDir - the analyser's store, "HOME\OS2KARVEX" at the
 * root of the drive pszDrive ("c:").  pszStore holds cch bytes.
 */
void CapsuleAnalyserStoreDir(PSZ pszStore, size_t cch, PCSZ pszDrive)
{
    snprintf(pszStore, cch, "%s\\HOME\\" CAPSULE_STORE_DIR, pszDrive);
}

/*
 * CapsuleListPath - the capsule list in the store pszStore.  pszPath holds
 * cch bytes.
 */
void CapsuleListPath(PSZ pszPath, size_t cch, PCSZ pszStore)
{
    snprintf(pszPath, cch, "%s\\" CAPSULE_LIST_NAME, pszStore);
}

/*
 * CapsuleCsvPath - the crcdata.csv of capsule pszCapsule in the store
 * pszStore.  pszPath holds cch bytes.
 */
void CapsuleCsvPath(PSZ pszPath, size_t cch, PCSZ pszStore, PCSZ pszCapsule)
{
    snprintf(pszPath, cch, "%s\\%s\\" CAPSULE_CSV_NAME, pszStore, pszCapsule);
}

/*
 * CapsuleCanHoldName - FALSE for a path holding a double quote, a line feed
 * or a backslash: see capsule.h.
 */
BOOL CapsuleCanHoldName(PCSZ pszRelPath)
{
    return strpbrk(pszRelPath, "\"\n\\") == NULL;
}

/*
 * CapsulePutDecimal - llValue in decimal, a "-" first when it is negative,
 * written backwards so that it ends just before pchEnd, which has at least
 * 20 bytes before it.  Returns where it starts.
 */
static char *CapsulePutDecimal(char *pchEnd, LONGLONG llValue)
{
    unsigned long long ull = llValue < 0 ? 0ULL - (unsigned long long)llValue
                                         : (unsigned long long)llValue;

    do {
        *--pchEnd = (char)('0' + ull % 10);
        ull /= 10;
    } while (ull != 0);
    if (llValue < 0)
        *--pchEnd = '-';
    return pchEnd;
}

/* A record's room beside its path: the quotes, the two commas, a 64-bit
 * size and a 32-bit CRC, each with its sign, and the line feed. */
#define CAPSULE_RECORD_TAIL 48

/*
 * CapsuleWriteRecord - one crcdata.csv record: the path relative to the
 * boot drive's root, the 64-bit size in decimal and the CRC-32 as a signed
 * 32-bit decimal (0xCBF43926 is written -873187034), each in double quotes.
 * The record is put together here rather than by fprintf, and a walk's
 * path (under CCHMAXPATH bytes) goes out with it in one fwrite: the job
 * writes a record for every file of the drive, on the one thread that walks
 * it, and the path's length is known.  A longer path is written before the
 * rest of its record.
 * Returns the count of characters written, or a negative value when the
 * stream failed; a null stream (a CSV that did not open) writes nothing
 * and gives -1.
 */
int CapsuleWriteRecord(FILE *pf, const CHAR *pchRelPath, size_t cchRelPath, LONGLONG llSize,
                       ULONG ulCrc)
{
    char achRecord[1 + CCHMAXPATH + CAPSULE_RECORD_TAIL];
    char achTail[CAPSULE_RECORD_TAIL];  /* ","<size>","<crc>"\n */
    char *pchEnd = achTail + sizeof achTail;
    char *pch = pchEnd;

    if (pf == NULL)
        return -1;
    *--pch = '\n';
    *--pch = '"';
    pch = CapsulePutDecimal(pch, (LONG)ulCrc);
    *--pch = '"';
    *--pch = ',';
    *--pch = '"';
    pch = CapsulePutDecimal(pch, llSize);
    *--pch = '"';
    *--pch = ',';
    *--pch = '"';
    size_t cchTail = (size_t)(pchEnd - pch);
    size_t cchRecord = 1 + cchRelPath + cchTail;
    if (cchRelPath < CCHMAXPATH) {
        achRecord[0] = '"';
        memcpy(achRecord + 1, pchRelPath, cchRelPath);
        memcpy(achRecord + 1 + cchRelPath, pch, cchTail);
        if (fwrite(achRecord, 1, cchRecord, pf) != cchRecord)
            return -1;
    } else if (fputc('"', pf) == EOF || fwrite(pchRelPath, 1, cchRelPath, pf) != cchRelPath ||
               fwrite(pch, 1, cchTail, pf) != cchTail) {
        return -1;
    }
    return (int)cchRecord;
}

/*
 * CapsuleIsEndLine - "[END]" and its line feed, or "[END]" alone (a last
 * line cut before its line feed).
 */
BOOL CapsuleIsEndLine(const CHAR *pchLine, size_t cchLine)
{
    size_t cchEnd = sizeof CAPSULE_END_LINE - 1;

    return (cchLine == cchEnd && memcmp(pchLine, CAPSULE_END_LINE, cchEnd) == 0) ||
           (cchLine == cchEnd - 1 && memcmp(pchLine, CAPSULE_END_LINE, cchEnd - 1) == 0);
}

/*
 * CapsuleFormatListLine - the list line of pszCapsule, the name, CR and LF
 * as a text stream puts it on the disk, into pszLine (cbLine bytes) for
 * one write.  Returns its length, or -1 with pszLine empty when it does not
 * fit: a line cut short would list another name.
 */
int CapsuleFormatListLine(PSZ pszLine, size_t cbLine, PCSZ pszCapsule)
{
    int cch;

    if (cbLine == 0)
        return -1;
    cch = snprintf(pszLine, cbLine, "%s\r\n", pszCapsule);
    if (cch < 0 || (size_t)cch >= cbLine) {
        pszLine[0] = '\0';
        return -1;
    }
    return cch;
}

/*
 * CapsuleParseCrc - the 32-bit pattern of a CRC field: white space skipped,
 * one optional sign, decimal digits accumulated modulo 2^32 up to the first
 * non-digit, then negated for "-".  "-873187034" and "3421780262" both give
 * 0xCBF43926; text without digits gives 0.
 */
ULONG CapsuleParseCrc(PCSZ pszField)
{
    const UCHAR *pch = (const UCHAR *)pszField;
    ULONG ulValue = 0;
    BOOL  fNegative = FALSE;

    while (isspace(*pch))
        pch++;
    if (*pch == '+' || *pch == '-') {
        fNegative = (*pch == '-');
        pch++;
    }
    while (*pch >= '0' && *pch <= '9') {
        ulValue = ulValue * 10u + (ULONG)(*pch - '0');
        pch++;
    }
    return fNegative ? 0u - ulValue : ulValue;
}

/*
 * ParseCsvLine - cuts the quoted fields of pchLine (cchLine characters, the
 * line feed included when there is one; a NUL is an ordinary character).
 * Between fields only a double quote matters: it opens a field; inside a
 * field everything but a double quote is text, commas included; after a
 * field everything up to the next comma is skipped.  There is no escape for
 * a quote, and a field still open at the end of the line is dropped.
 * The first CSV_MAX_FIELDS field texts are kept in pRec->achText; a field
 * beyond them, or one whose text would not fit (only a buffer longer than
 * CSV_READ_LIMIT - 1 can cause that; its entry is then ""), is still
 * counted and sets fOverrun.  So does a field holding a NUL byte, which no
 * file name holds: kept as a text it would read as a shorter name, and the
 * record would be compared with a file it never meant.
 * Returns pRec->cFields.
 */
LONG ParseCsvLine(const CHAR *pchLine, size_t cchLine, CSVRECORD *pRec)
{
    const CHAR *pchEnd = pchLine + cchLine;
    const CHAR *pch = pchLine;
    size_t ichText = 0;

    pRec->cFields = 0;
    pRec->fOverrun = FALSE;

    /* Each state waits for one character alone, so each step is a memchr
     * of the rest of the line: the check cuts every record of the capsule
     * on its one thread. */
    while (pch < pchEnd) {
        const CHAR *pchOpen = (const CHAR *)memchr(pch, '"', (size_t)(pchEnd - pch));
        if (pchOpen == NULL)
            break;
        const CHAR *pchStart = pchOpen + 1;
        const CHAR *pchClose = (const CHAR *)memchr(pchStart, '"', (size_t)(pchEnd - pchStart));
        if (pchClose == NULL)
            break;                      /* a field still open at the end */
        size_t cchField = (size_t)(pchClose - pchStart);

        if (pRec->cFields < CSV_MAX_FIELDS && cchField < sizeof pRec->achText - ichText) {
            PSZ pszField = &pRec->achText[ichText];

            memcpy(pszField, pchStart, cchField);
            pszField[cchField] = '\0';
            pRec->apszField[pRec->cFields] = pszField;
            ichText += cchField + 1;
            if (memchr(pszField, '\0', cchField) != NULL)
                pRec->fOverrun = TRUE;
        } else {
            if (pRec->cFields < CSV_MAX_FIELDS)
                pRec->apszField[pRec->cFields] = "";
            pRec->fOverrun = TRUE;
        }
        pRec->cFields++;
        pch = pchClose + 1;
        const CHAR *pchComma = (const CHAR *)memchr(pch, ',', (size_t)(pchEnd - pch));
        if (pchComma == NULL)
            break;
        pch = pchComma + 1;
    }
    return pRec->cFields;
}
