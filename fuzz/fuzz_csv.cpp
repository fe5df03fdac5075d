/*
 * fuzz_csv - the crcdata.csv reader of the analyser, on any bytes.
 *
 * Two checks per input:
 *  1. ParseCsvLine on the input taken as one line, in a heap block of
 *     exactly its size (so AddressSanitizer sees any read past it), against
 *     a plain model of the quoting rules: the same field count, the same
 *     texts for the fields kept, every kept text inside the record, at most
 *     CSV_MAX_FIELDS of them, and fOverrun exactly when there were more, a
 *     text did not fit or a kept text holds a NUL.
 *  2. The input as the whole crcdata.csv of a capsule on the fixture drive,
 *     through CheckChangedFiles: it reads to the end, and the page is the
 *     CSV line, "<PRE>", lines that each start with one of the three report
 *     prefixes and hold no markup from the CSV, and "</PRE>"; no record
 *     makes more than two lines.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "analyser.h"
#include "crc32.h"
#include "fuzz_drive.h"

static std::string g_sCsvHost;
static const char g_szCsvPath[] = "c:\\HOME\\OS2KARVEX\\F\\crcdata.csv";

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const FuzzDrives &drives = FuzzSetUpDrives();
    g_sCsvHost = drives.sRootC + "/HOME/OS2KARVEX/F/crcdata.csv";
    FuzzSilenceStdout();
    Crc32BuildTables();
    snprintf(szDrive, sizeof szDrive, "c:");
    return 0;
}

/* The quoting rules of a CSV line, written out as plainly as they read. */
static std::vector<std::string> ModelFields(const uint8_t *pb, size_t cb)
{
    std::vector<std::string> aField;
    int state = 0;
    size_t iStart = 0;
    for (size_t i = 0; i < cb; i++) {
        char ch = (char)pb[i];
        if (state == 0 && ch == '"') {
            iStart = i + 1;
            state = 1;
        } else if (state == 1 && ch == '"') {
            aField.emplace_back((const char *)pb + iStart, i - iStart);
            state = 2;
        } else if (state == 2 && ch == ',') {
            state = 0;
        }
    }
    return aField;
}

static void CheckParser(const uint8_t *data, size_t size)
{
    /* An exact copy: libFuzzer's own buffer may have room behind it. */
    char *pchLine = (char *)malloc(size ? size : 1);
    if (size)
        memcpy(pchLine, data, size);
    static CSVRECORD rec;
    memset(&rec, 0xA5, sizeof rec);
    LONG cFields = ParseCsvLine(pchLine, size, &rec);
    std::vector<std::string> aModel = ModelFields(data, size);

    if (cFields != rec.cFields || (size_t)cFields != aModel.size())
        abort();
    bool fExpectOverrun = aModel.size() > CSV_MAX_FIELDS;
    size_t cbUsed = 0;          /* texts are packed one after the other */
    for (size_t i = 0; i < aModel.size() && i < CSV_MAX_FIELDS; i++) {
        const char *psz = rec.apszField[i];
        size_t cbNeed = aModel[i].size() + 1;
        if (cbNeed > sizeof rec.achText - cbUsed) {
            /* Only a line longer than one read can run out of room; the
             * field is then kept empty and the record marked. */
            fExpectOverrun = true;
            if (size < CSV_READ_LIMIT || psz[0] != '\0')
                abort();
            continue;
        }
        if (psz != rec.achText + cbUsed)
            abort();
        if (memcmp(psz, aModel[i].data(), aModel[i].size()) != 0 || psz[aModel[i].size()] != '\0')
            abort();
        /* No name holds a NUL: such a field would name another file. */
        if (memchr(aModel[i].data(), '\0', aModel[i].size()) != nullptr)
            fExpectOverrun = true;
        cbUsed += cbNeed;
    }
    if (rec.fOverrun != (fExpectOverrun ? TRUE : FALSE))
        abort();
    free(pchLine);
}

/* A page line's text after its prefix: no byte of the CSV may become markup. */
static bool EscapedText(const std::string &s)
{
    static const char *const apszEntity[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    for (size_t i = 0; i < s.size(); i++) {
        char ch = s[i];
        if (ch == '<' || ch == '>' || ch == '"' || ch == '\'' || ch == '\0')
            return false;
        if (ch != '&')
            continue;
        bool fEntity = false;
        for (const char *pszEntity : apszEntity)
            if (s.compare(i, strlen(pszEntity), pszEntity) == 0)
                fEntity = true;
        if (!fEntity)
            return false;
    }
    return true;
}

static bool StartsWith(const std::string &s, const char *pszPrefix)
{
    return s.compare(0, strlen(pszPrefix), pszPrefix) == 0;
}

/* The reads the analyser makes of the file: OS/2 text mode turns CR LF into
 * LF, and each read ends after a LF or at CSV_READ_LIMIT - 1 characters. */
static std::vector<std::string> ModelReads(const uint8_t *pb, size_t cb)
{
    std::string sText;
    for (size_t i = 0; i < cb; i++) {
        if (pb[i] == '\r' && i + 1 < cb && pb[i + 1] == '\n')
            continue;
        sText.push_back((char)pb[i]);
    }
    std::vector<std::string> aRead;
    size_t i = 0;
    while (i < sText.size()) {
        size_t iEnd = i;
        while (iEnd < sText.size() && iEnd - i < CSV_READ_LIMIT - 1) {
            if (sText[iEnd++] == '\n')
                break;
        }
        aRead.push_back(sText.substr(i, iEnd - i));
        i = iEnd;
    }
    return aRead;
}

static void CheckPage(const uint8_t *data, size_t size)
{
    FuzzWriteFile(g_sCsvHost, data, size);

    char *pchPage = nullptr;
    size_t cbPage = 0;
    pfChanged = open_memstream(&pchPage, &cbPage);
    if (pfChanged == nullptr)
        abort();
    int iErr = 0;
    int rc = CheckChangedFiles(g_szCsvPath, &iErr);
    fclose(pfChanged);
    pfChanged = nullptr;
    std::string sPage(pchPage, cbPage);
    free(pchPage);

    if (rc != 0)
        abort();
    std::string sHead = std::string("<P>  CSV: [") + g_szCsvPath + "]\n<PRE>\n";
    if (!StartsWith(sPage, sHead.c_str()))
        abort();
    static const char szTail[] = "</PRE>\n";
    if (sPage.size() < sHead.size() + strlen(szTail) ||
        sPage.compare(sPage.size() - strlen(szTail), strlen(szTail), szTail) != 0)
        abort();

    /* Each read is at most one record; a CSV without its end line is said
     * to be cut short, once, after the records. */
    std::vector<std::string> aRead = ModelReads(data, size);
    size_t cReads = aRead.size();
    bool fEnded = false;
    for (const std::string &sRead : aRead)
        if (sRead == "[END]\n" || sRead == "[END]")
            fEnded = true;
    static const char szCutShort[] =
        "The capsule's file list has no end line: it is cut short, and the files "
        "after its last record were not compared.\n";
    if (!fEnded) {
        size_t cchCut = strlen(szCutShort);
        if (sPage.size() < sHead.size() + cchCut + strlen(szTail) ||
            sPage.compare(sPage.size() - strlen(szTail) - cchCut, cchCut, szCutShort) != 0)
            abort();
        sPage.erase(sPage.size() - strlen(szTail) - cchCut, cchCut);
    }

    size_t cLines = 0;
    size_t iLine = sHead.size();
    size_t iEnd = sPage.size() - strlen(szTail);
    while (iLine < iEnd) {
        size_t iLf = sPage.find('\n', iLine);
        if (iLf == std::string::npos || iLf >= iEnd)
            abort();
        std::string sLine = sPage.substr(iLine, iLf - iLine);
        static const char *const apszPrefix[] = {"WRONG DATA: ", "CRC changed: c:\\", "MISSING: c:\\"};
        bool fKnown = false;
        for (const char *pszPrefix : apszPrefix) {
            if (!StartsWith(sLine, pszPrefix))
                continue;
            std::string sText = sLine.substr(strlen(pszPrefix));
            if (pszPrefix[0] == 'W') {
                /* "WRONG DATA: %s = %d": the count is the program's own. */
                size_t iEq = sText.rfind(" = ");
                if (iEq == std::string::npos)
                    abort();
                sText.resize(iEq);
            }
            if (!EscapedText(sText))
                abort();
            fKnown = true;
            break;
        }
        if (!fKnown)
            abort();
        cLines++;
        iLine = iLf + 1;
    }
    if (cLines > 2 * cReads)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CheckParser(data, size);
    CheckPage(data, size);
    return 0;
}
