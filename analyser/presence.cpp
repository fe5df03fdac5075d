/*
 * presence.cpp - the system directories and main DLLs that must be on the
 * analysed drive.  Only the drive's present state is looked at.
 */
#include <stdio.h>

#include "analyser.h"
#include "fsquery.h"

#define PRESENCE_PATH_BUF 256

/* One system directory: its name at the root, how the console shows it,
 * and the two lines the page gets when it is missing. */
typedef struct _SYSTEMDIR {
    PCSZ pszName;
    PCSZ pszConsoleFormat;
    PCSZ pszHeading;
    PCSZ pszExplanation;
} SYSTEMDIR;

static const SYSTEMDIR aSystemDirs[] = {
    { "OS2",    "[%s]\n",
      "<h3>System directory not found</h3>\n",
      "<P> Directory '\\OS2' contains system files.\n" },
    { "Home",   "%s\n",
      "<h3>Data directory not found</h3>\n",
      "<P> Directory '\\Home' is used by many applications.\n" },
    { "IBMCOM", "%s\n",
      "<h3>Directory with Network drivers</h3>\n",
      "<P> Directory '\\IBMCOM' relates to Networking.\n" },
    { "MPTN",   "%s\n",
      "<h3>Directory with Network services</h3>\n",
      "<P> Directory '\\MPTN' relates to Networking (TCP/IP).\n" },
};
#define SYSTEM_DIR_COUNT (sizeof aSystemDirs / sizeof aSystemDirs[0])

static const PCSZ apszMainDlls[] = {
    "OS2\\DLL\\NLS.DLL",
    "OS2\\DLL\\MSG.DLL",
    "OS2\\DLL\\OS2OM30.DLL",
    "MPTN\\DLL\\SO32DLL.DLL",
};
#define MAIN_DLL_COUNT (sizeof apszMainDlls / sizeof apszMainDlls[0])

static const CHAR szCriticalVerdict[] =
    "(Critical problem, the system is damaged significantly)\n";

/*
 * DrivePath - "%s\%s" from szDrive and a name relative to the root, into
 * pszPath of cch bytes (PRESENCE_PATH_BUF).
 */
static void DrivePath(PSZ pszPath, size_t cch, PCSZ pszName)
{
    snprintf(pszPath, cch, "%s\\%s", szDrive, pszName);
}

/*
 * CheckSystemDirs - prints the drive and each directory's path (all before
 * any page line, whatever the results), then fills pfDirs: nothing when all
 * four exist, else the general lines and three lines per missing directory
 * in table order.  Always returns 0.
 */
int CheckSystemDirs(void)
{
    BOOL afMissing[SYSTEM_DIR_COUNT] = { FALSE };
    LONG cMissing = 0;
    CHAR szPath[PRESENCE_PATH_BUF];
    size_t i;

    printf("%s\n", szDrive);
    for (i = 0; i < SYSTEM_DIR_COUNT; i++) {
        DrivePath(szPath, sizeof szPath, aSystemDirs[i].pszName);
        printf(aSystemDirs[i].pszConsoleFormat, szPath);
        if (!PathIsDir(szPath)) {
            afMissing[i] = TRUE;
            cMissing++;
        }
    }

    if (cMissing == 0)
        return 0;

    PagePuts(pfDirs, "<h3>General:</h3>\n");
    PagePuts(pfDirs, "<P> Karvex can't find important system directories.\n");
    PagePuts(pfDirs, szCriticalVerdict);
    for (i = 0; i < SYSTEM_DIR_COUNT; i++) {
        if (!afMissing[i])
            continue;
        PagePuts(pfDirs, aSystemDirs[i].pszHeading);
        PagePuts(pfDirs, aSystemDirs[i].pszExplanation);
        PagePuts(pfDirs, szCriticalVerdict);
    }
    return 0;
}

/*
 * CheckMainDlls - fills pfDlls with one line per DLL of the table between
 * "<PRE>\n" and "</PRE>\n": "[V] [path]" when it is a file, else
 * "[!!! absent] [path]".  Nothing goes to the console.
 */
void CheckMainDlls(void)
{
    CHAR szPath[PRESENCE_PATH_BUF];
    size_t i;

    PagePuts(pfDlls, "<PRE>\n");
    for (i = 0; i < MAIN_DLL_COUNT; i++) {
        DrivePath(szPath, sizeof szPath, apszMainDlls[i]);
        PagePuts(pfDlls, PathIsFile(szPath) ? "[V] [" : "[!!! absent] [");
        HtmlWriteEscaped(pfDlls, szPath);
        PagePuts(pfDlls, "]\n");
    }
    PagePuts(pfDlls, "</PRE>\n");
}
