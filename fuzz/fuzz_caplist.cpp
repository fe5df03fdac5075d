/*
 * fuzz_caplist - the analyser's capsule list reader, on any bytes.
 *
 * The input is the list as the program sees it after the text layer (read
 * through fmemopen) and, a second time, as the bytes on disk, read through
 * the kit's own text-mode stream.  Both must give what a plain model of the
 * list rules gives: reads of at most 254 characters that stop after a line
 * feed, a read counting when it held at least 9 characters, the line feed
 * counted, and the last one that counts naming the latest capsule.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "analyser.h"
#include "capsule.h"
#include "crt.h"
#include "fuzz_drive.h"

static std::string g_sListHost;
static const char g_szListPath[] = "c:\\HOME\\OS2KARVEX\\os2karvex.list";

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const FuzzDrives &drives = FuzzSetUpDrives();
    g_sListHost = drives.sRootC + "/HOME/OS2KARVEX/os2karvex.list";
    FuzzSilenceStdout();
    return 0;
}

struct ListModel {
    long cCapsules = 0;
    std::string sLatest;
};

/* The list rules over the text as the program reads it.  A read's length is
 * that of its text as a C string, so a NUL ends what the read yields. */
static ListModel ModelList(const std::string &sText)
{
    ListModel m;
    size_t i = 0;
    while (i < sText.size()) {
        size_t iEnd = i;
        while (iEnd < sText.size() && iEnd - i < 254) {
            if (sText[iEnd++] == '\n')
                break;
        }
        std::string sRead = sText.substr(i, iEnd - i);
        i = iEnd;
        sRead.resize(strlen(sRead.c_str()));
        size_t cch = sRead.size();
        if (cch == 0)
            continue;
        if (sRead.back() == '\n')
            sRead.pop_back();
        if (cch < CAPSULE_LIST_MIN_LINE)
            continue;
        m.sLatest = sRead;
        m.cCapsules++;
    }
    return m;
}

/* OS/2 text mode: CR LF reads as LF, any other CR stays. */
static std::string TextModeRead(const uint8_t *pb, size_t cb)
{
    std::string s;
    for (size_t i = 0; i < cb; i++) {
        if (pb[i] == '\r' && i + 1 < cb && pb[i + 1] == '\n')
            continue;
        s.push_back((char)pb[i]);
    }
    return s;
}

static void Expect(const ListModel &m)
{
    if (cCapsules != m.cCapsules)
        abort();
    if (strnlen(szLatestCapsule, sizeof szLatestCapsule) >= sizeof szLatestCapsule)
        abort();
    if (m.sLatest != szLatestCapsule)
        abort();
}

static void ReadFrom(FILE *pf)
{
    cCapsules = 0;
    szLatestCapsule[0] = '\0';
    ReadCapsuleStream(pf);
    fclose(pf);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string sText = TextModeRead(data, size);
    ListModel model = ModelList(sText);

    /* fmemopen refuses an empty buffer; an empty list is the file case. */
    if (!sText.empty()) {
        FILE *pf = fmemopen(sText.data(), sText.size(), "r");
        if (pf == nullptr)
            abort();
        ReadFrom(pf);
        Expect(model);
    }

    FuzzWriteFile(g_sListHost, data, size);
    FILE *pf = CrtFopen(g_szListPath, "r");
    if (pf == nullptr)
        abort();
    ReadFrom(pf);
    Expect(model);
    return 0;
}
