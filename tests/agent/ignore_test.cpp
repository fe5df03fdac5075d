/*
 * The agent's directory filter: which subdirectories a capsule leaves out,
 * and the line it prints for each one it is asked about.
 */
#include <gtest/gtest.h>

#include <string>

#include "snapshot.h"

namespace {

/* Walker paths as they reach the filter: "X:\" then the levels joined by
 * "/", no trailing separator. */
TEST(IsIgnoredDir, LeavesOutWhatTheListNames)
{
    // Several entries come with a near miss that must stay 0: C:\VAR/LOG is left out, while C:\VAR
    // and C:\VAR_LOG are walked.
    struct Case {
        const char *path;
        // Compared for equality with the filter's result, so a match has to return exactly 1, not
        // just any nonzero value.
        int ignored;
        const char *why;
    } cases[] = {
        {"C:\\LOST+FOUND", 1, "the disk checker's directory"},
        {"C:\\TOOLKIT45", 1, "a named directory"},
        {"C:\\IBMCPP40", 1, "a named directory"},
        {"C:\\IBMCPP", 1, "a named directory"},
        {"C:\\TOOLS/IBMCPP30", 1, "ibmcpp is contained anywhere"},
        {"C:\\VAR", 0, "VAR itself is walked"},
        {"C:\\VAR/LOG", 1, "var/log across one boundary"},
        {"C:\\VAR/SPOOL", 0, "its sibling is walked"},
        {"C:\\VAR/TEMP", 1, "var/temp"},
        {"C:\\DATA/MYVAR/LOGS", 1, "containment, not whole names"},
        {"C:\\USR", 0, "USR itself is walked"},
        {"C:\\USR/SHARE", 1, "usr/share"},
        {"C:\\USR/SHARED", 1, "containment, not whole names"},
        {"C:\\APPS/MOZILLA", 0, "the parent of FIREFOX is walked"},
        {"C:\\APPS/MOZILLA/FIREFOX", 1, "mozilla/firefox in any directory"},
        {"C:\\HOME/MOZILLA/FIREFOX", 1, "home/mozilla/firefox"},
        {"C:\\FIREFOX", 0, "firefox alone is not listed"},
        {"C:\\Old.Karvex-Ignore", 1, "the marker word, in any case"},
        {"C:\\A/B/KARVEX-IGNORE-ME/C", 1, "the marker anywhere in the path"},
        {"C:\\VAR_LOG", 0, "the / is part of the entry"},
        {"C:\\OS2", 0, "an ordinary directory"},
        {"C:\\lost+found", 1, "already lower case"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + ": " + c.why);
        // A writable copy, which leaves c.path untouched as the reference for the check after the
        // call.
        CHAR szPath[CCHMAXPATH];
        snprintf(szPath, sizeof(szPath), "%s", c.path);
        // The filter prints on each call; the text is dropped here because the next test checks
        // it. Each capture must end before the next begins, since gtest allows only one on stdout
        // at a time.
        testing::internal::CaptureStdout();
        int iResult = IsIgnoredDir(szPath);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(iResult, c.ignored);
        EXPECT_STREQ(szPath, c.path) << "the filter must not change the walker's buffer";
    }
}

TEST(IsIgnoredDir, PrintsTheLowerCasedRelativePath)
{
    struct Case {
        const char *path;
        // The whole expected output, newline included: "X:\" is cut off, so E:\VAR/LOG gives
        // var/log, and the "/" stays.
        const char *line;
    } cases[] = {
        {"C:\\DATA/Old.Karvex-Ignore", "ignore? {data/old.karvex-ignore}\n"},
        {"E:\\VAR/LOG", "ignore? {var/log}\n"},
        /* Bytes above 127 are not letters of the default locale. */
        {"C:\\\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 ABC", "ignore? {\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 abc}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        CHAR szPath[CCHMAXPATH];
        snprintf(szPath, sizeof(szPath), "%s", c.path);
        testing::internal::CaptureStdout();
        // The result is ignored, as only the printed line matters here.
        IsIgnoredDir(szPath);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

/* The longest path the walker hands over: 258 characters. */
TEST(IsIgnoredDir, FullLengthPath)
{
    std::string path = "C:\\";
    // The size grows by 2 from 3, so the loop ends at 251, and the 7 characters of "var/log" make
    // 258.
    while (path.size() < 250)
        path += "a/";
    path += "var/log";
    // A longer path would be cut by snprintf and lose the ending that has to match.
    ASSERT_LE(path.size(), (size_t)CCHMAXPATH - 1);
    CHAR szPath[CCHMAXPATH];
    snprintf(szPath, sizeof(szPath), "%s", path.c_str());
    testing::internal::CaptureStdout();
    // The only listed name stands at the very end, so a match needs the path's last character.
    EXPECT_EQ(IsIgnoredDir(szPath), 1);
    // The path is already lower case, so its 255 characters after "C:\" must appear unchanged.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ignore? {" + path.substr(3) + "}\n");
}

}  // namespace
