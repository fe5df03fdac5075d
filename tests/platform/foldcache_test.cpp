/*
 * The case-insensitive lookup's kept folders: many names missing from one
 * folder cost one read of it, and a folder that changed after its read is
 * never answered from the names it had.  A folder changed just before its
 * read is not kept, so the fixture judges every read as if made a minute
 * later (the rule's test hook), and the folders built just now count as
 * still; the test of that rule itself puts the clock back.
 */
#include <ctype.h>
#include <fcntl.h>
#include <unistd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crt.h"
#include "doscalls.h"
#include "host.h"
#include "walk/walk.h"
#include "host_fixture.h"

using karvex_test::HostFixture;

namespace {

/* The file system's clock ticks every few milliseconds, and the moved
 * window no longer keeps a folder changed in the tick of its read: a change
 * made in a later tick than the tree's building always moves its stamp. */
void NextTick()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class FoldCacheTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Mkdir("d");
        MapDrive('D', "d");
        HostViewShiftClock(60);
    }

    void TearDown() override
    {
        HostViewShiftClock(0);
        HostFoldCacheForce(true);
        HostFixture::TearDown();
    }

    /* The host path an OS/2 path resolves to, "" when it names nothing. */
    static std::string Found(const std::string &os2)
    {
        HostPath path;
        if (HostResolvePath(os2.c_str(), &path) != NO_ERROR || !path.fStat)
            return "";
        return path.sHost;
    }
};

TEST_F(FoldCacheTest, ManyMissingNamesCostOneRead)
{
    for (int i = 0; i < 300; i++)
        m_tree.Write("d/big/File" + std::to_string(i) + ".txt", "x");

    unsigned long cBefore = HostFoldReads();
    for (int i = 0; i < 500; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Found("D:\\big\\Missing" + std::to_string(i) + ".txt"), "");
    }
    EXPECT_EQ(Found("D:\\BIG\\FILE7.TXT"), P("d/big/File7.txt"));
    EXPECT_EQ(Found("D:\\big\\file299.TXT"), P("d/big/File299.txt"));
    /* One read of big for every name below it, one of d for "BIG". */
    EXPECT_EQ(HostFoldReads() - cBefore, 2u);
}

/* Threads that miss names in one folder at the same moment read it once:
 * each waits for the read already under way rather than making its own
 * (and holding its own copy of the folder's names). */
TEST_F(FoldCacheTest, ThreadsMissingNamesAtOnceShareOneRead)
{
    for (int i = 0; i < 20000; i++)
        m_tree.Write("d/big/File" + std::to_string(i) + ".txt", "");

    unsigned long cBefore = HostFoldReads();
    const int cThreads = 8;
    std::vector<std::thread> ath;
    std::vector<std::string> asFound(cThreads);
    for (int t = 0; t < cThreads; t++)
        ath.emplace_back([t, &asFound] {
            for (int i = 0; i < 50; i++)
                if (!Found("D:\\big\\Missing" + std::to_string(t * 100 + i)).empty())
                    asFound[t] = "found a missing name";
            asFound[t] += Found("D:\\big\\FILE" + std::to_string(t) + ".TXT");
        });
    for (std::thread &th : ath)
        th.join();
    for (int t = 0; t < cThreads; t++)
        EXPECT_EQ(asFound[t], P("d/big/File" + std::to_string(t) + ".txt"));
    EXPECT_EQ(HostFoldReads() - cBefore, 1u);
}

/* A folder whose entries changed just before its read is read again at the
 * next lookup: a change in the same tick of the clock could go unseen. */
TEST_F(FoldCacheTest, FolderChangedJustNowIsNotKept)
{
    HostViewShiftClock(0);
    m_tree.Write("d/fresh/a.txt", "x");
    unsigned long cBefore = HostFoldReads();
    EXPECT_EQ(Found("D:\\fresh\\MISSING"), "");
    EXPECT_EQ(Found("D:\\fresh\\MISSING"), "");
    EXPECT_EQ(HostFoldReads() - cBefore, 2u);
}

/* After a miss has been answered from a kept folder, each change shows at
 * the next lookup. */
TEST_F(FoldCacheTest, ChangedFolderIsNeverAnsweredFromStaleNames)
{
    struct Case {
        const char *why;
        const char *pszAsked;               /* below D:\f */
        std::function<void(const std::string &d)> change;   /* d: the drive's folder */
        const char *pszExpected;            /* below the tree, "" for nothing */
    };
    const Case cases[] = {
        {"a name created in another case", "f\\NEW.TXT",
         [](const std::string &d) { karvex_test::WriteFile(d + "/f/New.txt", "x"); }, "d/f/New.txt"},
        {"a name renamed into the one asked for", "f\\B.TXT",
         [](const std::string &d) {
             ASSERT_EQ(rename((d + "/f/a.txt").c_str(), (d + "/f/b.txt").c_str()), 0);
         },
         "d/f/b.txt"},
        {"the name found earlier removed", "f\\A.TXT",
         [](const std::string &d) { ASSERT_EQ(unlink((d + "/f/a.txt").c_str()), 0); }, ""},
        {"the folder renamed away, another in its place", "F\\NEW.TXT",
         [](const std::string &d) {
             ASSERT_EQ(rename((d + "/f").c_str(), (d + "/old").c_str()), 0);
             ASSERT_EQ(mkdir((d + "/f").c_str(), 0777), 0);
             karvex_test::WriteFile(d + "/f/new.txt", "x");
         },
         "d/f/new.txt"},
        {"the folder renamed away, nothing in its place", "f\\A.TXT",
         [](const std::string &d) {
             ASSERT_EQ(rename((d + "/f").c_str(), (d + "/old").c_str()), 0);
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_tree.Write("d/f/a.txt", "x");
        NextTick();
        std::string sAsked = std::string("D:\\") + c.pszAsked;
        Found(sAsked);                      /* reads and keeps the folders */
        Found("D:\\F\\A.TXT");
        c.change(P("d"));
        std::string sExpected = *c.pszExpected ? P(c.pszExpected) : "";
        EXPECT_EQ(Found(sAsked), sExpected);
        ASSERT_EQ(system(("rm -rf '" + P("d") + "'/*").c_str()), 0);
    }
}

/* A folder whose names are too many to keep as they are keeps an index of
 * its folded names: a missing name costs no read at all, whatever the
 * folder's size, and every answer is the one a read of the folder gives
 * (the cache forced off), also after the folder changed. */
TEST_F(FoldCacheTest, FolderPastTheNamesBoundAnswersMissingNamesWithoutAReadEach)
{
    /* Names near the longest a file system takes, enough of them to pass
     * the bound on names kept as they are (8 MiB). */
    const int cNames = 34000;
    const std::string sStem(244, 'n');
    auto name = [&](int i) { return sStem + std::to_string(100000 + i); };
    m_tree.Mkdir("d/huge");
    for (int i = 0; i < cNames; i++) {
        int fd = open(P("d/huge/" + name(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    NextTick();
    std::string sUpper = sStem + "100007";
    for (char &ch : sUpper)
        ch = (char)toupper((unsigned char)ch);

    struct Row {
        const char *why;
        std::function<void(const std::string &d)> change;   /* d: the drive's folder */
        std::string asked;              /* below D:\huge */
        std::string expected;           /* below the tree, "" for nothing */
        unsigned long cMaxReads;        /* of the folder, for this and 100 more missing names */
    };
    auto nothing = [](const std::string &) {};
    const Row rows[] = {
        {"the first lookup reads it", nothing, "missing-first", "", 1},
        {"a missing name", nothing, "missing-two", "", 0},
        {"there in another case", nothing, sUpper, "d/huge/" + name(7), 1},
        {"a name added in another case", [](const std::string &d) { karvex_test::WriteFile(d + "/huge/Added", "x"); },
         "ADDED", "d/huge/Added", 2},
        {"the name found removed", [&](const std::string &d) { ASSERT_EQ(unlink((d + "/huge/" + name(7)).c_str()), 0); },
         sUpper, "", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        row.change(P("d"));
        std::string sAsked = "D:\\huge\\" + row.asked;
        HostFoldCacheForce(false);
        std::string sRead = Found(sAsked);
        HostFoldCacheForce(true);
        EXPECT_EQ(sRead, row.expected.empty() ? "" : P(row.expected));
        unsigned long cBefore = HostFoldReads();
        EXPECT_EQ(Found(sAsked), sRead);
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(Found("D:\\huge\\absent" + std::to_string(i)), "");
        EXPECT_LE(HostFoldReads() - cBefore, row.cMaxReads);
    }
}

/* A file system that takes its times from a clock other than this
 * machine's (a network share's server; here sysfs, which is not known to
 * stamp from ours) gets no kept names however still its folders look:
 * every lookup reads, since a clock behind ours would make a folder changed
 * just now look still. */
TEST_F(FoldCacheTest, FolderOnAFileSystemWithAnotherClockIsNeverKept)
{
    struct statfs stfs;
    if (statfs("/sys/kernel", &stfs) != 0 || stfs.f_type != 0x62656572)
        GTEST_SKIP() << "no sysfs at /sys";
    setenv("OS2_DRIVE_S", "/sys", 1);
    unsigned long cBefore = HostFoldReads();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Found("S:\\kernel\\Missing" + std::to_string(i)), "");
    EXPECT_EQ(HostFoldReads() - cBefore, 5u);
}

/* A walk checks a relative name for every folder it enters, nearly always
 * one the working directory does not hold: while that directory's names
 * are kept, such a name is answered from them with no read, and each
 * change to the directory shows at the next check. */
TEST_F(FoldCacheTest, RelativeNamesAnsweredFromTheWorkingDirectorysKeptNames)
{
    struct Case {
        const char *why;
        std::function<void(const std::string &w)> change;   /* w: the working directory */
        const char *pszAsked;
        bool fThere;
    };
    const Case cases[] = {
        {"a file created in another case",
         [](const std::string &w) { karvex_test::WriteFile(w + "/Found.txt", "x"); }, "FOUND.TXT", true},
        {"a folder made", [](const std::string &w) { ASSERT_EQ(mkdir((w + "/Sub").c_str(), 0777), 0); },
         "sub", true},
        {"the file removed", [](const std::string &w) { ASSERT_EQ(unlink((w + "/Found.txt").c_str()), 0); },
         "found.txt", false},
    };
    m_tree.Mkdir("w");
    char szWas[4096];
    ASSERT_NE(getcwd(szWas, sizeof szWas), nullptr);
    ASSERT_EQ(chdir(P("w").c_str()), 0);
    NextTick();
    CRTSTAT st;
    EXPECT_EQ(CrtStat("Missing", &st), -1);     /* reads and keeps the directory */
    unsigned long cBefore = HostFoldReads();
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(CrtStat(("Missing" + std::to_string(i) + "/deeper").c_str(), &st), -1);
    EXPECT_EQ(HostFoldReads() - cBefore, 0u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        NextTick();
        c.change(P("w"));
        EXPECT_EQ(CrtStat(c.pszAsked, &st), c.fThere ? 0 : -1);
        EXPECT_EQ(CrtStat(c.pszAsked, &st), c.fThere ? 0 : -1) << "asked again";
    }
    ASSERT_EQ(chdir(szWas), 0);
}

/* Only the last few folders are kept: the least recently used gives way. */
TEST_F(FoldCacheTest, LeastRecentlyUsedFolderGivesWay)
{
    const int cFolders = 12;
    for (int i = 0; i < cFolders; i++) {
        m_tree.Write("d/f" + std::to_string(i) + "/x.txt", "x");
    }
    for (int i = 0; i < cFolders; i++)
        Found("D:\\f" + std::to_string(i) + "\\MISSING");
    unsigned long cBefore = HostFoldReads();
    Found("D:\\f" + std::to_string(cFolders - 1) + "\\MISSING");
    EXPECT_EQ(HostFoldReads() - cBefore, 0u);
    Found("D:\\f0\\MISSING");
    EXPECT_EQ(HostFoldReads() - cBefore, 1u);
}

/* The read-ahead's workers look names up at once: every answer stays
 * right while one folder is kept and another changes under them. */
TEST_F(FoldCacheTest, LookupsFromSeveralThreads)
{
    for (int i = 0; i < 50; i++)
        m_tree.Write("d/still/Name" + std::to_string(i), "x");
    m_tree.Mkdir("d/busy");

    std::vector<std::thread> aThread;
    std::vector<int> aWrong(4, 0);
    for (int t = 0; t < 4; t++) {
        aThread.emplace_back([&, t] {
            for (int i = 0; i < 200; i++) {
                int n = (i * 7 + t) % 50;
                if (Found("D:\\still\\NAME" + std::to_string(n)) !=
                    P("d/still/Name" + std::to_string(n)))
                    aWrong[t]++;
                if (Found("D:\\still\\gone" + std::to_string(i)) != "")
                    aWrong[t]++;
                Found("D:\\busy\\X" + std::to_string(i));
            }
        });
    }
    for (int i = 0; i < 100; i++)
        m_tree.Write("d/busy/x" + std::to_string(i), "x");
    for (std::thread &th : aThread)
        th.join();
    EXPECT_EQ(aWrong, std::vector<int>(4, 0));
    /* A view of busy read in the tick of its last write may have missed
     * it; one more write in a later tick moves the stamp past them all. */
    NextTick();
    m_tree.Write("d/busy/last", "x");
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(Found("D:\\busy\\X" + std::to_string(i)), P("d/busy/x" + std::to_string(i)));
}

}  // namespace
