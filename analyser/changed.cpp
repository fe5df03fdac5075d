/*
 * changed.cpp - change detection: every file the latest capsule lists is
 * read again and its CRC-32 compared with the one recorded.
 *
 * The CSV is streamed one line at a time; a line's fields live in one fixed
 * record, so no record of any shape can take more room than its line.
 * Each record's file goes to the file sums (filesums.h), and so does each
 * WRONG DATA line, as a mark, so that it keeps its place: the page lines
 * are written by one callback, in the order of the records, whether the
 * files are read there and then or by workers ahead of it.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "capsule.h"
#include "console.h"
#include "crt.h"
#include "filesums.h"
#include "kittune.h"
#include "linein.h"

/* Every 21st record shows on the console, starting with the first. */
#define CSV_PROGRESS_EVERY 21

/*
 * InitCsvState - no reference field count yet; the progress counter starts
 * above 20, so the first record shows.
 */
void InitCsvState(CSVSTATE *pState)
{
    pState->cReference = -1;
    pState->cProgress = CSV_PROGRESS_EVERY;
}

/*
 * CsvField - field i of the record, or "" when the record has no such field
 * or could not keep it.
 */
static PCSZ CsvField(const CSVRECORD *pRec, LONG iField)
{
    if (iField >= pRec->cFields || iField >= CSV_MAX_FIELDS)
        return "";
    return pRec->apszField[iField];
}

/*
 * QueueWrongData - a WRONG DATA line for the record, in its place: a mark
 * holding the record's second field (empty when it has none) and its field
 * count.
 */
static void QueueWrongData(const CSVRECORD *pRec)
{
    FileSumsMark(CsvField(pRec, 1), (ULONG)pRec->cFields);
}

/*
 * WriteVerdict - the file sums' callback: for a file, "MISSING: " when it
 * cannot be read (it did not open, or its read failed partway: the CRC of
 * the bytes before an I/O error says nothing of the file), "CRC changed: "
 * when its CRC-32 differs from the record's (ulCrcWas), each with the
 * escaped full path, nothing when unchanged; for a mark, "WRONG DATA: %s =
 * %d\n" with the escaped field and the count.
 */
static void WriteVerdict(const FILESUM *pSum)
{
    if (!pSum->fFile) {
        SummaryCount(SUMMARY_WRONG_DATA);
        PagePuts(pfChanged, "WRONG DATA: ");
        HtmlWriteEscaped(pfChanged, pSum->pszText);
        PagePrintf(pfChanged, " = %d\n", (int)(LONG)pSum->cFields);
        return;
    }
    BOOL fRead = pSum->fOpened && pSum->ulRc == NO_ERROR;
    SummaryCount(SUMMARY_COMPARED);
    if (fRead && pSum->ulCrc == pSum->ulCrcWas)
        return;
    SummaryCount(fRead ? SUMMARY_CHANGED : SUMMARY_MISSING);
    PagePuts(pfChanged, fRead ? "CRC changed: " : "MISSING: ");
    HtmlWriteEscaped(pfChanged, pSum->pszText);
    PagePuts(pfChanged, "\n");
}

/*
 * HandleCsvRecord - one record of at least one field, in this order: the
 * field-count rule, the full path "%s\%s" of szDrive and the first field
 * (CSV_FULLPATH_MAX bytes), the progress line, the comparison.
 * A record that cannot be compared - fewer than three fields (no CRC), more
 * fields than the record holds, a full path that would not fit - is reported
 * with a WRONG DATA line, unless the field-count rule already wrote one,
 * and is neither opened nor reported as changed or missing.
 * Returns TRUE when the record's file was queued for comparison.
 */
BOOL HandleCsvRecord(CSVSTATE *pState, const CSVRECORD *pRec)
{
    CHAR szFullPath[CSV_FULLPATH_MAX];
    BOOL fWrongDataQueued = FALSE;
    PCSZ pszRel = CsvField(pRec, 0);
    size_t cchRel = strlen(pszRel);
    size_t cchDrive = strnlen(szDrive, sizeof szDrive);

    if (pState->cReference < 0) {
        pState->cReference = pRec->cFields;
    } else if (pRec->cFields != pState->cReference) {
        QueueWrongData(pRec);
        fWrongDataQueued = TRUE;
        pState->cReference = pRec->cFields;
    }

    /* "%s\\%s" of the drive and the first field, put together from the
     * lengths known: this runs for every record of the capsule. */
    BOOL fPathFits = cchDrive + 1 + cchRel < sizeof szFullPath;
    if (fPathFits) {
        memcpy(szFullPath, szDrive, cchDrive);
        szFullPath[cchDrive] = '\\';
        memcpy(szFullPath + cchDrive + 1, pszRel, cchRel + 1);
    }

    if (pState->cProgress >= CSV_PROGRESS_EVERY) {
        ConsolePutLine(pszRel, cchRel, '\r');
        fflush(stdout);
        pState->cProgress = 0;
    }
    pState->cProgress++;

    if (pRec->cFields < 3 || pRec->fOverrun || !fPathFits) {
        if (!fWrongDataQueued)
            QueueWrongData(pRec);
        return FALSE;
    }
    FileSumsQueue(szFullPath, CapsuleParseCrc(CsvField(pRec, 2)));
    return TRUE;
}

/*
 * IsBlankLine - a line of white space only, as an editor leaves between
 * records: no record, and no sign of damage either.
 */
static BOOL IsBlankLine(const CHAR *pchLine, size_t cchLine)
{
    size_t i;

    for (i = 0; i < cchLine; i++) {
        CHAR ch = pchLine[i];

        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n')
            return FALSE;
    }
    return TRUE;
}

/*
 * CheckChangedFiles - fills pfChanged from the CSV at pszCsvPath: the CSV
 * line, "<PRE>\n", one line per changed, missing or malformed record, and
 * "</PRE>\n".  Lines are read with a limit of CSV_READ_LIMIT; a longer line
 * comes in pieces, each parsed as a line.  Lines without a quoted field
 * ("[END]", blank lines) are no records; lines after "[END]" are read too.
 * A CSV that does not open means no file was compared, and a CSV without
 * the end line was cut short, so the files after its last record were not
 * compared: the page and the console say so rather than show a list that
 * looks clean.  A CSV that does not open, whose read failed before its
 * first record or that holds neither a record nor the end line gave no
 * file to compare: that is noted for the run's end; so is a CSV whose
 * every record is malformed, or whose lines are neither records, blank nor
 * the end line, since its WRONG DATA lines over a list of no compared file
 * would otherwise end as a sound system.  A CSV of the end line alone
 * (blank lines aside) is the capsule of a drive without a file, and its
 * comparison a real one.
 * Every block read goes to the capsule's proof (digestCsv), so the seal
 * is judged on the bytes compared.
 * Returns 0 when the CSV was read to its end, 1 when it did not open, 2
 * when its read failed partway (its errno in *piErr, else 0).
 */
int CheckChangedFiles(PCSZ pszCsvPath, int *piErr)
{
    CSVRECORD rec;
    CHAR szLine[CSV_READ_LIMIT];
    static LINEIN csvRead;           /* 64 KiB: off the stack */
    CSVSTATE state;
    BOOL fEnded = FALSE;
    LONG cRecords = 0;
    LONG cCompared = 0;
    LONG cMalformed = 0;                /* lines neither record, blank nor the end */
    FILE *pfCsv;

    PagePuts(pfChanged, "<P>  CSV: [");
    HtmlWriteEscaped(pfChanged, pszCsvPath);
    PagePuts(pfChanged, "]\n");
    PagePuts(pfChanged, "<PRE>\n");

    *piErr = 0;
    pfCsv = CrtFopen(pszCsvPath, "rb");
    if (pfCsv == NULL) {
        static const CHAR szNotRead[] =
            "The capsule's file list could not be read: no file was compared.\n";

        NoteUnreadable(pszCsvPath, errno);
        PagePuts(pfChanged, szNotRead);
        PagePuts(pfChanged, "</PRE>\n");
        fputs(szNotRead, stdout);
        return 1;
    }

    InitCsvState(&state);
    LineInStart(&csvRead, pfCsv, TRUE, &digestCsv);
    FileSumsBegin(WriteVerdict, FALSE);
    for (;;) {
        size_t cchLine = LineInRead(&csvRead, szLine, sizeof szLine);

        if (cchLine == 0)
            break;
        BOOL fEndLine = CapsuleIsEndLine(szLine, cchLine);

        if (fEndLine)
            fEnded = TRUE;
        if (ParseCsvLine(szLine, cchLine, &rec) > 0) {
            if (HandleCsvRecord(&state, &rec))
                cCompared++;
            cRecords++;
            AddedNoteRecord(&rec);
        } else if (!fEndLine && !IsBlankLine(szLine, cchLine)) {
            cMalformed++;
        }
    }
    int iErr = ferror(pfCsv) ? (errno != 0 ? errno : EIO) : 0;
    FileSumsEnd();
    if (cRecords == 0 && iErr != 0)
        NoteUnreadable(pszCsvPath, iErr);
    else if (cRecords == 0 && !fEnded)
        NoteNoComparison(pszCsvPath, "holds no record and no end line");
    else if (cCompared == 0 && (cRecords > 0 || cMalformed > 0))
        NoteNoComparison(pszCsvPath, "holds no well-formed record");
    AddedNoteCsvRead(fEnded);

    if (!fEnded) {
        static const CHAR szCutShort[] =
            "The capsule's file list has no end line: it is cut short, and the files "
            "after its last record were not compared.\n";

        PagePuts(pfChanged, szCutShort);
        fputs(szCutShort, stdout);
    }
    PagePuts(pfChanged, "</PRE>\n");
    fclose(pfCsv);
    *piErr = iErr;
    return iErr != 0 ? 2 : 0;
}
