/*
 * kitdata.h - the files that the kit ships with its programs.
 *
 * An installed kit keeps what its programs read beside them (the report
 * logo karvex.png) in its data folder.  On OS/2 that is the folder of the
 * program itself; here it is the folder share/karvex of the prefix the
 * program was installed into, found from the running program's own place
 * (bin/../share/karvex), so an unpacked or relocated installation finds its
 * files as well.  A file not there is taken from the program's own folder,
 * where a build tree keeps it beside the programs.
 */
#ifndef KARVEX_KITDATA_H
#define KARVEX_KITDATA_H

#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the shipped file pszName (a bare name) from the kit's data folder
 * to the OS/2 path pszTarget, with DosCopy's options and return codes:
 * ERROR_FILE_NOT_FOUND when no such file was installed with the program. */
APIRET KitCopyDataFile(PCSZ pszName, PCSZ pszTarget, ULONG ulOption);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_KITDATA_H */
