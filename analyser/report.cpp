/*
 * report.cpp - the report writer: the report directory, the index page, the
 * order of the sub-pages and their hand-over to the checks that fill them.
 */
#include <stdio.h>

#include "analyser.h"
#include "capsule.h"
#include "crt.h"
#include "fsquery.h"
#include "kitdata.h"
#include "log.h"

#define REPORT_PATH_BUF 512

FILE *pfIndex;
FILE *pfChanged;
FILE *pfDirs;
FILE *pfDlls;
FILE *pfDiskSpace;

static CHAR szReportDir[REPORT_PATH_BUF];

/* One row of the section table: heading, text and link, in page order. */
typedef struct _SECTIONROW {
    PCSZ pszHeading;
    PCSZ pszText;
    PCSZ pszLink;
} SECTIONROW;

static const SECTIONROW aSectionRows[] = {
    { "<h3>Changed files</h3>\n",
      "<P> Here is the list of changed files.\n",
      "<a href='karvex-changed.html'>Changed system files</a>\n" },
    { "<h3>Disk space</h3>\n",
      "<P> \n",
      "<a href='karvex-diskspace.html'>Disk space</a>\n" },
    { "<h3>Presence of system directories</h3>\n",
      "<P> Here is the list of checked dirs.\n",
      "<a href='karvex-dirs.html'>report</a>\n" },
    { "<h3>Presence of main DLLs</h3>\n",
      "<P> Here is the list of checked files.\n",
      "<a href='karvex-dlls.html'>report</a>\n" },
};

/*
 * ReportPath - "%s\%s" from szReportDir and a file name, into pszPath of cch
 * bytes (REPORT_PATH_BUF).  A path that would not fit comes back empty, so
 * it opens nothing rather than a file of a cut name.
 */
static void ReportPath(PSZ pszPath, size_t cch, PCSZ pszName)
{
    int cchOut = snprintf(pszPath, cch, "%s\\%s", szReportDir, pszName);

    if (cchOut < 0 || (size_t)cchOut >= cch)
        pszPath[0] = '\0';
}

/*
 * OpenPage - opens a page of the report with mode "w".  NULL when it does
 * not open: the page's writes are then dropped and the run goes on.
 */
static FILE *OpenPage(PCSZ pszName)
{
    CHAR szPath[REPORT_PATH_BUF];

    ReportPath(szPath, sizeof szPath, pszName);
    return CrtFopen(szPath, "w");
}

/*
 * ClosePage - closes a page stream if it opened and forgets it.
 */
static void ClosePage(FILE **ppf)
{
    if (*ppf != NULL)
        fclose(*ppf);
    *ppf = NULL;
}

/*
 * OpenReport - creates the report directory named by the date and time
 * (one clock reading for the name and the date line), opens pfIndex and
 * writes the index page's head; copies the logo next to it.
 */
void OpenReport(void)
{
    DATETIME dt;
    CHAR szPath[REPORT_PATH_BUF];
    CHAR szDate[64];
    APIRET rc;

    DosGetDateTime(&dt);
    snprintf(szReportDir, sizeof szReportDir, "%s-%04d%02d%02d-%02d%02d%02d",
             REPORT_DIR_PREFIX, dt.year, dt.month, dt.day,
             dt.hours, dt.minutes, dt.seconds);
    printf("Creating new directory: %s\n", szReportDir);
    /* An existing directory (two runs in one second) is simply reused. */
    DosCreateDir(szReportDir, NULL);

    pfIndex = OpenPage("report.html");
    PagePuts(pfIndex, "<table border=0>\n");
    PagePuts(pfIndex, "<tr>\n");
    PagePuts(pfIndex, "<td><img src='" REPORT_LOGO_NAME "' width='128'></td>\n");
    PagePuts(pfIndex, "<td><H1>OS/2 Karvex Detailed diagnostic results</h1>\n");
    PagePuts(pfIndex, "<BR><a href='");
    HtmlWriteEscaped(pfIndex, KARVEX_HOMEPAGE);
    PagePuts(pfIndex, "'>OS/2 Karvex homepage</a></td>\n");
    PagePuts(pfIndex, "</tr>\n");
    PagePuts(pfIndex, "</table>\n");

    snprintf(szDate, sizeof szDate, "%04d/%02d/%02d, %02d:%02d:%02d",
             dt.year, dt.month, dt.day, dt.hours, dt.minutes, dt.seconds);
    PagePrintf(pfIndex, "<P>Date: %s\n", szDate);

    /* The page shows logo.jpg; the browser goes by the content, a PNG. */
    ReportPath(szPath, sizeof szPath, REPORT_LOGO_NAME);
    rc = DosCopy(REPORT_LOGO_SOURCE, szPath, DCPY_EXISTING);
    /* None in the current directory: the logo installed with the kit, if
     * any.  The log line still names the copy from the current directory. */
    if (rc == ERROR_FILE_NOT_FOUND &&
        KitCopyDataFile(REPORT_LOGO_SOURCE, szPath, DCPY_EXISTING) == NO_ERROR)
        rc = NO_ERROR;
    if (rc != NO_ERROR)
        LogMsg(1, "DosCopy(%s,...) - rc %u", REPORT_LOGO_SOURCE, (unsigned)rc);

    PagePuts(pfIndex, "<table border=1>\n");
}

/*
 * WriteRuntimePage - the page the index links under "Nuvra Software
 * runtime".  This version checks no runtime, and says so rather than leave
 * the link dead.
 */
static void WriteRuntimePage(void)
{
    FILE *pf;

    pf = OpenPage(REPORT_RUNTIME_PAGE);
    PagePuts(pf, "<h3>Nuvra Software runtime</h3>\n");
    PagePuts(pf, "<P> This version of OS/2 Karvex has no runtime integrity check.\n");
    ClosePage(&pf);
}

/*
 * WriteSubPages - the four sub-pages, one open at a time beside the index
 * page, each filled by its check; then the runtime page.  The CSV path
 * (256 bytes) is that of the latest capsule, empty name or not.
 */
void WriteSubPages(void)
{
    CHAR szCsvPath[256];

    CapsuleCsvPath(szCsvPath, sizeof szCsvPath, szStoreDir, szLatestCapsule);

    pfChanged = OpenPage("karvex-changed.html");
    CheckChangedFiles(szCsvPath);
    ClosePage(&pfChanged);

    pfDirs = OpenPage("karvex-dirs.html");
    CheckSystemDirs();
    ClosePage(&pfDirs);

    pfDlls = OpenPage("karvex-dlls.html");
    CheckMainDlls();
    ClosePage(&pfDlls);

    pfDiskSpace = OpenPage("karvex-diskspace.html");
    CheckDiskSpace();
    ClosePage(&pfDiskSpace);

    WriteRuntimePage();
}

/*
 * WriteSectionRows - the four linked rows and the runtime row of the index.
 */
static void WriteSectionRows(void)
{
    size_t i;

    for (i = 0; i < sizeof aSectionRows / sizeof aSectionRows[0]; i++) {
        PagePuts(pfIndex, "<tr>\n");
        PagePuts(pfIndex, "<td>\n");
        PagePuts(pfIndex, aSectionRows[i].pszHeading);
        PagePuts(pfIndex, "</td>\n");
        PagePuts(pfIndex, "<td>\n");
        PagePuts(pfIndex, aSectionRows[i].pszText);
        PagePuts(pfIndex, aSectionRows[i].pszLink);
        PagePuts(pfIndex, "\n");
        PagePuts(pfIndex, "</td>\n");
        PagePuts(pfIndex, "</tr>\n");
    }

    PagePuts(pfIndex, "<tr>\n");
    PagePuts(pfIndex, "<td>\n");
    PagePuts(pfIndex, "<P><h3>Nuvra Software runtime</h3>\n");
    PagePuts(pfIndex, "</td>\n");
    PagePuts(pfIndex, "<td>\n");
    PagePuts(pfIndex, "<P><a href='" REPORT_RUNTIME_PAGE "'>Report about integrity of the runtime</a>\n");
    PagePuts(pfIndex, "</td>\n");
    PagePuts(pfIndex, "</tr>\n");
}

/*
 * WriteLostFoundRow - a row about "%s\lost+found" of szDrive (256 bytes),
 * written only when it is a directory: the disk checker leaves it after
 * file-system crashes.
 */
void WriteLostFoundRow(void)
{
    CHAR szPath[256];

    snprintf(szPath, sizeof szPath, "%s\\%s", szDrive, "lost+found");
    if (!PathIsDir(szPath))
        return;
    PagePuts(pfIndex, "<tr>\n");
    PagePuts(pfIndex, "<td>\n");
    PagePuts(pfIndex, "<h3>There were crashes of filesystem</h3>\n");
    PagePuts(pfIndex, "</td>\n");
    PagePuts(pfIndex, "<td>\n");
    PagePuts(pfIndex, "<P> Directory '\\lost+found' found.\n");
    PagePuts(pfIndex, "Notes: Chkdsk utility creates this directory in case of significant filesystem crashes.");
    PagePuts(pfIndex, "(Not critical problem)\n");
    PagePuts(pfIndex, "</td>\n");
    PagePuts(pfIndex, "</tr>\n");
}

/*
 * WriteReport - the whole report.  The index rows come after every sub-page
 * has been written and closed; pfIndex stays open throughout.
 */
void WriteReport(void)
{
    OpenReport();
    WriteSubPages();
    WriteSectionRows();
    WriteLostFoundRow();
    PagePuts(pfIndex, "</table>\n");
    ClosePage(&pfIndex);
}
