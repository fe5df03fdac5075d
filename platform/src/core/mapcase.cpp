/*
 * mapcase.cpp - DosMapCase: the case map of the layer's names.
 *
 * The layer's file systems fold only ASCII letters (names.cpp): names are
 * bytes in the system code page, and HPFS and JFS leave every other byte as
 * it is.  The map is that fold, in the direction OS/2 maps, to upper case:
 * two names map to the same bytes exactly when HostNameEqualFold takes them
 * for one.
 */
#include "dosnls.h"
#include "doscalls.h"

/*
 * DosMapCase - maps the cb bytes at pch to upper case in place: a-z to A-Z,
 * every other byte unchanged.  Only the process's own country and code page
 * (pcc NULL or both 0) are known; any other gives ERROR_INVALID_PARAMETER
 * and leaves the bytes alone.  A null pch with cb 0 is no error.
 */
APIRET DosMapCase(ULONG cb, PCOUNTRYCODE pcc, PCHAR pch)
{
    if (pcc != NULL && (pcc->country != 0 || pcc->codepage != 0))
        return ERROR_INVALID_PARAMETER;
    if (pch == NULL)
        return cb == 0 ? NO_ERROR : ERROR_INVALID_PARAMETER;
    for (ULONG i = 0; i < cb; i++) {
        unsigned char ch = (unsigned char)pch[i];
        if (ch >= 'a' && ch <= 'z')
            pch[i] = (CHAR)(ch - ('a' - 'A'));
    }
    return NO_ERROR;
}
