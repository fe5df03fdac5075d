/*
 * The tree walker on fixture drives: order of the walk, what is entered and
 * visited, the paths it builds, the target check, the two programs'
 * variants, long entries and deep trees.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "capture.h"
#include "drives.h"
#include "kitext.h"
#include "rcopy.h"

namespace {

/* What the walk handed to the per-file action, "source -> target". */
std::vector<std::string> g_visits;
/* Statuses the action returns, by source path. */
std::map<std::string, USHORT> g_statusFor;
/* Paths the directory filter saw, and those it leaves out. */
std::vector<std::string> g_filtered;
std::vector<std::string> g_excluded;
/* The stack address of each action call, in visiting order. */
std::vector<const char *> g_frames;

USHORT RecordFile(PSZ pszSource, PSZ pszTarget)
{
    char chHere;
    g_frames.push_back(&chHere);
    g_visits.push_back(std::string(pszSource) + " -> " + pszTarget);
    auto it = g_statusFor.find(pszSource);
    return it == g_statusFor.end() ? 0 : it->second;
}

int FilterDir(PSZ pszSource)
{
    g_filtered.push_back(pszSource);
    for (const std::string &s : g_excluded)
        if (s == pszSource)
            return 1;
    return 0;
}

const RCOPYVARIANT varAnalyser = {RecordFile, nullptr, FALSE, FALSE, nullptr};
const RCOPYVARIANT varAgent = {RecordFile, FilterDir, TRUE, TRUE, nullptr};

struct WalkResult {
    int iStatus;
    std::vector<std::string> visits;
    std::string out;    /* standard output */
    std::string err;    /* the log, times masked */
};

class RCopyTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        g_visits.clear();
        g_statusFor.clear();
        g_filtered.clear();
        g_excluded.clear();
        g_frames.clear();
        RCopySetVariant(&varAnalyser);
    }
    void TearDown() override
    {
        RCopySetVariant(nullptr);
        DriveTest::TearDown();
    }

    /* Walks from the two roots in CCHMAXPATH buffers followed by guard
     * bytes, and checks that both buffers read as before and that nothing
     * was written past them. */
    static WalkResult Walk(const std::string &sSource, const std::string &sTarget)
    {
        struct {
            CHAR sz[CCHMAXPATH];
            UCHAR abGuard[32];
        } source, target;
        memset(&source, 0xAA, sizeof source);
        memset(&target, 0xAA, sizeof target);
        snprintf(source.sz, sizeof source.sz, "%s", sSource.c_str());
        snprintf(target.sz, sizeof target.sz, "%s", sTarget.c_str());

        WalkResult r;
        FdCapture out(1), err(2);
        r.iStatus = RCopy(source.sz, target.sz);
        r.out = out.Take();
        r.err = karvex_test::MaskTimes(err.Take());
        r.visits = g_visits;

        EXPECT_EQ(std::string(source.sz), sSource);
        EXPECT_EQ(std::string(target.sz), sTarget);
        for (UCHAR b : source.abGuard)
            EXPECT_EQ(b, 0xAA) << "written past the source buffer";
        for (UCHAR b : target.abGuard)
            EXPECT_EQ(b, 0xAA) << "written past the target buffer";
        return r;
    }

    static std::string LogLine(char chPrefix, const std::string &sMessage)
    {
        return std::string(1, chPrefix) + " DD Mon HH:MM:SS " + sMessage + "\r\n";
    }
};

using Visits = std::vector<std::string>;

/* Every directory's subdirectory trees come first, in the search's order
 * (names without regard to case), then its own files; the root's files
 * come last. */
TEST_F(RCopyTest, SubdirectoryTreesFirstOwnFilesLast)
{
    treeT.Write("Zeta/z1.txt", "z");
    treeT.Write("alpha/deep/d.txt", "d");
    treeT.Write("alpha/A2.txt", "a");
    treeT.Write("alpha/a1.txt", "a");
    treeT.Write("beta.txt", "b");
    treeT.Write("_under.txt", "u");
    treeT.Write("Alpha.txt", "A");

    WalkResult r = Walk("T:\\", "U:\\");
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_EQ(r.visits, (Visits{
                            "T:\\alpha/deep/d.txt -> U:\\alpha/deep/d.txt",
                            "T:\\alpha/a1.txt -> U:\\alpha/a1.txt",
                            "T:\\alpha/A2.txt -> U:\\alpha/A2.txt",
                            "T:\\Zeta/z1.txt -> U:\\Zeta/z1.txt",
                            "T:\\_under.txt -> U:\\_under.txt",
                            "T:\\Alpha.txt -> U:\\Alpha.txt",
                            "T:\\beta.txt -> U:\\beta.txt",
                        }));
    /* The analyser's walk prints nothing and logs nothing here. */
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

/* The walk's searches list its files by name, as the per-file action sees
 * from the thread's way of listing; after the walk the thread lists as it
 * did before, so that the caller's own searches are whole again. */
BOOL g_fByNameInWalk;
USHORT NoteWayOfListing(PSZ, PSZ)
{
    g_fByNameInWalk = KitFindFilesByName(TRUE);
    KitFindFilesByName(g_fByNameInWalk);
    return 0;
}

TEST_F(RCopyTest, FilesListedByNameForTheWalkAlone)
{
    static const RCOPYVARIANT varProbe = {NoteWayOfListing, nullptr, FALSE, FALSE, nullptr};
    treeT.Write("sub/a.txt", "a");
    RCopySetVariant(&varProbe);
    for (BOOL fBefore : {FALSE, TRUE}) {
        SCOPED_TRACE(fBefore ? "on before the walk" : "off before the walk");
        KitFindFilesByName(fBefore);
        g_fByNameInWalk = FALSE;
        Walk("T:\\", "U:\\");
        EXPECT_TRUE(g_fByNameInWalk);
        EXPECT_EQ(KitFindFilesByName(FALSE), fBefore);
    }
}

TEST_F(RCopyTest, EmptyDirectory)
{
    treeT.Mkdir("empty");
    WalkResult r = Walk("T:\\empty\\", "U:\\");
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_TRUE(r.visits.empty());
}

/* Below the root every level is joined with "/", whatever the root ends in. */
TEST_F(RCopyTest, LevelsJoinedWithSlashBelowTheRoot)
{
    treeT.Write("top/a/b/c.txt", "c");
    static const struct {
        const char *pszSource, *pszTarget, *pszVisit;
    } aCases[] = {
        {"T:\\", "U:\\", "T:\\top/a/b/c.txt -> U:\\top/a/b/c.txt"},
        {"T:\\top\\", "U:\\", "T:\\top\\a/b/c.txt -> U:\\a/b/c.txt"},
        {"T:/top/", "U:/x/", "T:/top/a/b/c.txt -> U:/x/a/b/c.txt"},
        {"t:\\TOP/a\\", "U:\\t\\", "t:\\TOP/a\\b/c.txt -> U:\\t\\b/c.txt"},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszSource);
        g_visits.clear();
        WalkResult r = Walk(c.pszSource, c.pszTarget);
        EXPECT_EQ(r.visits, Visits{c.pszVisit});
    }
}

/* Hidden directories are not entered, and each is named in a left-out
 * line, in every walk (this is the analyser's, without a trace); hidden and
 * read-only files in the directories that are entered are visited. */
TEST_F(RCopyTest, HiddenDirectoriesSkippedHiddenFilesVisited)
{
    treeT.Write(".hid/inside.txt", "x");
    treeT.Write("plain/.git/config", "x");
    treeT.Write("plain/.hfile", "x");
    treeT.Write("plain/ro.txt", "x");
    treeT.Write(".top", "x");
    chmod(treeT.Path("plain/ro.txt").c_str(), 0444);

    WalkResult r = Walk("T:\\", "U:\\");
    EXPECT_EQ(r.visits, (Visits{
                            "T:\\plain/.hfile -> U:\\plain/.hfile",
                            "T:\\plain/ro.txt -> U:\\plain/ro.txt",
                            "T:\\.top -> U:\\.top",
                        }));
    EXPECT_EQ(r.err, LogLine('*', "Left out (a hidden folder): T:\\.hid") +
                     LogLine('*', "Left out (a hidden folder): T:\\plain/.git"));
    EXPECT_EQ(r.out, "");
}

TEST_F(RCopyTest, SystemDirectoriesSkippedSystemFilesVisited)
{
    treeT.Write("sysdir/inside.txt", "x");
    treeT.Write("plain/sysfile", "x");
    if (!SetDosAttrib(treeT.Path("sysdir"), "0x4") || !SetDosAttrib(treeT.Path("plain/sysfile"), "0x4"))
        GTEST_SKIP() << "no extended attributes on " << treeT.Root();

    WalkResult r = Walk("T:\\", "U:\\");
    EXPECT_EQ(r.visits, Visits{"T:\\plain/sysfile -> U:\\plain/sysfile"});
    EXPECT_EQ(r.err, LogLine('*', "Left out (a system folder): T:\\sysdir"));
}

/* A file where a subdirectory's target should be: the check's log line and
 * status -1, but the subtree is walked like its siblings (the target tree
 * is never written), and no line says it was left out. */
TEST_F(RCopyTest, FailingTargetCheckStillWalksTheSubtree)
{
    treeT.Write("a/fa.txt", "a");
    treeT.Write("b/fb.txt", "b");
    treeT.Write("c/fc.txt", "c");
    treeT.Write("r.txt", "r");
    treeU.Write("b", "not a directory");

    WalkResult r = Walk("T:\\", "U:\\");
    EXPECT_EQ(r.iStatus, -1);
    EXPECT_EQ(r.visits, (Visits{
                            "T:\\a/fa.txt -> U:\\a/fa.txt",
                            "T:\\b/fb.txt -> U:\\b/fb.txt",
                            "T:\\c/fc.txt -> U:\\c/fc.txt",
                            "T:\\r.txt -> U:\\r.txt",
                        }));
    EXPECT_EQ(r.err, LogLine('*', "stat(U:\\b) - no directory"));
}

/* The status is that of the call's own level: a failed check two levels
 * down is logged but does not reach the top. */
TEST_F(RCopyTest, NestedFailureNotPassedUp)
{
    treeT.Write("a/deep/f.txt", "f");
    treeT.Write("a/g.txt", "g");
    treeU.Write("a/deep", "not a directory");

    WalkResult r = Walk("T:\\", "U:\\");
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_EQ(r.visits, (Visits{"T:\\a/deep/f.txt -> U:\\a/deep/f.txt", "T:\\a/g.txt -> U:\\a/g.txt"}));
    EXPECT_EQ(r.err, LogLine('*', "stat(U:\\a/deep) - no directory"));
}

TEST_F(RCopyTest, ActionStatusOfThisLevelOnly)
{
    treeT.Write("sub/s.txt", "s");
    treeT.Write("r1.txt", "r");
    treeT.Write("r2.txt", "r");
    static const struct {
        const char *pszWhat;
        std::map<std::string, USHORT> statuses;
        int iStatus;
    } aCases[] = {
        {"all succeed", {}, 0},
        {"a root file fails", {{"T:\\r1.txt", 7}}, 7},
        {"the last nonzero wins", {{"T:\\r1.txt", 7}, {"T:\\r2.txt", 9}}, 9},
        {"a later success keeps it", {{"T:\\r1.txt", 7}, {"T:\\r2.txt", 0}}, 7},
        {"a nested file fails", {{"T:\\sub/s.txt", 5}}, 0},
        {"16-bit status", {{"T:\\r2.txt", 0xFFFF}}, 0xFFFF},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        g_visits.clear();
        g_statusFor = c.statuses;
        WalkResult r = Walk("T:\\", "U:\\");
        EXPECT_EQ(r.iStatus, c.iStatus);
        EXPECT_EQ(r.visits.size(), 3u);     /* the walk goes on after a failure */
    }
}

/* The agent's walk: a trace line for every entry of every directory
 * search ("." and ".." included), the filter on the path without its "/",
 * and the missing-target line for targets not in the current directory. */
TEST_F(RCopyTest, AgentVariantTracesFiltersAndReportsMissingTargets)
{
    treeT.Write("keep/inner/f.txt", "f");
    treeT.Write("keep/k.txt", "k");
    treeT.Write("skip/s.txt", "s");
    treeT.Write("keep/.cfg/c.txt", "c");     /* hidden: no trace, no filter, named */
    treeT.Write("r.txt", "r");
    karvex_test::TempTree cwd;
    char szOldCwd[PATH_MAX];
    ASSERT_NE(getcwd(szOldCwd, sizeof szOldCwd), nullptr);
    ASSERT_EQ(chdir(cwd.Root().c_str()), 0);

    RCopySetVariant(&varAgent);
    g_excluded = {"T:\\skip"};
    WalkResult r = Walk("T:\\", "");
    ASSERT_EQ(chdir(szOldCwd), 0);

    EXPECT_EQ(g_filtered, (Visits{"T:\\keep", "T:\\skip", "T:\\keep/inner"}));
    EXPECT_EQ(r.visits, (Visits{
                            "T:\\keep/inner/f.txt -> keep/inner/f.txt",
                            "T:\\keep/k.txt -> keep/k.txt",
                            "T:\\r.txt -> r.txt",
                        }));
    EXPECT_EQ(r.out,
              "Found directory: keep\n"
              "Found directory: skip\n"
              "X: Создаем каталог: keep\n"
              "Found directory: .\n"
              "Found directory: ..\n"
              "Found directory: inner\n"
              "X: Создаем каталог: keep/inner\n"
              "Found directory: .\n"
              "Found directory: ..\n");
    EXPECT_EQ(r.err, LogLine('*', "Left out (a hidden folder): T:\\keep/.cfg"));
    /* Nothing is created. */
    EXPECT_FALSE(cwd.Exists("keep"));
}

/* An empty target path is relative: the target check looks in the current
 * directory, where a file of a subdirectory's name makes it fail; the
 * subtree is walked all the same. */
TEST_F(RCopyTest, EmptyTargetCheckedAgainstCurrentDirectory)
{
    treeT.Write("a/fa.txt", "a");
    treeT.Write("b/fb.txt", "b");
    karvex_test::TempTree cwd;
    cwd.Write("b", "file");
    char szOldCwd[PATH_MAX];
    ASSERT_NE(getcwd(szOldCwd, sizeof szOldCwd), nullptr);
    ASSERT_EQ(chdir(cwd.Root().c_str()), 0);
    WalkResult r = Walk("T:\\", "");
    ASSERT_EQ(chdir(szOldCwd), 0);

    EXPECT_EQ(r.iStatus, -1);
    EXPECT_EQ(r.visits, (Visits{"T:\\a/fa.txt -> a/fa.txt", "T:\\b/fb.txt -> b/fb.txt"}));
    EXPECT_EQ(r.err, LogLine('*', "stat(b) - no directory"));
}

TEST_F(RCopyTest, CheckTargetDir)
{
    treeU.Mkdir("d");
    treeU.Write("f", "file");
    RCopySetVariant(&varAgent);
    static const struct {
        const char *pszPath;
        int iResult;
        const char *pszOut;     /* the agent's console line */
        const char *pszLog;
    } aCases[] = {
        {"U:\\d/", 0, "", ""},
        {"U:\\d", 0, "", ""},
        {"U:\\f/", -1, "", "* DD Mon HH:MM:SS stat(U:\\f) - no directory\r\n"},
        {"U:\\f", -1, "", "* DD Mon HH:MM:SS stat(U:\\f) - no directory\r\n"},
        {"U:\\missing/", 0, "X: Создаем каталог: U:\\missing\n", ""},
        {"U:/", 0, "", ""},                 /* the "/" after a colon stays: the root */
        {"Q:\\gone/", 0, "X: Создаем каталог: Q:\\gone\n", ""},
    };
    unsetenv("OS2_DRIVE_Q");
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszPath);
        FdCapture out(1), err(2);
        EXPECT_EQ(CheckTargetDir(c.pszPath), c.iResult);
        EXPECT_EQ(out.Take(), c.pszOut);
        EXPECT_EQ(karvex_test::MaskTimes(err.Take()), c.pszLog);
    }
    /* The analyser accepts a missing target silently. */
    RCopySetVariant(&varAnalyser);
    FdCapture out(1);
    EXPECT_EQ(CheckTargetDir("U:\\missing/"), 0);
    EXPECT_EQ(out.Take(), "");
}

/* An entry whose path would not fit the 260-byte buffers (a subdirectory
 * with "/" and the "*" pattern, a file with its name) is skipped with a
 * level-0 line naming it; the rest of the directory is walked. */
TEST_F(RCopyTest, EntriesTooLongForTheBufferSkipped)
{
    const std::string d(200, 'd');
    const std::string sRoot = "T:\\" + d + "/";           /* 204 characters */
    const std::string g(53, 'g'), h(54, 'h'), e(55, 'e'), f(56, 'f');
    treeT.Write(d + "/" + g + "/x", "x");                 // "T:\d/g/*" is 259 characters: fits
    treeT.Write(d + "/" + h + "/y", "y");                 // "T:\d/h/*" would be 260
    treeT.Write(d + "/" + e, "e");                        /* 259: fits */
    treeT.Write(d + "/" + f, "f");                        /* 260 */

    WalkResult r = Walk(sRoot, "U:\\" + d + "/");
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_EQ(r.visits, (Visits{
                            sRoot + g + "/x -> U:\\" + d + "/" + g + "/x",
                            sRoot + e + " -> U:\\" + d + "/" + e,
                        }));
    EXPECT_EQ(r.err, LogLine('*', "Left out (path too long): " + sRoot + h) +
                         LogLine('*', "Left out (path too long): " + sRoot + f));

    /* A root with no room left for the search pattern is not searched. */
    g_visits.clear();
    const std::string sFull = "T:\\" + std::string(255, 'z') + "/";     /* 259 characters */
    r = Walk(sFull, "U:\\");
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_TRUE(r.visits.empty());
    EXPECT_EQ(r.err, LogLine('*', "Left out (path too long): " + sFull));
}

/* The deepest tree 260-byte paths allow: 127 one-letter levels below the
 * root, a file at the bottom; one more level would not fit the pattern. */
/* The directory filter comes before the length check: a folder too long to
 * walk that the filter drops says nothing more, one it keeps is skipped
 * with the too-long line, and one whose name itself does not fit the
 * buffer cannot be shown to the filter at all. */
TEST_F(RCopyTest, FilterBeforeTheLengthCheck)
{
    const std::string d(200, 'd');
    const std::string sRoot = "T:\\" + d + "/";           /* 204 characters */
    const std::string h(54, 'h'), k(54, 'k'), w(56, 'w');
    treeT.Write(d + "/" + h + "/y", "y");                 // "T:\d/h/*" would be 260
    treeT.Write(d + "/" + k + "/y", "y");
    treeT.Write(d + "/" + w + "/y", "y");                 /* "T:\d/w" alone is 260 */
    RCopySetVariant(&varAgent);
    g_excluded = {sRoot + h};

    WalkResult r = Walk(sRoot, "U:\\" + d + "/");
    EXPECT_TRUE(r.visits.empty());
    EXPECT_EQ(g_filtered, (Visits{sRoot + h, sRoot + k}));
    EXPECT_EQ(r.err, LogLine('*', "Left out (path too long): " + sRoot + k) +
                         LogLine('*', "Left out (path too long): " + sRoot + w));
}

TEST_F(RCopyTest, TreeOf128Levels)
{
    std::string sRel;
    for (int i = 0; i < 127; i++)
        sRel += "a/";
    treeT.Write(sRel + "f", "f");
    treeT.Mkdir(sRel + "a");                              // level 128: no room for "a/*"
    treeT.Write("r", "r");

    WalkResult r = Walk("T:\\", "U:\\");
    ASSERT_EQ(r.visits.size(), 2u);
    EXPECT_EQ(r.visits[0], "T:\\" + sRel + "f -> U:\\" + sRel + "f");
    EXPECT_EQ(r.visits[0].size(), 3 + 254 + 1 + 4 + 3 + 254 + 1u);
    EXPECT_EQ(r.visits[1], "T:\\r -> U:\\r");
    EXPECT_EQ(r.err, LogLine('*', "Left out (path too long): T:\\" + sRel + "a"));

    /* The agent walks on its job thread (SNAPSHOT_STACK_SIZE, 64 KiB): the
     * walker's own frames for the 127 levels between the root's files and
     * the deepest file must leave room there for the action, the file sums
     * and the system calls. */
    ASSERT_EQ(g_frames.size(), 2u);
    ptrdiff_t cbUsed = g_frames[1] - g_frames[0];
    RecordProperty("walk_stack_bytes_127_levels", (int)cbUsed);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    /* (The sanitizer's frames carry red zones; they are not the program's.) */
    EXPECT_LT(cbUsed, 24 * 1024) << "stack used by 127 levels";
#endif
}

}  // namespace
