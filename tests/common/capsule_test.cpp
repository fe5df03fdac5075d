/*
 * Capsule store formats: names, store and file paths, CSV records and the
 * names a record can hold, the end line, list lines and the reading back
 * of the CRC field.  The line parser has its table in
 * tests/analyser/parser_test.cpp.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "capsule.h"

namespace {

/* Runs pfnWrite on a memory stream and returns what it wrote. */
template <typename F>
std::string Written(F fnWrite, int *piResult = nullptr)
{
    char *pch = nullptr;
    size_t cch = 0;
    FILE *pf = open_memstream(&pch, &cch);
    int iResult = fnWrite(pf);
    fclose(pf);
    std::string s(pch, cch);
    free(pch);
    if (piResult)
        *piResult = iResult;
    return s;
}

DATETIME MakeDateTime(int year, int month, int day, int hours, int minutes, int seconds)
{
    DATETIME dt = {};
    dt.year = (USHORT)year;
    dt.month = (UCHAR)month;
    dt.day = (UCHAR)day;
    dt.hours = (UCHAR)hours;
    dt.minutes = (UCHAR)minutes;
    dt.seconds = (UCHAR)seconds;
    dt.hundredths = 99;
    return dt;
}

TEST(CapsuleName, FifteenCharactersFromTheClock)
{
    static const struct {
        int y, mo, d, h, mi, s;
        const char *pszName;
    } aCases[] = {
        {2026, 3, 5, 14, 7, 9, "20260305-140709"},
        {1999, 12, 31, 23, 59, 59, "19991231-235959"},
        {2000, 1, 1, 0, 0, 0, "20000101-000000"},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszName);
        DATETIME dt = MakeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
        CHAR szName[CAPSULE_NAME_LEN + 1];
        CapsuleFormatName(szName, sizeof(szName), &dt);
        EXPECT_STREQ(szName, c.pszName);
        EXPECT_EQ(strlen(szName), (size_t)CAPSULE_NAME_LEN);
    }
}

TEST(CapsuleName, ShortBufferIsCutNotOverrun)
{
    DATETIME dt = MakeDateTime(2026, 3, 5, 14, 7, 9);
    CHAR ach[16];
    memset(ach, 'Z', sizeof(ach));
    CapsuleFormatName(ach, 8, &dt);
    EXPECT_STREQ(ach, "2026030");
    for (size_t i = 8; i < sizeof(ach); i++)
        EXPECT_EQ(ach[i], 'Z') << "byte " << i;
}

TEST(CapsulePaths, StoreListAndCsv)
{
    CHAR sz[256];
    static const struct {
        const char *pszHome, *pszStore;
    } aAgent[] = {
        {"C:\\HOME", "C:\\HOME\\OS2KARVEX"},
        {"", "\\OS2KARVEX"},                        /* HOME unset: root of the current drive */
        {"C:\\HOME\\", "C:\\HOME\\\\OS2KARVEX"},    /* a trailing backslash is kept: two in a row */
    };
    for (const auto &c : aAgent) {
        SCOPED_TRACE(c.pszHome);
        CapsuleAgentStoreDir(sz, sizeof(sz), c.pszHome);
        EXPECT_STREQ(sz, c.pszStore);
    }

    CapsuleAnalyserStoreDir(sz, sizeof(sz), "c:");
    EXPECT_STREQ(sz, "c:\\HOME\\OS2KARVEX");
    CapsuleListPath(sz, sizeof(sz), "c:\\HOME\\OS2KARVEX");
    EXPECT_STREQ(sz, "c:\\HOME\\OS2KARVEX\\os2karvex.list");
    CapsuleCsvPath(sz, sizeof(sz), "c:\\HOME\\OS2KARVEX", "20260305-140709");
    EXPECT_STREQ(sz, "c:\\HOME\\OS2KARVEX\\20260305-140709\\crcdata.csv");

    /* A HOME too long for the buffer is cut at the buffer's end. */
    std::string sLong(300, 'h');
    CHAR szSmall[64];
    CapsuleAgentStoreDir(szSmall, sizeof(szSmall), sLong.c_str());
    EXPECT_EQ(strlen(szSmall), sizeof(szSmall) - 1);
}

TEST(CapsuleRecord, FieldsAsTheAnalyserReadsThem)
{
    static const struct {
        const char *pszPath;
        LONGLONG llSize;
        ULONG ulCrc;
        const char *pszLine;
    } aCases[] = {
        {"CONFIG.SYS", 9, 0xCBF43926u, "\"CONFIG.SYS\",\"9\",\"-873187034\"\n"},
        {"OS2/DLL/DOSCALL1.DLL", 0, 0, "\"OS2/DLL/DOSCALL1.DLL\",\"0\",\"0\"\n"},
        {"a,b.txt", 1, 0x7FFFFFFFu, "\"a,b.txt\",\"1\",\"2147483647\"\n"},          /* comma stays inside */
        {"big.img", 5368709120LL, 0x80000000u, "\"big.img\",\"5368709120\",\"-2147483648\"\n"},  /* 5 GiB */
        {"x", 4294967295LL, 0xFFFFFFFFu, "\"x\",\"4294967295\",\"-1\"\n"},
        {"max", 9223372036854775807LL, 1, "\"max\",\"9223372036854775807\",\"1\"\n"},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszPath);
        int iResult = 0;
        std::string s = Written(
            [&](FILE *pf) { return CapsuleWriteRecord(pf, c.pszPath, strlen(c.pszPath), c.llSize, c.ulCrc); },
            &iResult);
        EXPECT_EQ(s, c.pszLine);
        EXPECT_EQ(iResult, (int)s.size());
    }
}

/* A walk's path goes out with its record in one write, a longer one before
 * it: both sides of that room's edge, the longest sizes and CRCs beside
 * them, and a path given by its count, which decides where it ends. */
TEST(CapsuleRecord, PathsOnBothSidesOfTheOneWriteRoom)
{
    static const struct {
        size_t cchPath;
        const char *pszTail;
        LONGLONG llSize;
        ULONG ulCrc;
    } aCases[] = {
        {CCHMAXPATH - 4, "\",\"-9223372036854775807\",\"-2147483648\"\n", -9223372036854775807LL, 0x80000000u},
        {CCHMAXPATH - 1, "\",\"9223372036854775807\",\"-2147483648\"\n", 9223372036854775807LL, 0x80000000u},
        {CCHMAXPATH, "\",\"9223372036854775807\",\"-1\"\n", 9223372036854775807LL, 0xFFFFFFFFu},
        {1023, "\",\"0\",\"0\"\n", 0, 0},
    };
    const std::string sLong(1100, 'n');
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.cchPath);
        int iResult = 0;
        std::string s = Written(
            [&](FILE *pf) { return CapsuleWriteRecord(pf, sLong.c_str(), c.cchPath, c.llSize, c.ulCrc); },
            &iResult);
        std::string sWant(1, '"');
        sWant.append(sLong, 0, c.cchPath).append(c.pszTail);
        EXPECT_EQ(s, sWant);
        EXPECT_EQ(iResult, (int)s.size());
    }
}

TEST(CapsuleRecord, NamesARecordCanHold)
{
    static const struct {
        const char *pszPath;
        BOOL fHolds;
        const char *pszWhy;
    } aCases[] = {
        {"OS2/DLL/DOSCALL1.DLL", TRUE, "an OS/2 path"},
        {"a,b and 'c' <d>&.txt", TRUE, "commas, quotes of one kind, markup: the CSV keeps them"},
        {"Stra\xc3\x9f" "e/\xff.txt", TRUE, "bytes beyond ASCII"},
        {"line\rreturn", TRUE, "a carriage return alone stays inside the quotes"},
        {"say \"hi\".txt", FALSE, "a double quote would end the field"},
        {"line\nfeed", FALSE, "a line feed would end the record"},
        {"usr/lib/systemd/system/dev-disk-by\\x2dlabel.device", FALSE,
         "a backslash separates on OS/2: the analyser would look for another file"},
        {"trailing\\", FALSE, "a backslash at the end"},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszWhy);
        EXPECT_EQ(CapsuleCanHoldName(c.pszPath), c.fHolds);
    }
}

TEST(CapsuleEndLine, WithOrWithoutItsLineFeed)
{
    static const struct {
        const char *pchLine;
        size_t cchLine;
        BOOL fEnd;
    } aCases[] = {
        {"[END]\n", 6, TRUE},
        {"[END]", 5, TRUE},              /* a last line cut before its line feed */
        {"[END] \n", 7, FALSE},
        {"[end]\n", 6, FALSE},
        {"[END]\n", 5, TRUE},           /* the count decides, not the terminator */
        {"\"[END]\"\n", 8, FALSE},
        {"", 0, FALSE},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(std::string(c.pchLine, c.cchLine));
        EXPECT_EQ(CapsuleIsEndLine(c.pchLine, c.cchLine), c.fEnd);
    }
    EXPECT_STREQ(CAPSULE_END_LINE, "[END]\n");
}

TEST(CapsuleRecord, NullStream)
{
    /* A stream that did not open: nothing written, a failure returned. */
    EXPECT_LT(CapsuleWriteRecord(nullptr, "a", 1, 1, 2), 0);
}

/* The line as the disk holds it, for one write: a buffer one byte short
 * gives no line at all, never a name cut short that would list another. */
TEST(CapsuleListLine, WholeLineOrNone)
{
    static const struct {
        size_t cbLine;
        int cchWant;
        const char *pszWant;
    } aCases[] = {
        {64, 17, "20260305-140709\r\n"},
        {18, 17, "20260305-140709\r\n"},
        {17, -1, ""},
        {16, -1, ""},
        {1, -1, ""},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE("buffer of " + std::to_string(c.cbLine));
        char szLine[64];
        memset(szLine, 'x', sizeof szLine);
        EXPECT_EQ(CapsuleFormatListLine(szLine, c.cbLine, "20260305-140709"), c.cchWant);
        EXPECT_STREQ(szLine, c.pszWant);
    }
    char ch = 'x';
    EXPECT_EQ(CapsuleFormatListLine(&ch, 0, "20260305-140709"), -1);
    EXPECT_EQ(ch, 'x');
}

TEST(CapsuleParseCrc, ThirtyTwoBitPatternFromAnySpelling)
{
    static const struct {
        const char *pszField;
        ULONG ulCrc;
    } aCases[] = {
        {"-873187034", 0xCBF43926u},     /* as the agent writes it */
        {"3421780262", 0xCBF43926u},     /* the same CRC written unsigned */
        {"0", 0},
        {"-0", 0},
        {"2147483647", 0x7FFFFFFFu},
        {"-2147483648", 0x80000000u},
        {"-1", 0xFFFFFFFFu},
        {"4294967296", 0},               /* wraps at 32 bits */
        {"4294967297", 1},
        {"  \t42", 42},                  /* leading white space */
        {"+42", 42},
        {"12x34", 12},                   /* up to the first non-digit */
        {"", 0},                         /* empty or not a number */
        {"abc", 0},
        {"-", 0},
        {"--5", 0},                      /* one sign only */
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(std::string("\"") + c.pszField + "\"");
        EXPECT_EQ(CapsuleParseCrc(c.pszField), c.ulCrc);
    }
}

TEST(CapsuleParseCrc, RoundTripThroughTheRecord)
{
    static const ULONG aulCrcs[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xCBF43926u, 0xFFFFFFFFu, 0x12345678u};
    for (ULONG ulCrc : aulCrcs) {
        SCOPED_TRACE(ulCrc);
        std::string s = Written([&](FILE *pf) { return CapsuleWriteRecord(pf, "p", 1, 0, ulCrc); });
        /* Field 3 is the text between the last pair of quotes. */
        size_t iEnd = s.rfind('"');
        size_t iStart = s.rfind('"', iEnd - 1) + 1;
        EXPECT_EQ(CapsuleParseCrc(s.substr(iStart, iEnd - iStart).c_str()), ulCrc);
    }
}

}  // namespace
