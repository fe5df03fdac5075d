/*
 * LogMsg: the exact bytes it writes to file handle 2.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <string>

#include "capture.h"
#include "log.h"

namespace {

/* The 18-character start of a line at time t: prefix, " DD Mon HH:MM:SS ". */
std::string StartAt(char chPrefix, time_t t)
{
    char sz[64];
    strftime(sz, sizeof sz, " %d %b %H:%M:%S ", localtime(&t));
    return std::string(1, chPrefix) + sz;
}

/* Checks one line: its start is the prefix and a time between t0 and t1,
 * then the message, then CR LF.  Returns the message. */
std::string MessageOf(const std::string &sLine, char chPrefix, time_t t0, time_t t1)
{
    EXPECT_GE(sLine.size(), 20u);
    if (sLine.size() < 20)
        return "";
    bool fStartOk = false;
    for (time_t t = t0; t <= t1; t++)
        fStartOk = fStartOk || sLine.compare(0, 18, StartAt(chPrefix, t)) == 0;
    EXPECT_TRUE(fStartOk) << "line starts \"" << sLine.substr(0, 18) << "\"";
    EXPECT_EQ(sLine.substr(sLine.size() - 2), "\r\n");
    return sLine.substr(18, sLine.size() - 20);
}

TEST(LogMsg, LevelsZeroAndOneWriteOneLine)
{
    static const struct {
        ULONG ulLevel;
        char chPrefix;
    } aCases[] = {{0, '!'}, {1, '*'}};
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.ulLevel);
        time_t t0 = time(nullptr);
        FdCapture cap(2);
        LogMsg(c.ulLevel, "Cannot copy %s", "C:\\OS2/");
        std::string s = cap.Take();
        time_t t1 = time(nullptr);
        EXPECT_EQ(MessageOf(s, c.chPrefix, t0, t1), "Cannot copy C:\\OS2/");
        /* One line: no other line feed, and no bare one. */
        EXPECT_EQ(s.find('\n'), s.size() - 1);
    }
}

TEST(LogMsg, LevelsAboveOneWriteNothing)
{
    static const ULONG aulLevels[] = {2, 3, 4, 5, 6, 1000, 0xFFFFFFFFu};
    for (ULONG ulLevel : aulLevels) {
        SCOPED_TRACE(ulLevel);
        FdCapture cap(2);
        LogMsg(ulLevel, "Found: %s\tattr: %#x", "OS2", 0x10u);
        /* Dropped before any expansion: an argument that cannot be read is
         * never touched. */
        LogMsg(ulLevel, "Found: %s", (const char *)16);
        EXPECT_EQ(cap.Take(), "");
    }
}

TEST(LogMsg, ExpansionOfTheCallersFormat)
{
    static const struct {
        const char *pszWhat;
        void (*pfnCall)();
        char chPrefix;
        const char *pszMessage;
    } aCases[] = {
        {"empty format", [] { LogMsg(0, "%s", ""); }, '!', ""},
        {"doubled percent", [] { LogMsg(1, "100%% done"); }, '*', "100% done"},
        {"percent in an argument", [] { LogMsg(1, "stat(%s) - no directory", "C:\\50%d%s"); }, '*',
         "stat(C:\\50%d%s) - no directory"},
        {"numbers", [] { LogMsg(0, "rc %u attr %#x", 18u, 0x12u); }, '!', "rc 18 attr 0x12"},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        time_t t0 = time(nullptr);
        FdCapture cap(2);
        c.pfnCall();
        std::string s = cap.Take();
        EXPECT_EQ(MessageOf(s, c.chPrefix, t0, time(nullptr)), c.pszMessage);
    }
}

TEST(LogMsg, EmptyFormatIsTwentyBytes)
{
    FdCapture cap(2);
    LogMsg(0, "%s", "");
    std::string s = cap.Take();
    EXPECT_EQ(s.size(), 20u);
    EXPECT_EQ(s[0], '!');
    EXPECT_EQ(s.substr(18), "\r\n");
}

/* The output buffer holds 1,024 bytes: 1,021 characters of line and CR LF
 * fit; a longer expansion keeps its first 1,021 characters and still ends
 * the line. */
TEST(LogMsg, LongExpansionIsCutAndStillEndsTheLine)
{
    static const struct {
        size_t cchMessage;
        size_t cbLine;
    } aCases[] = {
        {1003, 1023},      /* 18 + 1003 + 2: the longest line that fits */
        {1004, 1023},      /* one more: cut */
        {5000, 1023},
        {100, 120},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.cchMessage);
        std::string sArg;
        for (size_t i = 0; i < c.cchMessage; i++)
            sArg += (char)('a' + i % 26);
        FdCapture cap(2);
        LogMsg(0, "%s", sArg.c_str());
        std::string s = cap.Take();
        ASSERT_EQ(s.size(), c.cbLine);
        EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
        EXPECT_EQ(s.substr(18, s.size() - 20), sArg.substr(0, c.cbLine - 20));
    }
}

TEST(LogMsg, ConsecutiveCallsAreSeparateLines)
{
    FdCapture cap(2);
    LogMsg(1, "one");
    LogMsg(3, "dropped");
    LogMsg(0, "two");
    std::string s = cap.Take();
    ASSERT_EQ(s.size(), 2 * 18 + 3 + 3 + 4u);
    EXPECT_EQ(s.substr(18, 5), "one\r\n");
    EXPECT_EQ(s[23], '!');
    EXPECT_EQ(s.substr(23 + 18), "two\r\n");
}

}  // namespace
