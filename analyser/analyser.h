/*
 * analyser.h - os2karvex: the run context, the report streams and the
 * operations of start-up, report writer, change detection, presence checks
 * and disk space.
 *
 * The run context is set once by start-up, before the report is written, and
 * only read afterwards.  The page streams belong to the report writer: it
 * opens each one, hands it to the filler through its variable and closes it.
 * A stream that did not open is NULL, and every write to it is dropped.
 */
#ifndef KARVEX_ANALYSER_H
#define KARVEX_ANALYSER_H

#include <stdio.h>
#include "os2def.h"
#include "doscalls.h"
#include "capsule.h"
#include "seal.h"

/* ---- Run context (context.cpp, set by main and caplist.cpp) ------------ */
extern CHAR szDrive[4];             /* "%c:" from the argument, e.g. "e:" */
extern CHAR szStoreDir[256];        /* "%s\HOME\OS2KARVEX" from szDrive */
extern CHAR szLatestCapsule[256];   /* last accepted list line, no line feed */
extern LONG cCapsules;              /* accepted lines of the capsule list */
extern CHAR szWantedCapsule[256];   /* --capsule's name, empty without it */
extern BOOL fWantedListed;          /* szWantedCapsule is a line of the list */
extern CHAR szBaseCapsule[256];     /* the capsule compared with: --capsule's or the latest */

/* ---- How the run ends (outcome.cpp) ------------------------------------ */
/* A check that finds that no file can be compared notes why: pszPath and
 * the reason ("lists no capsule"); the first note of a run stands.  The
 * pages are written all the same. */
void NoteNoComparison(PCSZ pszPath, PCSZ pszWhy);
/* The same for a file that did not open or could not be read: "could not
 * be read (<the system's text for iErr>)". */
void NoteUnreadable(PCSZ pszPath, int iErr);
/* Prints the run's last line and returns its status: "Success." and 0 when
 * fReportWhole and files were compared, else 1, with "No file was compared:
 * <path> <reason>." when that is the cause. */
int EndRun(BOOL fReportWhole);

/* ---- Options and the summary (options.cpp, summary.cpp) --------------- */
/* "--summary" was given after the drive: the summary line and the
 * statuses below. */
extern BOOL fSummaryWanted;

#define ANALYSER_EXIT_FOUND   1     /* with --summary: something was found */
#define ANALYSER_EXIT_TROUBLE 2     /* with --summary: the run could not do its job */

/* TRUE when any argument is "--summary", for the status of a run whose
 * drive argument was refused before its options were read. */
BOOL WantsSummary(int argc, char *argv[]);
/* The options after the drive (argv[2] on) into their flags; FALSE after
 * one console line for a word that starts with "--" and is no option, or
 * an option without its value. */
BOOL ParseOptions(int argc, char *argv[]);

/* What a run found, counted as the verdicts are written. */
#define SUMMARY_COMPARED   0        /* every file a record names */
#define SUMMARY_CHANGED    1
#define SUMMARY_MISSING    2
#define SUMMARY_WRONG_DATA 3
#define SUMMARY_ADDED      4
#define SUMMARY_KINDS      5
void SummaryCount(ULONG ulKind);
/* The run's status from EndRun's (0 or 1): unchanged without --summary;
 * with it, after the summary line, 2 for 1, else 1 when anything was
 * found, else 0. */
int SummaryEnd(int iStatus);
/* The status of a run stopped before the report: iWithout without
 * --summary (as it always was), 2 with it. */
int TroubleStatus(int iWithout);

/* ---- Report streams (report.cpp) --------------------------------------- */
extern FILE *pfIndex;               /* report.html */
extern FILE *pfChanged;             /* karvex-changed.html */
extern FILE *pfDirs;                /* karvex-dirs.html */
extern FILE *pfDlls;                /* karvex-dlls.html */
extern FILE *pfDiskSpace;           /* karvex-diskspace.html */
extern FILE *pfAdded;               /* karvex-added.html, with --added */

/* ---- Page writes (page.cpp, html.cpp) ----------------------------------- */
/* Both drop the text when pf is NULL, so a page that did not open stays silent. */
void PagePuts(FILE *pf, PCSZ pszText);
void PagePrintf(FILE *pf, PCSZ pszFormat, ...) __attribute__((format(printf, 2, 3)));
/* Writes text from outside the program (paths, CSV fields) with & < > " '
 * turned into entities, so a name can never become markup. */
void HtmlWriteEscaped(FILE *pf, PCSZ pszText);

/* ---- Start-up and capsule list (main.cpp, caplist.cpp) ------------------ */
void ShowUsage(void);
/* Reads "%s\os2karvex.list" of szStoreDir into cCapsules and szLatestCapsule;
 * a list that does not open or cannot be read counts as no capsules, and
 * that or a list without a capsule is noted as no comparison. */
void ReadCapsuleList(void);
/* szBaseCapsule from --capsule or the latest; 1 after a line refusing a
 * name that is not listed. */
int ChooseBaseCapsule(void);
/* The list reading proper, over an open text stream. */
void ReadCapsuleStream(FILE *pf);

/* ---- The capsule's proof (proof.cpp) ------------------------------------ */
/* The key of KARVEX_KEY, read by main before the prompt. */
extern SEALKEY keyCheck;
/* The digest of the capsule's file list, fed by CheckChangedFiles as it
 * reads, between ProveCapsuleBegin and ProveCapsuleEnd. */
extern SEALDIGEST digestCsv;
/* Begins the proof of szBaseCapsule, whose CSV is pszCsvPath: its rules
 * file read once (ReadCapsuleRules) and digested, the CSV's digest begun. */
void ProveCapsuleBegin(PCSZ pszCsvPath);
/* Judges the seal once CheckChangedFiles has read the CSV (iCsvRead its
 * result, iCsvErr the errno of a read that failed), and forgets the key;
 * one that cannot be trusted gets a line at the end of pfChanged and is
 * noted as no comparison. */
void ProveCapsuleEnd(int iCsvRead, int iCsvErr);

/* ---- Report writer (report.cpp) ----------------------------------------- */
#define REPORT_DIR_PREFIX   "Karvex-report"
#define REPORT_LOGO_SOURCE  "karvex.png"
#define REPORT_LOGO_NAME    "logo.jpg"
#define REPORT_RUNTIME_PAGE "nuvrasoft-runtime.html"

/* 0 when the report was written whole; 1 when its directory could not be
 * created or a page is incomplete, each said on the console. */
int WriteReport(void);
/* 0 when a new report directory was created and the index page begun. */
int OpenReport(void);
void WriteSubPages(void);
void WriteLostFoundRow(void);

/* ---- Change detection (changed.cpp) ------------------------------------- */
/* The records are read with ParseCsvLine (capsule.h). */
#define CSV_FULLPATH_MAX 512

/* What lives across the records of one CSV. */
typedef struct _CSVSTATE {
    LONG cReference;                        /* reference field count, -1 unset */
    LONG cProgress;                         /* starts at 21: every 21st record shows */
} CSVSTATE;

void InitCsvState(CSVSTATE *pState);
/* Handles one record of at least one field: field-count rule, progress,
 * the file queued to the file sums (filesums.h), whose callback writes the
 * page lines to pfChanged in record order.  Between FileSumsBegin and
 * FileSumsEnd (CheckChangedFiles).  TRUE when its file was queued. */
BOOL HandleCsvRecord(CSVSTATE *pState, const CSVRECORD *pRec);
/* Fills pfChanged from the CSV, each block read given to digestCsv; 0 when
 * it was read to its end, 1 when it did not open, 2 when its read failed
 * partway (the errno in *piErr).  A CSV that gives no file to compare is
 * noted as no comparison. */
int CheckChangedFiles(PCSZ pszCsvPath, int *piErr);

/* ---- Files added since the capsule (added.cpp) ------------------------- */
/* "--added" was given after the drive (set by main before the report). */
extern BOOL fAddedWanted;

/* The change detection's hand-over: each record (its path joins the set of
 * the capsule's names), then, when the CSV was read, whether it ended with
 * its end line. */
void AddedNoteRecord(const CSVRECORD *pRec);
void AddedNoteCsvRead(BOOL fEnded);
/* The one reading of the capsule's rules file beside the CSV pszCsvPath,
 * each byte given to pDigest; RULESFILE_* (rulesfile.h), the errno of a
 * failed open or read in *piErr.  Kept for CheckAddedFiles. */
int ReadCapsuleRules(PCSZ pszCsvPath, SEALDIGEST *pDigest, int *piErr);
/* Fills pfAdded: the files of the drive the CSV does not name.  After the
 * change detection; pszReportDir is the report's own folder, never walked.
 * 0 when the drive was walked, 1 when there was nothing to compare with. */
int CheckAddedFiles(PCSZ pszCsvPath, PCSZ pszReportDir);
/* 1, after one console line, when the added files were asked for and could
 * not be looked for; else 0. */
int AddedRunEnd(void);

/* ---- Presence checks (presence.cpp) ------------------------------------- */
int CheckSystemDirs(void);
void CheckMainDlls(void);

/* ---- Disk space and desktop scan (diskspace.cpp) ------------------------ */
#define DESKTOP_LARGE_FILE 8192     /* bytes: listed when strictly above */
#define FREE_MB_ENOUGH     200
#define FREE_MB_CRITICAL   10
#define FREE_SPACE_DRIVE   5        /* E:, counting A: as 1 */

void CheckDiskSpace(void);
int ScanDesktop(PCSZ pszFolder);
USHORT CheckDesktopFile(PSZ pszFile, PSZ pszTarget);
/* Free megabytes as the page shows them.  Units of 1 KB or more: kilobytes
 * per unit times free units in thousands (1024), each truncated first, in
 * 32-bit unsigned arithmetic, taken as signed.  Smaller units: the free
 * bytes / 1,048,576 exactly, in 64 bits. */
LONG FreeMegabytes(const FSALLOCATE *pfsa);
/* The verdict line for a count of free megabytes. */
PCSZ FreeSpaceVerdict(LONG lMegabytes);

#endif
