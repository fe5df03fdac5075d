/*
 * report.cpp - the report writer: the report directory, the index page, the
 * order of the sub-pages and their hand-over to the checks that fill them.
 */
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "rctext.h"
#include "capsule.h"
#include "crt.h"
#include "fsquery.h"
#include "kitext.h"
#include "kittune.h"
#include "log.h"

#define REPORT_PATH_BUF 512

#define PAGE_INDEX     "report.html"
#define PAGE_CHANGED   "karvex-changed.html"
#define PAGE_DIRS      "karvex-dirs.html"
#define PAGE_DLLS      "karvex-dlls.html"
#define PAGE_DISKSPACE "karvex-diskspace.html"
#define PAGE_ADDED     "karvex-added.html"

FILE *pfIndex;
FILE *pfChanged;
FILE *pfDirs;
FILE *pfDlls;
FILE *pfDiskSpace;
FILE *pfAdded;

static CHAR szReportDir[REPORT_PATH_BUF];
/* Set when a page of this report was not written whole. */
static BOOL fPageLost;
/* What the host found at the name of the page whose open it refused last
 * (KitWhyRefused), for ClosePage to say; NULL for any other failure. */
static PCSZ pszPageRefused;
static PCSZ pszPageRefusedName;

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

/* With --added, after the changed-files row. */
static const SECTIONROW rowAdded = {
    "<h3>Added files</h3>\n",
    "<P> Here is the list of files added since the capsule.\n",
    "<a href='" PAGE_ADDED "'>Files added since the capsule</a>\n",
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
 * not open: the page's writes are then dropped and the run goes on, and
 * ClosePage names the page.
 */
static FILE *OpenPage(PCSZ pszName)
{
    CHAR szPath[REPORT_PATH_BUF];
    FILE *pf;

    ReportPath(szPath, sizeof szPath, pszName);
    pf = CrtFopen(szPath, "w");
    if (pf == NULL && KitWhyRefused() != NULL) {
        pszPageRefused = KitWhyRefused();
        pszPageRefusedName = pszName;
    }
    return pf;
}

/*
 * ClosePage - closes the stream of page pszName and forgets it.  A page that
 * did not open, lost a write or did not close cleanly (the last buffer is
 * written then) is incomplete: the console names it, with what stood at its
 * name when that kept it from opening, and fPageLost is set, so the run
 * does not end with "Success.".
 */
static void ClosePage(FILE **ppf, PCSZ pszName)
{
    BOOL fWhole = FALSE;

    if (*ppf != NULL) {
        fWhole = !ferror(*ppf);
        if (fclose(*ppf) != 0)
            fWhole = FALSE;
    }
    *ppf = NULL;
    if (!fWhole && pszPageRefused != NULL && strcmp(pszPageRefusedName, pszName) == 0) {
        printf("The page %s\\%s could not be written (%s).\n", szReportDir, pszName,
               pszPageRefused);
        fPageLost = TRUE;
        pszPageRefused = NULL;
    } else if (!fWhole) {
        printf("The page %s\\%s could not be written.\n", szReportDir, pszName);
        fPageLost = TRUE;
    }
}

/*
 * FormReportDir - szReportDir from a date and time: "%s-%04d%02d%02d-
 * %02d%02d%02d" with REPORT_DIR_PREFIX, all fields zero-padded.
 */
static void FormReportDir(const DATETIME *pdt)
{
    snprintf(szReportDir, sizeof szReportDir, "%s-%04d%02d%02d-%02d%02d%02d",
             REPORT_DIR_PREFIX, pdt->year, pdt->month, pdt->day,
             pdt->hours, pdt->minutes, pdt->seconds);
}

/*
 * CreateReportDir - creates a new report directory named by the clock and
 * leaves its name in szReportDir and the instant in *pdt.  Another run in
 * the same second (or anything else of that name) already holds the name:
 * writing into it would mix two reports, so the clock is read again until
 * the second changes and the new name is tried.  Returns DosCreateDir's
 * code for the name in szReportDir, NO_ERROR when it was created.
 */
static APIRET CreateReportDir(DATETIME *pdt)
{
    CHAR szTaken[REPORT_PATH_BUF];
    APIRET rc;

    DosGetDateTime(pdt);
    FormReportDir(pdt);
    for (;;) {
        /* DosCreateDir refuses an existing name with ERROR_ACCESS_DENIED,
         * as it does a directory that takes no new entry; only the first is
         * worth another name. */
        rc = KitCreateDirPrivate(szReportDir);
        if (rc != ERROR_ACCESS_DENIED || (!PathIsDir(szReportDir) && !PathIsFile(szReportDir)))
            return rc;
        snprintf(szTaken, sizeof szTaken, "%s", szReportDir);
        while (strcmp(szReportDir, szTaken) == 0) {
            DosSleep(REPORT_RETRY_MS);
            DosGetDateTime(pdt);
            FormReportDir(pdt);
        }
    }
}

/*
 * OpenReport - creates a new report directory named by the date and time
 * (one clock reading for the name and the date line), opens pfIndex and
 * writes the index page's head; copies the logo next to it.  Returns 0, or
 * 1 when no directory could be created: the console gives the code, and
 * nothing of the report exists.
 */
int OpenReport(void)
{
    DATETIME dt;
    CHAR szPath[REPORT_PATH_BUF];
    CHAR szDate[64];
    APIRET rc;

    rc = CreateReportDir(&dt);
    printf("Creating new directory: %s\n", szReportDir);
    if (rc != NO_ERROR) {
        printf("The report directory %s could not be created (rc %u%s).\n",
               szReportDir, (unsigned)rc, RcCause(rc));
        return 1;
    }

    pfIndex = OpenPage(PAGE_INDEX);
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
    return 0;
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
    ClosePage(&pf, REPORT_RUNTIME_PAGE);
}

/*
 * FormCsvPath - the chosen capsule's CSV path (empty name or not) into
 * pszPath of cch bytes (256).  A list line can be longer than that room
 * leaves for it; a path cut there would name another file, so one that
 * does not fit comes back empty and opens nothing, and the whole path is
 * noted as the reason why no file was compared.
 */
static void FormCsvPath(PSZ pszPath, size_t cch)
{
    CHAR szWhole[sizeof szStoreDir + sizeof szBaseCapsule + sizeof CAPSULE_CSV_NAME + 2];

    CapsuleCsvPath(szWhole, sizeof szWhole, szStoreDir, szBaseCapsule);
    if (strlen(szWhole) >= cch) {
        NoteNoComparison(szWhole, "is too long a path");
        szWhole[0] = '\0';
    }
    snprintf(pszPath, cch, "%s", szWhole);
}

/*
 * WriteSubPages - the four sub-pages, one open at a time beside the index
 * page, each filled by its check (the changed files proven against the
 * capsule's seal as they are read); with --added, the added-files page after
 * them (its names come from the change detection's reading of the CSV);
 * then the runtime page.
 */
void WriteSubPages(void)
{
    CHAR szCsvPath[256];

    FormCsvPath(szCsvPath, sizeof szCsvPath);

    pfChanged = OpenPage(PAGE_CHANGED);
    ProveCapsuleBegin(szCsvPath);
    int iCsvErr = 0;
    int iCsvRead = CheckChangedFiles(szCsvPath, &iCsvErr);
    ProveCapsuleEnd(iCsvRead, iCsvErr);
    ClosePage(&pfChanged, PAGE_CHANGED);

    pfDirs = OpenPage(PAGE_DIRS);
    CheckSystemDirs();
    ClosePage(&pfDirs, PAGE_DIRS);

    pfDlls = OpenPage(PAGE_DLLS);
    CheckMainDlls();
    ClosePage(&pfDlls, PAGE_DLLS);

    pfDiskSpace = OpenPage(PAGE_DISKSPACE);
    CheckDiskSpace();
    ClosePage(&pfDiskSpace, PAGE_DISKSPACE);

    if (fAddedWanted) {
        pfAdded = OpenPage(PAGE_ADDED);
        CheckAddedFiles(szCsvPath, szReportDir);
        ClosePage(&pfAdded, PAGE_ADDED);
    }

    WriteRuntimePage();
}

/* WriteSectionRow - one linked row of the index: ten writes. */
static void WriteSectionRow(const SECTIONROW *pRow)
{
    PagePuts(pfIndex, "<tr>\n");
    PagePuts(pfIndex, "<td>\n");
    PagePuts(pfIndex, pRow->pszHeading);
    PagePuts(pfIndex, "</td>\n");
    PagePuts(pfIndex, "<td>\n");
    PagePuts(pfIndex, pRow->pszText);
    PagePuts(pfIndex, pRow->pszLink);
    PagePuts(pfIndex, "\n");
    PagePuts(pfIndex, "</td>\n");
    PagePuts(pfIndex, "</tr>\n");
}

/*
 * WriteSectionRows - the four linked rows (with --added, the added-files
 * row after the first) and the runtime row of the index.
 */
static void WriteSectionRows(void)
{
    size_t i;

    for (i = 0; i < sizeof aSectionRows / sizeof aSectionRows[0]; i++) {
        WriteSectionRow(&aSectionRows[i]);
        if (i == 0 && fAddedWanted)
            WriteSectionRow(&rowAdded);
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
 * has been written and closed; pfIndex stays open throughout.  Returns 0
 * when every page was written whole, 1 when the directory could not be
 * created or a page is incomplete (each named on the console).
 */
int WriteReport(void)
{
    fPageLost = FALSE;
    if (OpenReport() != 0)
        return 1;
    WriteSubPages();
    WriteSectionRows();
    WriteLostFoundRow();
    PagePuts(pfIndex, "</table>\n");
    ClosePage(&pfIndex, PAGE_INDEX);
    return fPageLost ? 1 : 0;
}
