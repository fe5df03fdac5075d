/*
 * diskspace.cpp - the disk-space page: large files under the desktop folder,
 * then the free space of drive E: and a verdict.  Both places are fixed; the
 * drive on the command line plays no part here.
 */
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "cptext.h"
#include "fsquery.h"
#include "rcopy.h"

#define DESKTOP_FOLDER CPTEXT_DESKTOP_DIR
#define SCAN_TARGET_ROOT "A:\\"

/* The walker extends both paths in place; they stay put for the whole walk. */
static CHAR szScanSource[CCHMAXPATH];
static CHAR szScanTarget[CCHMAXPATH];

/*
 * FreeMegabytes - kilobytes per allocation unit (bytes per sector times
 * sectors per unit, / 1024) times free units / 1024, each factor truncated
 * before the product, in unsigned 32-bit arithmetic; the product is taken as
 * signed.  512-byte sectors, 8 per unit, 3,000,000 free units: 4 * 2929.
 * A unit below 1 KB would truncate to 0 kilobytes and show a full drive
 * (one sector per unit on HPFS), so there the free bytes are divided
 * exactly, in 64 bits.
 */
LONG FreeMegabytes(const FSALLOCATE *pfsa)
{
    ULONGLONG cbUnit = (ULONGLONG)pfsa->cbSector * pfsa->cSectorUnit;
    ULONG ulKbPerUnit = ((ULONG)pfsa->cbSector * pfsa->cSectorUnit) / 1024;
    ULONG ulKUnits = pfsa->cUnitAvail / 1024;

    if (cbUnit < 1024)
        return (LONG)((cbUnit * pfsa->cUnitAvail) / (1024 * 1024));
    return (LONG)(ulKbPerUnit * ulKUnits);
}

/*
 * FreeSpaceVerdict - the verdict line: above FREE_MB_ENOUGH enough, above
 * FREE_MB_CRITICAL not enough, else critical.  Thresholds are exclusive.
 */
PCSZ FreeSpaceVerdict(LONG lMegabytes)
{
    if (lMegabytes > FREE_MB_ENOUGH)
        return "<P> Enough free space (more than 200 Mb)\n";
    if (lMegabytes > FREE_MB_CRITICAL)
        return "<P> Free space: not enough!! Let's accept that system requires 200Mb free space or more\n";
    return "<P> Free space: Critical!! No free space!\n";
}

/*
 * CheckDesktopFile - the walker's per-file action: lists pszFile on
 * pfDiskSpace when it holds more than DESKTOP_LARGE_FILE bytes, with its
 * size in whole kilobytes (64-bit, so files of 2 GiB and more show truly).
 * pszTarget is not used.  Always 0.
 */
USHORT CheckDesktopFile(PSZ pszFile, PSZ pszTarget)
{
    LONGLONG llSize;

    (void)pszTarget;
    llSize = QueryFileSize(pszFile);
    if (llSize > DESKTOP_LARGE_FILE) {
        PagePuts(pfDiskSpace, "Large file on Desktop: [");
        HtmlWriteEscaped(pfDiskSpace, pszFile);
        PagePrintf(pfDiskSpace, "] = [%lld Kbytes]\n", (long long)(llSize / 1024));
    }
    return 0;
}

/*
 * ScanDesktop - walks pszFolder (ending in a separator, at most CCHMAXPATH
 * bytes with its terminator) with "A:\" as the parallel target root and
 * CheckDesktopFile for every file; no subdirectory is filtered out (hidden
 * and system ones the walker never enters).  Returns the walk's status.
 */
int ScanDesktop(PCSZ pszFolder)
{
    RCOPYVARIANT variant;

    memset(&variant, 0, sizeof variant);
    variant.pfnFileAction = CheckDesktopFile;
    variant.pfnDirFilter = NULL;
    variant.fTraceDirs = FALSE;
    variant.fShowMissingTarget = FALSE;
    RCopySetVariant(&variant);

    snprintf(szScanSource, sizeof szScanSource, "%s", pszFolder);
    snprintf(szScanTarget, sizeof szScanTarget, "%s", SCAN_TARGET_ROOT);
    return RCopy(szScanSource, szScanTarget);
}

/*
 * CheckDiskSpace - fills pfDiskSpace: the large desktop files between PRE
 * lines, the free-space heading, then the free space of E: and its verdict.
 * When the query fails the console says so and the page ends with the
 * heading (which has no line feed: the free-space line continues it).
 */
void CheckDiskSpace(void)
{
    FSALLOCATE fsa;
    APIRET rc;
    LONG lMegabytes;
    double dGigabytes;

    PagePuts(pfDiskSpace, "<P>If Desktop contains huge files then move this files to other place\n");
    PagePuts(pfDiskSpace, "<PRE>\n");
    ScanDesktop(DESKTOP_FOLDER);
    PagePuts(pfDiskSpace, "</PRE>\n");
    PagePuts(pfDiskSpace, "<P> <h1>Let's check free space</h1>");

    memset(&fsa, 0, sizeof fsa);
    rc = DosQueryFSInfo(FREE_SPACE_DRIVE, FSIL_ALLOC, &fsa, sizeof fsa);
    if (rc != NO_ERROR) {
        printf("DosQueryFSInfo error: return code = %u\n", (unsigned)rc);
        return;
    }

    lMegabytes = FreeMegabytes(&fsa);
    dGigabytes = (double)lMegabytes * (1.0 / 1024);
    PagePrintf(pfDiskSpace, "<P> Free space: %.2f GBytes (= %ld MBytes)\n",
               dGigabytes, (long)lMegabytes);
    PagePuts(pfDiskSpace, FreeSpaceVerdict(lMegabytes));
}
