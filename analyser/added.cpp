/*
 * added.cpp - the files added since the capsule (os2karvex x: --added).
 *
 * The change detection reads the capsule's CSV once; as it goes, every
 * record's path is put in a set (nameset.h).  After the other checks the
 * drive is walked as the agent walks it for a capsule - the same walker,
 * the same hidden-folder rule, the ignore list, the same names a record can
 * hold - and every file the set does not name is an ADDED line of
 * karvex-added.html, in walk order.  The walk takes the capsule's rules
 * (crcrules.txt) when the capsule kept them, so that the environment of
 * this run cannot list as added a folder the capsule left out, nor hide
 * one it walked; a capsule without the file is walked by this run's
 * environment, as before capsules kept their rules.  Names are held as
 * written: on this host a file beside a recorded one, differing only in
 * case, is a file of its own (a planted DLL), while a file renamed in case
 * alone is none.  Which of the two a file is rests on whether the recorded
 * spelling is on the drive too, which the walk knows only at its end,
 * wherever in it the twins stand; so such files are decided then, and
 * their ADDED lines follow the others.  The kit's own folders are not walked:
 * the capsule store (later capsules are no change of the system; the log
 * names it as left out) and the report this run is writing.
 */
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "capsule.h"
#include "crt.h"
#include "fsquery.h"
#include "kitext.h"
#include "ignore.h"
#include "log.h"
#include "nameset.h"
#include "rcopy.h"
#include "rulesfile.h"

BOOL fAddedWanted;

/* The CSV's names, gathered by the change detection. */
static NAMESET setCapsule;
/* Files the capsule names only in another case, in walk order, each below
 * the root; decided after the walk. */
static NAMESET setTwinFound;
static BOOL fCsvRead;               /* the CSV opened and was read */
static BOOL fCsvEnded;              /* ... to its end line */
/* Why no file, or not every one, was looked for; empty when the walk ran
 * whole.  The lead says which of the two. */
static CHAR szAddedFault[320];
static PCSZ pszAddedFaultLead = "No added files were looked for";

/* The kit's folders on the drive, by identity, so that any spelling of
 * their paths is known. */
typedef struct _KITDIR {
    BOOL      fKnown;
    PCSZ      pszName;              /* the folder's own name */
    ULONGLONG ullDev;
    ULONGLONG ullIno;
} KITDIR;

static KITDIR dirStore;
static KITDIR dirReport;

/* The walker extends both paths in place; they stay put for the whole walk. */
static CHAR szAddedSource[CCHMAXPATH];
static CHAR szAddedTarget[CCHMAXPATH];

/*
 * AddedNoteRecord - the change detection's hand-over of one record: its
 * path joins the set when the added files were asked for.  A record the
 * parser could not keep whole (a field holding a NUL, more fields or text
 * than it holds) names no file the change detection compares, and none
 * here either.
 */
void AddedNoteRecord(const CSVRECORD *pRec)
{
    if (!fAddedWanted || pRec->cFields < 1 || pRec->fOverrun)
        return;
    NameSetAdd(&setCapsule, pRec->apszField[0]);
}

/*
 * AddedNoteCsvRead - the change detection read the CSV (fEnded: up to its
 * end line; otherwise it was cut short or a read failed).  Not called for
 * a CSV that did not open.
 */
void AddedNoteCsvRead(BOOL fEnded)
{
    fCsvRead = TRUE;
    fCsvEnded = fEnded;
}

/*
 * NoteKitDir - takes the identity of the folder pszPath (an OS/2 path)
 * whose own name is pszName; unknown when it cannot be reached.
 */
static void NoteKitDir(KITDIR *pDir, PCSZ pszPath, PCSZ pszName)
{
    CRTSTAT st;

    pDir->pszName = pszName;
    pDir->fKnown = pszPath[0] != '\0' && CrtStat(pszPath, &st) == 0 &&
                   (st.st_mode & CRT_S_IFMT) == CRT_S_IFDIR;
    pDir->ullDev = pDir->fKnown ? st.st_dev : 0;
    pDir->ullIno = pDir->fKnown ? st.st_ino : 0;
}

/*
 * IsKitDir - TRUE when the subdirectory pszSource (a full path without a
 * trailing separator, at most CCHMAXPATH bytes) is the kit folder pDir.
 * Only a folder of that name, in any case, costs a query.
 */
static BOOL IsKitDir(PCSZ pszSource, const KITDIR *pDir)
{
    CRTSTAT st;

    if (!pDir->fKnown)
        return FALSE;
    if (!PathNameIs(pszSource, pDir->pszName) || CrtStat(pszSource, &st) != 0)
        return FALSE;
    return st.st_dev == pDir->ullDev && st.st_ino == pDir->ullIno;
}

/*
 * IsLeftOutOfAdded - the walk's directory filter: 1 for a folder that a
 * capsule leaves out (the ignore list, on the path below the drive's root)
 * and for the kit's own folders; the capsule store gets the left-out line.
 * pszSource as the walker gives it, without a trailing separator.
 */
static int IsLeftOutOfAdded(PSZ pszSource)
{
    size_t cch = strlen(pszSource);

    if (IgnoreListLeavesOut(pszSource))
        return 1;
    if (IsKitDir(pszSource, &dirReport))
        return 1;
    if (IsKitDir(pszSource, &dirStore)) {
        LogLeftOut("the capsule store", pszSource, cch, NULL);
        return 1;
    }
    return 0;
}

/*
 * IsIncludedInAdded - the walk's taker of hidden or system folders: 1 for
 * one the rules walk all the same, as the capsule's walk did.
 */
static int IsIncludedInAdded(PSZ pszSource)
{
    return RulesWalkHidden(pszSource) ? 1 : 0;
}

/*
 * WriteAddedLine - "ADDED: " and the escaped full path, counted for the
 * summary.
 */
static void WriteAddedLine(PCSZ pszFullPath)
{
    SummaryCount(SUMMARY_ADDED);
    PagePuts(pfAdded, "ADDED: ");
    HtmlWriteEscaped(pfAdded, pszFullPath);
    PagePuts(pfAdded, "\n");
}

/*
 * NoteAddedFile - the walk's per-file action: an ADDED line for a file whose
 * path below the root the set holds in no case; one it holds only in
 * another case waits for the walk's end (WriteAddedTwins).  A name
 * no record can hold was never in a capsule: it is not reported, and the
 * log's left-out line says so, as for a capsule.  pszSource is the walker's
 * buffer (CCHMAXPATH bytes, the root "x:\" first); pszTarget is not used.
 * Always 0.
 */
static USHORT NoteAddedFile(PSZ pszSource, PSZ pszTarget)
{
    PCSZ pszRel = pszSource + 3;

    (void)pszTarget;
    if (!CapsuleCanHoldName(pszRel)) {
        LogLeftOut("the CSV cannot hold its name", pszSource, strlen(pszSource), NULL);
        return 0;
    }
    switch (NameSetMeet(&setCapsule, pszRel)) {
    case NAMESET_EXACT:
        break;
    case NAMESET_TWIN:
        NameSetAdd(&setTwinFound, pszRel);
        break;
    default:
        WriteAddedLine(pszSource);
        break;
    }
    return 0;
}

/*
 * WriteAddedTwins - after the walk, an ADDED line for each file the capsule
 * named only in another case, in walk order, when every record of its name
 * names a file met on the drive: it stands beside them.  When a record's
 * own spelling was not met, the file is that record's, renamed in case.
 * The full path is szDrive's root and the kept path, as the walk gave it.
 */
static void WriteAddedTwins(void)
{
    CHAR  szFullPath[CCHMAXPATH];
    ULONG ib = 0;
    PCSZ  pszRel;

    while ((pszRel = NameSetNext(&setTwinFound, &ib)) != NULL) {
        if (!NameSetTwinsMet(&setCapsule, pszRel))
            continue;
        snprintf(szFullPath, sizeof szFullPath, "%s\\%s", szDrive, pszRel);
        WriteAddedLine(szFullPath);
    }
}

/*
 * WalkAddedFiles - walks szDrive's root with the added walk's variant: no
 * console lines, IsLeftOutOfAdded as filter, NoteAddedFile per file, an
 * empty target path as the agent's walk has.  The folders are listed ahead
 * of the walk on the kit's threads, as for a capsule.  pszReportDir is the
 * report directory this run writes (relative to the current directory).
 */
static void WalkAddedFiles(PCSZ pszReportDir)
{
    static const RCOPYVARIANT varAdded = {
        NoteAddedFile,      /* pfnFileAction */
        IsLeftOutOfAdded,   /* pfnDirFilter */
        FALSE,              /* fTraceDirs */
        FALSE,              /* fShowMissingTarget */
        IsIncludedInAdded,  /* pfnTakeHidden */
    };

    NoteKitDir(&dirStore, szStoreDir, CAPSULE_STORE_DIR);
    NoteKitDir(&dirReport, pszReportDir, pszReportDir);
    RCopySetVariant(&varAdded);
    snprintf(szAddedSource, sizeof szAddedSource, "%s\\", szDrive);
    szAddedTarget[0] = '\0';
    RCopyListAhead(TRUE);
    RCopy(szAddedSource, szAddedTarget);
    RCopyListAhead(FALSE);
    RCopySetVariant(NULL);
    WriteAddedTwins();
}

/*
 * RulesPathOf - the capsule's rules file beside the CSV pszCsvPath, into
 * pszPath (cch bytes); empty when the CSV path does not end in its name.
 */
static void RulesPathOf(PCSZ pszCsvPath, PSZ pszPath, size_t cch)
{
    size_t cchCsv = strlen(pszCsvPath);
    size_t cchName = sizeof CAPSULE_CSV_NAME - 1;

    pszPath[0] = '\0';
    if (cchCsv < cchName || strcmp(pszCsvPath + cchCsv - cchName, CAPSULE_CSV_NAME) != 0)
        return;
    snprintf(pszPath, cch, "%.*s%s", (int)(cchCsv - cchName), pszCsvPath, CAPSULE_RULES_NAME);
}

/* The capsule's rules file as it was read, once, for its proof and its
 * walk alike: a second reading could find another file than the one the
 * seal was proven on. */
static CHAR      szCapsuleRulesPath[CCHMAXPATH + 8];
static int       iCapsuleRules = RULESFILE_NONE;
static WALKRULES rulesCapsule;
static PCSZ      pszCapsuleRulesWhy = "";
static int       iCapsuleRulesErr;

/*
 * ReadCapsuleRules - see analyser.h.  The rules are kept only for a run
 * that walks for added files.
 */
int ReadCapsuleRules(PCSZ pszCsvPath, SEALDIGEST *pDigest, int *piErr)
{
    RulesFree(&rulesCapsule);
    iCapsuleRules = RULESFILE_NONE;
    iCapsuleRulesErr = 0;
    RulesPathOf(pszCsvPath, szCapsuleRulesPath, sizeof szCapsuleRulesPath);
    if (szCapsuleRulesPath[0] != '\0')
        iCapsuleRules = RulesReadFile(szCapsuleRulesPath, &rulesCapsule, &pszCapsuleRulesWhy,
                                      &iCapsuleRulesErr, pDigest);
    if (!fAddedWanted)
        RulesFree(&rulesCapsule);
    *piErr = iCapsuleRulesErr;
    return iCapsuleRules;
}

/*
 * TakeCapsuleRules - the capsule's rules as ReadCapsuleRules found them,
 * for the walk: put in use, and named on the page with every entry
 * ("<P>  Rules: [path]: ignore "tmp", include "/root/.ssh"").  No file:
 * this run's rules stay, and the page says nothing.  FALSE, after the
 * page's line and with the fault noted, when the file is there but could
 * not be read whole.
 */
static BOOL TakeCapsuleRules(void)
{
    CHAR      szEntry[CCHMAXPATH + 1];
    PCSZ      pszWhy = pszCapsuleRulesWhy;
    int       iErr = iCapsuleRulesErr;
    LONG      i;

    switch (iCapsuleRules) {
    case RULESFILE_NONE:
        return TRUE;
    case RULESFILE_BAD:
        PagePuts(pfAdded, "<P>  Rules: [");
        HtmlWriteEscaped(pfAdded, szCapsuleRulesPath);
        PagePuts(pfAdded, "] ");
        HtmlWriteEscaped(pfAdded, pszWhy);
        PagePuts(pfAdded, "\n");
        snprintf(szAddedFault, sizeof szAddedFault, "the capsule's rules file %s %s%s%s%s",
                 szCapsuleRulesPath, pszWhy, iErr != 0 ? " (" : "",
                 iErr != 0 ? strerror(iErr) : "", iErr != 0 ? ")" : "");
        return FALSE;
    default:
        break;
    }
    PagePuts(pfAdded, "<P>  Rules: [");
    HtmlWriteEscaped(pfAdded, szCapsuleRulesPath);
    PagePuts(pfAdded, "]: ");
    if (rulesCapsule.cEntries == 0)
        PagePuts(pfAdded, "none beyond the built-in ignore list");
    for (i = 0; i < rulesCapsule.cEntries; i++) {
        RulesShowEntry(&rulesCapsule.aEntry[i], szEntry, sizeof szEntry);
        PagePuts(pfAdded, i > 0 ? ", " : "");
        PagePuts(pfAdded, rulesCapsule.aEntry[i].fInclude ? "include \"" : "ignore \"");
        HtmlWriteEscaped(pfAdded, szEntry);
        PagePuts(pfAdded, "\"");
    }
    PagePuts(pfAdded, "\n");
    RulesUse(&rulesCapsule);
    return TRUE;
}

/*
 * NoComparison - the page's line and the fault for a run that could not
 * look for added files: pszWhy says what became of the CSV at pszCsvPath.
 */
static void NoComparison(PCSZ pszCsvPath, PCSZ pszWhy)
{
    PagePuts(pfAdded, "The capsule's file list ");
    PagePuts(pfAdded, pszWhy);
    PagePuts(pfAdded, ": there is nothing to compare the drive with, and no file was looked for.\n");
    snprintf(szAddedFault, sizeof szAddedFault, "the capsule's file list %s %s", pszCsvPath, pszWhy);
}

/*
 * CheckAddedFiles - fills pfAdded as karvex-changed.html is filled: the CSV
 * line, the rules line when the capsule kept its rules, "<PRE>\n", an
 * ADDED line per file found that the CSV does not name, "</PRE>\n".  When
 * the capsule's rules cannot be read, no CSV was read, its names could not
 * all be kept or the drive's root cannot be searched, nothing is walked:
 * the page says why, and AddedRunEnd ends the run with status 1.  The
 * capsule's rules are those ReadCapsuleRules read for the proof.  A CSV cut short
 * names fewer files than its capsule held: the page says so after the
 * lines.  pszCsvPath (256 bytes) is the change detection's; pszReportDir
 * the report's folder.  Returns 0 when the drive was walked, 1 when not.
 */
int CheckAddedFiles(PCSZ pszCsvPath, PCSZ pszReportDir)
{
    int    iResult = 0;
    APIRET rc;

    szAddedFault[0] = '\0';
    PagePuts(pfAdded, "<P>  CSV: [");
    HtmlWriteEscaped(pfAdded, pszCsvPath);
    PagePuts(pfAdded, "]\n");
    BOOL fRulesTaken = TakeCapsuleRules();
    PagePuts(pfAdded, "<PRE>\n");

    if (!fRulesTaken) {
        PagePuts(pfAdded, "The capsule's rules could not be read: the drive cannot be walked as its "
                          "capsule was, and no file was looked for.\n");
        iResult = 1;
    } else if (!fCsvRead) {
        NoComparison(pszCsvPath, "could not be read");
        iResult = 1;
    } else if (setCapsule.fFailed) {
        NoComparison(pszCsvPath, "could not be held in memory");
        iResult = 1;
    } else if ((rc = RCopySearchRoot(szDrive)) != NO_ERROR && rc != ERROR_NO_MORE_FILES) {
        PagePrintf(pfAdded, "The root of drive %s could not be searched (rc %u): no file was looked for.\n",
                   szDrive, (unsigned)rc);
        snprintf(szAddedFault, sizeof szAddedFault, "the root of drive %s could not be searched (rc %u)",
                 szDrive, (unsigned)rc);
        iResult = 1;
    } else {
        WalkAddedFiles(pszReportDir);
        if (setTwinFound.fFailed) {
            PagePuts(pfAdded, "The files named in the capsule only in another case could not all be "
                              "held in memory: some of them may be missing here.\n");
            pszAddedFaultLead = "Not every added file was looked for";
            snprintf(szAddedFault, sizeof szAddedFault,
                     "the files the capsule's file list %s names only in another case could not be "
                     "held in memory", pszCsvPath);
            iResult = 1;
        }
        if (!fCsvEnded)
            PagePuts(pfAdded, "The capsule's file list has no end line: it is cut short, and files "
                              "its capsule held may be listed here as added.\n");
    }
    PagePuts(pfAdded, "</PRE>\n");
    NameSetFree(&setCapsule);
    NameSetFree(&setTwinFound);
    return iResult;
}

/*
 * AddedRunEnd - the end of a run that asked for the added files: 0 when
 * they were looked for (or not asked for); 1 when they could not be, or
 * not all of them, after one console line naming the CSV and why.  The
 * run then ends with status 1 and without "Success.", as a run that
 * compared nothing.
 */
int AddedRunEnd(void)
{
    if (!fAddedWanted || szAddedFault[0] == '\0')
        return 0;
    printf("%s: %s.\n", pszAddedFaultLead, szAddedFault);
    return 1;
}
