/*
 * console.cpp - ConsoleName, ConsolePrintName and ConsolePutLine: the one
 * way a name is shown on the console.
 */
#include <stdio.h>
#include <string.h>

#include "console.h"

/* A byte a terminal may take as a command rather than as text. */
static int IsControlByte(unsigned char uch)
{
    return uch < 0x20 || uch == 0x7F;
}

/*
 * ConsoleName - see console.h.  The walk shows a name for every file of
 * the drive, and nearly none holds a control byte: the scan is all they
 * cost.
 */
PCSZ ConsoleName(PCSZ pszName, PSZ pszShown, size_t cbShown)
{
    static const CHAR szHex[] = "0123456789ABCDEF";
    const unsigned char *puch = (const unsigned char *)pszName;
    size_t ib = 0;

    while (*puch != '\0' && !IsControlByte(*puch))
        puch++;
    if (*puch == '\0' || cbShown == 0)
        return pszName;

    for (puch = (const unsigned char *)pszName; *puch != '\0'; puch++) {
        if (!IsControlByte(*puch)) {
            if (ib + 1 >= cbShown)
                break;
            pszShown[ib++] = (CHAR)*puch;
            continue;
        }
        if (ib + 4 >= cbShown)
            break;
        pszShown[ib++] = '\\';
        pszShown[ib++] = 'x';
        pszShown[ib++] = szHex[*puch >> 4];
        pszShown[ib++] = szHex[*puch & 0x0F];
    }
    pszShown[ib] = '\0';
    return pszShown;
}

/* ConsolePrintName - see console.h. */
void ConsolePrintName(PCSZ pszFormat, PCSZ pszName)
{
    CHAR szShown[CONSOLE_NAME_SIZE];

    printf(pszFormat, ConsoleName(pszName, szShown, sizeof(szShown)));
}

/*
 * ConsolePutLine - see console.h.  The walk's line for every file: the
 * name and its end go out in one fwrite of one copy, the scan for control
 * bytes made while copying, rather than a format parsed and the name
 * measured and scanned again inside printf.  A name that needs escapes, or
 * one too long for a walk's path, takes ConsolePrintName's way.
 */
void ConsolePutLine(PCSZ pszName, size_t cchName, CHAR chEnd)
{
    CHAR   szLine[CCHMAXPATH + 1];
    size_t ib;

    for (ib = 0; ib < cchName && ib < CCHMAXPATH; ib++) {
        if (IsControlByte((unsigned char)pszName[ib]))
            break;
        szLine[ib] = pszName[ib];
    }
    if (ib < cchName) {
        const CHAR szFormat[] = {'%', 's', chEnd, '\0'};
        ConsolePrintName(szFormat, pszName);
        return;
    }
    szLine[ib++] = chEnd;
    fwrite(szLine, 1, ib, stdout);
}
