/*
 * dosnls.h - the national-language calls the kit uses: the case map by
 * which names are compared.
 *
 * The file systems compare names without regard to case; DosMapCase gives
 * a caller that keeps names of its own (the analyser's set of a capsule's
 * names) the same rule, so that two names the file system takes for one
 * file map to the same bytes.
 */
#ifndef KARVEX_DOSNLS_H
#define KARVEX_DOSNLS_H

#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The country and code page whose case map is used; 0 and 0: the
 * process's own. */
typedef struct _COUNTRYCODE {
    ULONG country;
    ULONG codepage;
} COUNTRYCODE, *PCOUNTRYCODE;

/* Maps the cb bytes at pch to upper case in place, as the file systems
 * fold names.  pcc NULL, or country and code page 0: the process's own;
 * any other country or code page gives ERROR_INVALID_PARAMETER (87) and
 * leaves the bytes as they were. */
APIRET DosMapCase(ULONG cb, PCOUNTRYCODE pcc, PCHAR pch);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_DOSNLS_H */
