/*
 * changed.cpp - change detection: every file the latest capsule lists is
 * read again and its CRC-32 compared with the one recorded.
 *
 * The CSV is streamed one line at a time; a line's fields live in one fixed
 * record, so no record of any shape can take more room than its line.
 */
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "changedahead.h"
#include "capsule.h"
#include "crc32.h"
#include "crt.h"

/* Every 21st record shows on the console, starting with the first. */
#define CSV_PROGRESS_EVERY 21

/*
 * ParseCsvLine - cuts the quoted fields of pchLine (cchLine characters, the
 * line feed included when there is one; a NUL is an ordinary character).
 * Between fields only a double quote matters: it opens a field; inside a
 * field everything but a double quote is text, commas included; after a
 * field everything up to the next comma is skipped.  There is no escape for
 * a quote, and a field still open at the end of the line is dropped.
 * The first CSV_MAX_FIELDS field texts are kept in pRec->achText; a field
 * beyond them, or one whose text would not fit (only a buffer longer than
 * CSV_READ_LIMIT - 1 can cause that; its entry is then ""), is still
 * counted and sets fOverrun.  So does a field holding a NUL byte, which no
 * file name holds: kept as a text it would read as a shorter name, and the
 * record would be compared with a file it never meant.
 * Returns pRec->cFields.
 */
LONG ParseCsvLine(const CHAR *pchLine, size_t cchLine, CSVRECORD *pRec)
{
    enum { BETWEEN = 0, INSIDE = 1, AFTER = 2 } state = BETWEEN;
    size_t ichStart = 0;
    size_t ichText = 0;
    size_t ich;

    pRec->cFields = 0;
    pRec->fOverrun = FALSE;

    for (ich = 0; ich < cchLine; ich++) {
        CHAR ch = pchLine[ich];

        switch (state) {
        case BETWEEN:
            if (ch == '"') {
                ichStart = ich + 1;
                state = INSIDE;
            }
            break;
        case INSIDE:
            if (ch == '"') {
                size_t cchField = ich - ichStart;

                if (pRec->cFields < CSV_MAX_FIELDS &&
                    cchField < sizeof pRec->achText - ichText) {
                    PSZ pszField = &pRec->achText[ichText];

                    memcpy(pszField, &pchLine[ichStart], cchField);
                    pszField[cchField] = '\0';
                    pRec->apszField[pRec->cFields] = pszField;
                    ichText += cchField + 1;
                    if (memchr(pszField, '\0', cchField) != NULL)
                        pRec->fOverrun = TRUE;
                } else {
                    if (pRec->cFields < CSV_MAX_FIELDS)
                        pRec->apszField[pRec->cFields] = "";
                    pRec->fOverrun = TRUE;
                }
                pRec->cFields++;
                state = AFTER;
            }
            break;
        case AFTER:
            if (ch == ',')
                state = BETWEEN;
            break;
        }
    }
    return pRec->cFields;
}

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
 * WriteWrongData - "WRONG DATA: %s = %d\n" with the record's second field
 * (escaped; empty when it has none) and its field count.
 */
static void WriteWrongData(const CSVRECORD *pRec)
{
    /* After the verdicts of the records before it, which may still be read. */
    ChangedAheadDrain();
    PagePuts(pfChanged, "WRONG DATA: ");
    HtmlWriteEscaped(pfChanged, CsvField(pRec, 1));
    PagePrintf(pfChanged, " = %d\n", (int)pRec->cFields);
}

/*
 * WriteFileVerdict - "MISSING: " for a file that did not open, "CRC
 * changed: " for one whose CRC-32 differs from the record's, each with the
 * escaped full path; nothing for an unchanged file.
 */
void WriteFileVerdict(PCSZ pszFullPath, BOOL fOpened, BOOL fChanged)
{
    if (fOpened && !fChanged)
        return;
    PagePuts(pfChanged, fOpened ? "CRC changed: " : "MISSING: ");
    HtmlWriteEscaped(pfChanged, pszFullPath);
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
 */
void HandleCsvRecord(CSVSTATE *pState, const CSVRECORD *pRec)
{
    CHAR szFullPath[CSV_FULLPATH_MAX];
    BOOL fWrongDataWritten = FALSE;
    BOOL fPathFits;
    int cch;
    FILE *pfFile;

    if (pState->cReference < 0) {
        pState->cReference = pRec->cFields;
    } else if (pRec->cFields != pState->cReference) {
        WriteWrongData(pRec);
        fWrongDataWritten = TRUE;
        pState->cReference = pRec->cFields;
    }

    cch = snprintf(szFullPath, sizeof szFullPath, "%s\\%s", szDrive, CsvField(pRec, 0));
    fPathFits = cch >= 0 && (size_t)cch < sizeof szFullPath;

    if (pState->cProgress >= CSV_PROGRESS_EVERY) {
        printf("%s\r", CsvField(pRec, 0));
        fflush(stdout);
        pState->cProgress = 0;
    }
    pState->cProgress++;

    if (pRec->cFields < 3 || pRec->fOverrun || !fPathFits) {
        if (!fWrongDataWritten)
            WriteWrongData(pRec);
        return;
    }

    if (ChangedAheadFile(szFullPath, CapsuleParseCrc(CsvField(pRec, 2))))
        return;
    pfFile = CrtFopen(szFullPath, "rb");
    if (pfFile == NULL) {
        WriteFileVerdict(szFullPath, FALSE, FALSE);
        return;
    }
    WriteFileVerdict(szFullPath, TRUE, Crc32Stream(pfFile) != CapsuleParseCrc(CsvField(pRec, 2)));
    fclose(pfFile);
}

/*
 * ReadCsvLine - one read of the CSV, as fgets makes it: at most cbLine - 1
 * characters, stopping after a line feed, then a NUL.  Returns the number of
 * characters read, 0 at the end.  The count is kept rather than taken with
 * strlen, so a NUL byte in a damaged CSV stays a character of its line
 * instead of hiding the rest of the line's record.
 */
static size_t ReadCsvLine(FILE *pf, PSZ pszLine, size_t cbLine)
{
    size_t cch = 0;
    int ch;

    while (cch + 1 < cbLine && (ch = getc(pf)) != EOF) {
        pszLine[cch++] = (CHAR)ch;
        if (ch == '\n')
            break;
    }
    pszLine[cch] = '\0';
    return cch;
}

/* True for the end line, with its line feed or as a last line without one. */
static BOOL IsEndLine(PCSZ pszLine, size_t cchLine)
{
    size_t cchEnd = sizeof CAPSULE_END_LINE - 1;

    return (cchLine == cchEnd && memcmp(pszLine, CAPSULE_END_LINE, cchEnd) == 0) ||
           (cchLine == cchEnd - 1 && memcmp(pszLine, CAPSULE_END_LINE, cchEnd - 1) == 0);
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
 * looks clean.
 * Returns 0 when the CSV was read to its end, 1 when it did not open.
 */
int CheckChangedFiles(PCSZ pszCsvPath)
{
    CSVRECORD rec;
    CHAR szLine[CSV_READ_LIMIT];
    CSVSTATE state;
    BOOL fEnded = FALSE;
    FILE *pfCsv;

    PagePuts(pfChanged, "<P>  CSV: [");
    HtmlWriteEscaped(pfChanged, pszCsvPath);
    PagePuts(pfChanged, "]\n");
    PagePuts(pfChanged, "<PRE>\n");

    pfCsv = CrtFopen(pszCsvPath, "r");
    if (pfCsv == NULL) {
        static const CHAR szNotRead[] =
            "The capsule's file list could not be read: no file was compared.\n";

        PagePuts(pfChanged, szNotRead);
        PagePuts(pfChanged, "</PRE>\n");
        fputs(szNotRead, stdout);
        return 1;
    }

    InitCsvState(&state);
    ChangedAheadBegin();
    while (!feof(pfCsv)) {
        size_t cchLine = ReadCsvLine(pfCsv, szLine, sizeof szLine);

        if (cchLine == 0)
            break;
        if (IsEndLine(szLine, cchLine))
            fEnded = TRUE;
        if (ParseCsvLine(szLine, cchLine, &rec) > 0)
            HandleCsvRecord(&state, &rec);
    }
    ChangedAheadEnd();

    if (!fEnded) {
        static const CHAR szCutShort[] =
            "The capsule's file list has no end line: it is cut short, and the files "
            "after its last record were not compared.\n";

        PagePuts(pfChanged, szCutShort);
        fputs(szCutShort, stdout);
    }
    PagePuts(pfChanged, "</PRE>\n");
    fclose(pfCsv);
    return 0;
}
