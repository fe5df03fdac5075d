/*
 * capsule.cpp - names, paths and record formats of the capsule store, shared
 * by the agent (which writes the store) and the analyser (which reads it).
 */
#include <ctype.h>
#include <stdio.h>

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
 * CapsuleWriteRecord - one crcdata.csv record: the path relative to the
 * boot drive's root, the 64-bit size in decimal and the CRC-32 as a signed
 * 32-bit decimal (0xCBF43926 is written -873187034), each in double quotes.
 * Returns what fprintf returns; a null stream (a CSV that did not open)
 * writes nothing and gives -1.
 */
int CapsuleWriteRecord(FILE *pf, PCSZ pszRelPath, LONGLONG llSize, ULONG ulCrc)
{
    if (pf == NULL)
        return -1;
    return fprintf(pf, "\"%s\",\"%lld\",\"%d\"\n", pszRelPath, (long long)llSize, (int)(LONG)ulCrc);
}

/*
 * CapsuleWriteListLine - appends the capsule name as one list line.
 * Returns what fprintf returns; a null stream gives -1.
 */
int CapsuleWriteListLine(FILE *pf, PCSZ pszCapsule)
{
    if (pf == NULL)
        return -1;
    return fprintf(pf, "%s\n", pszCapsule);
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
