/*
 * The search-ahead: a search answered from a listing made ahead gives what
 * the search gives without it, whatever happened to the folder between the
 * listing and the search; the folders listed ahead are the next ones of a
 * depth-first walk and never more than the window.
 *
 * A listing is trusted only when its folder was still for a while before
 * it was read, and change times cannot be set back, so the tests move the
 * rule's clock instead (its test hook): the trees built just now count as
 * still.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doscalls.h"
#include "kitext.h"
#include "walk/walk.h"
#include "host_fixture.h"
#include "open_ways.h"
#include "support.h"

using karvex_test::ForcedWay;
using karvex_test::HostFixture;
using karvex_test::kOpenWays;

namespace {

namespace fs = std::filesystem;

#define DIR_PASS  (MUST_HAVE_DIRECTORY | FILE_DIRECTORY)
#define FILE_PASS (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM)

/* The rule of the walks these tests make, as the kit's walker has it: a
 * folder neither hidden nor system is entered (DIR_PASS lists no other),
 * and its path with "/" and a deeper "*" must fit CCHMAXPATH. */
BOOL TreeEnters(ULONG attrFile)
{
    return (attrFile & (FILE_HIDDEN | FILE_SYSTEM)) == 0;
}

BOOL TreeFits(ULONG cchFolder, ULONG cchName)
{
    return cchFolder + cchName + 2 < CCHMAXPATH;
}

const KITWALKRULE kTreeWalk = {TreeEnters, TreeFits};

/* One search: its return code and the names it gave, in order. */
struct Answer {
    APIRET rc = NO_ERROR;
    std::vector<std::string> names;
    bool operator==(const Answer &o) const { return rc == o.rc && names == o.names; }
};

std::ostream &operator<<(std::ostream &os, const Answer &a)
{
    os << "rc " << a.rc << ":";
    for (const std::string &n : a.names)
        os << " " << n;
    return os;
}

Answer Search(const std::string &spec, ULONG flAttribute)
{
    Answer a;
    FILEFINDBUF3 ffb;
    HDIR hdir = HDIR_SYSTEM;
    ULONG c = 1;
    a.rc = DosFindFirst(spec.c_str(), &hdir, flAttribute, &ffb, sizeof ffb, &c, FIL_STANDARD);
    for (APIRET rc = a.rc; rc == NO_ERROR; rc = DosFindNext(hdir, &ffb, sizeof ffb, &c))
        a.names.push_back(ffb.achName);
    DosFindClose(hdir);
    return a;
}

/* The same search as another thread makes it, which the search-ahead
 * never answers: what the search gives at this moment. */
Answer PlainSearch(const std::string &spec, ULONG flAttribute)
{
    Answer a;
    std::thread th([&] { a = Search(spec, flAttribute); });
    th.join();
    return a;
}

HostFindAheadCounts Counts(std::vector<std::string> *pasAhead = nullptr)
{
    HostFindAheadCounts counts;
    HostFindAheadQuery(&counts, pasAhead);
    return counts;
}

/* Waits until no worker lists and none may start: nothing waits, or the
 * window is full.  Workers that found it full sleep until it has drained
 * to its refill mark (AHEAD_REFILL below full), so a window that a dropped
 * subtree left between that mark and full is settled too: none of them
 * starts there until the walk takes listings. */
void Settle()
{
    for (int i = 0; i < 2000; i++) {
        HostFindAheadCounts c = Counts();
        bool fFull = c.cAhead >= c.cWindow ||
                     (c.cRoomWaiters != 0 && c.cAhead + AHEAD_REFILL > c.cWindow);
        if (c.cBusy == 0 && (c.cWaiting == 0 || fFull))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the workers never settled";
}

/* The walk begins at the drive's root with the search-ahead on, and the
 * workers list what they may: the count of searches served so far. */
unsigned long StartWalk(const std::string &root)
{
    KitFindAhead(TRUE, &kTreeWalk);
    Search(root + "*", DIR_PASS);
    Settle();
    return Counts().cServed;
}

using karvex_test::SetDosAttrib;

class FindAheadTest : public HostFixture {
protected:
    /* On one processor the budget leaves no lister: the search-ahead is
     * then forced on, with its one lister outside the budget, so that
     * what these tests look at is there on every machine. */
    void SetUp() override
    {
        HostFixture::SetUp();
        if (KitThreadBudget() == 1)
            HostFindAheadForce(1);
    }
    /* Every folder built before it counts as still: the rule judges each
     * listing as if made a minute later.  A change a test makes after a
     * listing must also move its folder's stamp, as it would after a real
     * wait of the window: the file system stamps from a clock that ticks
     * coarsely, so this returns once it stamps a time later than the one it
     * gave a probe made after the trees, beside them on their file system
     * (and outside every drive).  That is one tick at most, often none: a
     * stamp read back makes the next one fine where the kernel can. */
    void WaitUntilStill()
    {
        HostViewShiftClock(60);
        std::string probe = m_tree.Root() + ".tick";
        int fd = open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << probe;
        struct stat stMade, stNow;
        ASSERT_EQ(fstat(fd, &stMade), 0);
        do {
            std::this_thread::yield();
            ASSERT_EQ(futimens(fd, nullptr), 0);
            ASSERT_EQ(fstat(fd, &stNow), 0);
        } while (stNow.st_ctim.tv_sec == stMade.st_ctim.tv_sec &&
                 stNow.st_ctim.tv_nsec == stMade.st_ctim.tv_nsec);
        close(fd);
        unlink(probe.c_str());
    }
    /* Row i's tree, "d<i>", mapped as the drive of letter 'D' + i: its
     * root, "D:\\" and on. */
    std::string MapRow(size_t i)
    {
        char chDrive = (char)('D' + i);
        MapDrive(chDrive, "d" + std::to_string(i));
        return std::string(1, chDrive) + ":\\";
    }
    void TearDown() override
    {
        KitFindAhead(FALSE, nullptr);
        KitFindFilesByName(FALSE);
        HostForceWithout(0);
        HostFindPartsForce(0, 0);
        HostViewShiftClock(0);
        HostFindAheadForce(-1);
        HostFindWarmForce(-1);
        HostFixture::TearDown();
    }
};

/* ---- A folder changed between its listing and the walk's search ------- */

TEST_F(FindAheadTest, ChangedFolderIsSearchedAfresh)
{
    struct Case {
        const char *why;
        bool fBetweenPasses;        /* changed after the folder search, before the file search */
        std::function<bool(const std::string &)> change;   /* false: cannot be made here */
    };
    const Case cases[] = {
        {"unchanged: answered from the listing", false, [](const std::string &) { return true; }},
        {"a file added", false,
         [](const std::string &x) { return fs::copy_file(x + "/f1.txt", x + "/f0.txt"); }},
        {"a file removed", false, [](const std::string &x) { return fs::remove(x + "/f2.txt"); }},
        {"a file renamed", false,
         [](const std::string &x) {
             fs::rename(x + "/f2.txt", x + "/g2.txt");
             return true;
         }},
        {"a subfolder added", false,
         [](const std::string &x) { return fs::create_directory(x + "/new"); }},
        {"the folder removed", false,
         [](const std::string &x) { return fs::remove_all(x) > 0; }},
        {"the folder replaced by another of its name", false,
         [](const std::string &x) {
             fs::rename(x, x + ".old");
             fs::create_directory(x);
             return fs::copy_file(x + ".old/f1.txt", x + "/other.txt");
         }},
        {"the folder made unreadable", false,
         [](const std::string &x) { return chmod(x.c_str(), 0) == 0; }},
        {"a subfolder made hidden", false,
         [](const std::string &x) { return SetDosAttrib(x + "/sub", "0x2"); }},
        {"a subfolder made a system folder", false,
         [](const std::string &x) { return SetDosAttrib(x + "/sub", "0x4"); }},
        {"a subfolder replaced by a file", false,
         [](const std::string &x) {
             fs::remove_all(x + "/sub2");
             return fs::copy_file(x + "/f1.txt", x + "/sub2");
         }},
        {"a file added between the passes", true,
         [](const std::string &x) { return fs::copy_file(x + "/f1.txt", x + "/f0.txt"); }},
        {"a file removed between the passes", true,
         [](const std::string &x) { return fs::remove(x + "/f1.txt"); }},
        {"the folder removed between the passes", true,
         [](const std::string &x) { return fs::remove_all(x) > 0; }},
    };
    /* One drive per row, all built before the one wait. */
    const size_t cCases = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < cCases; i++) {
        std::string d = "d" + std::to_string(i);
        m_tree.Write(d + "/X/f1.txt", "one");
        m_tree.Write(d + "/X/f2.txt", "two");
        m_tree.Write(d + "/X/sub/inner.txt", "inner");
        m_tree.Write(d + "/X/sub2/inner.txt", "inner");
        m_tree.Write(d + "/Y/y.txt", "y");
    }
    WaitUntilStill();

    for (size_t i = 0; i < cCases; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.why);
        std::string d = "d" + std::to_string(i);
        std::string root = MapRow(i);
        std::string folder = root + "X/";

        unsigned long cServed = StartWalk(root);
        if (!c.fBetweenPasses && !c.change(P(d + "/X"))) {
            KitFindAhead(FALSE, nullptr);
            printf("not on this file system: %s\n", c.why);
            continue;
        }
        Answer dirs = Search(folder + "*", DIR_PASS);
        EXPECT_EQ(dirs, PlainSearch(folder + "*", DIR_PASS));
        if (c.fBetweenPasses) {
            ASSERT_TRUE(c.change(P(d + "/X")));
        }
        Answer files = Search(folder + "*", FILE_PASS);
        EXPECT_EQ(files, PlainSearch(folder + "*", FILE_PASS));
        bool fServed = Counts().cServed > cServed;
        KitFindAhead(FALSE, nullptr);
        if (i == 0) {
            /* Not vacuous: the listing made ahead did answer. */
            EXPECT_TRUE(fServed);
            EXPECT_EQ(dirs.names, std::vector<std::string>({".", "..", "sub", "sub2"}));
            EXPECT_EQ(files.names, std::vector<std::string>({"f1.txt", "f2.txt"}));
        }
        chmod(P(d + "/X").c_str(), 0755);
    }
}

/* Every field of a search's entries that the walk or a caller could use. */
std::vector<std::string> FullSearch(const std::string &spec, ULONG flAttribute)
{
    std::vector<std::string> out;
    FILEFINDBUF3 ffb;
    HDIR hdir = HDIR_SYSTEM;
    ULONG c = 1;
    APIRET rc = DosFindFirst(spec.c_str(), &hdir, flAttribute, &ffb, sizeof ffb, &c, FIL_STANDARD);
    for (; rc == NO_ERROR; rc = DosFindNext(hdir, &ffb, sizeof ffb, &c))
        out.push_back(std::string(ffb.achName) + " attr " + std::to_string(ffb.attrFile) + " size " +
                      std::to_string(ffb.cbFile) + " date " + std::to_string(*(USHORT *)&ffb.fdateLastWrite));
    DosFindClose(hdir);
    out.push_back("rc " + std::to_string(rc));
    return out;
}

/* The same as another thread makes it, which the search-ahead never
 * answers, with its files by name or whole: what the search gives at this
 * moment. */
std::vector<std::string> FreshFullSearch(const std::string &spec, ULONG flAttribute, BOOL fByName)
{
    std::vector<std::string> out;
    std::thread th([&] {
        KitFindFilesByName(fByName);
        out = FullSearch(spec, flAttribute);
    });
    th.join();
    return out;
}

std::vector<std::string> PlainFullSearch(const std::string &spec, ULONG flAttribute)
{
    return FreshFullSearch(spec, flAttribute, FALSE);
}

/* ---- Files listed by name ---------------------------------------------- */

/* A listing made ahead for a walk whose files go by name holds no size:
 * it answers only a search made by name, and a listing made whole only a
 * whole one; the other way round the folder is searched afresh.  So too
 * for a folder wide enough that its listing is shared out among threads. */
TEST_F(FindAheadTest, ListingsServeOnlySearchesThatListFilesTheSameWay)
{
    m_tree.Write("d/X/a.txt", "aaa");
    m_tree.Write("d/X/b.txt", "bbbbb");
    m_tree.Mkdir("d/X/sub");
    for (int i = 0; i < 1500; i++)
        m_tree.Write("d/Flat/f" + std::to_string(i), std::string((size_t)i % 13 + 1, 'f'));
    MapDrive('D', "d");
    WaitUntilStill();

    const struct {
        const char *why;
        BOOL fByNameAhead;          /* the walk's way while its folders are listed ahead */
        BOOL fByNameAsked;          /* its way at the searches */
    } rows[] = {
        {"listed and searched by name: served", TRUE, TRUE},
        {"listed by name, searched whole: afresh, with sizes", TRUE, FALSE},
        {"listed whole, searched by name: afresh, without sizes", FALSE, TRUE},
    };
    for (const char *folder : {"D:\\X/*", "D:\\Flat/*"}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(row.why) + ", " + folder);
            std::vector<std::string> dirsNow = FreshFullSearch(folder, DIR_PASS, row.fByNameAsked);
            std::vector<std::string> filesNow = FreshFullSearch(folder, FILE_PASS, row.fByNameAsked);
            /* Not vacuous: by name a file has no size, whole it has. */
            EXPECT_EQ(std::count_if(filesNow.begin(), filesNow.end(),
                                    [](const std::string &e) { return e.find(" size 0 ") != std::string::npos; }),
                      row.fByNameAsked ? (long)filesNow.size() - 1 : 0);

            KitFindFilesByName(row.fByNameAhead);
            unsigned long cServed = StartWalk("D:\\");
            KitFindFilesByName(row.fByNameAsked);
            EXPECT_EQ(FullSearch(folder, DIR_PASS), dirsNow);
            EXPECT_EQ(FullSearch(folder, FILE_PASS), filesNow);
            EXPECT_EQ(Counts().cServed, cServed + (row.fByNameAhead == row.fByNameAsked ? 2 : 0));
            KitFindAhead(FALSE, nullptr);
            KitFindFilesByName(FALSE);
        }
    }
}

/* A folder read from the device has its files stat'ed by the lister that
 * lists it by name, only to bring their inodes in: the listing served is
 * the same either way, and the stats are made only when that is asked. */
TEST_F(FindAheadTest, FilesOfAFolderReadFromTheDeviceAreWarmedNotChanged)
{
    for (int i = 0; i < 40; i++)
        m_tree.Write("d/X/f" + std::to_string(i), std::string((size_t)i, 'f'));
    for (int i = 0; i < 1500; i++)
        m_tree.Write("d/Flat/f" + std::to_string(i), std::string((size_t)i % 13 + 1, 'f'));
    m_tree.Mkdir("d/X/sub");
    MapDrive('D', "d");
    WaitUntilStill();

    for (const char *folder : {"D:\\X/*", "D:\\Flat/*"}) {
        std::vector<std::string> filesNow = FreshFullSearch(folder, FILE_PASS, TRUE);
        for (int iForced : {0, 1}) {
            SCOPED_TRACE(std::string(folder) + (iForced ? ", warmed" : ", not warmed"));
            HostFindWarmForce(iForced);
            unsigned long cWarmedBefore = HostFindWarmedCount();
            KitFindFilesByName(TRUE);
            unsigned long cServed = StartWalk("D:\\");
            EXPECT_EQ(FullSearch(folder, FILE_PASS), filesNow);
            EXPECT_EQ(Counts().cServed, cServed + 1) << "the listing made ahead answered";
            if (iForced)
                EXPECT_GE(HostFindWarmedCount() - cWarmedBefore, filesNow.size() - 2);
            else
                EXPECT_EQ(HostFindWarmedCount(), cWarmedBefore);
            KitFindAhead(FALSE, nullptr);
            KitFindFilesByName(FALSE);
        }
    }
}

/* ---- Links turned between the listing and the search ------------------ */

/* What came from the device is told by the blocks the lister's thread
 * read, not by how long the read took: a folder of many names, just
 * written and so in the cache, takes a while to read (more than a device
 * read of its size would by the readers' rule of speed), and its files are
 * not stat'ed for nothing. */
TEST_F(FindAheadTest, FolderReadFromTheCacheIsNotWarmedHoweverLongItsRead)
{
    const int cFiles = 10000;
    for (int i = 0; i < cFiles; i++)
        m_tree.Write("d/Many/f" + std::to_string(i), "f");
    MapDrive('D', "d");
    WaitUntilStill();

    std::vector<std::string> filesNow = FreshFullSearch("D:\\Many/*", FILE_PASS, TRUE);
    HostFindWarmForce(-1);
    unsigned long cWarmedBefore = HostFindWarmedCount();
    KitFindFilesByName(TRUE);
    unsigned long cServed = StartWalk("D:\\");
    EXPECT_EQ(FullSearch("D:\\Many/*", FILE_PASS), filesNow);
    EXPECT_EQ(Counts().cServed, cServed + 1) << "the listing made ahead answered";
    EXPECT_EQ(HostFindWarmedCount(), cWarmedBefore) << "nothing was read from the device";
}

TEST_F(FindAheadTest, LinksTurnedAfterTheListingAnswerAsTheyAreNow)
{
    /* Each link of zzz ends in another folder, so turning where it leads
     * changes neither zzz nor its stamp: only looking at the link again
     * can tell.  hop and hop2 are links in the drive's root that a path
     * goes through. */
    struct Case {
        const char *why;
        const char *link;           /* in d/zzz */
        const char *target;         /* what it holds */
        bool fListedAfter;          /* what a fresh search says once turned */
        std::function<void(const std::string &)> before, turn;   /* on the drive's folder */
    };
    auto file = [](const std::string &p) { karvex_test::WriteFile(p, "data " + p); };
    const Case cases[] = {
        {"a file turned into a folder", "L1", "../tgt/t1", false,
         [&](const std::string &d) { file(d + "/tgt/t1"); },
         [](const std::string &d) {
             fs::remove(d + "/tgt/t1");
             fs::create_directory(d + "/tgt/t1");
         }},
        {"a folder turned into a file", "L2", "../tgt/t2", true,
         [](const std::string &d) { fs::create_directories(d + "/tgt/t2"); },
         [&](const std::string &d) {
             fs::remove(d + "/tgt/t2");
             file(d + "/tgt/t2");
         }},
        {"inside turned outside (a link on the way retargeted)", "L3", "../hop/f", false,
         [](const std::string &d) { ASSERT_EQ(symlink("in", (d + "/hop").c_str()), 0); },
         [](const std::string &d) {
             fs::remove(d + "/hop");
             ASSERT_EQ(symlink((d + "/../outside").c_str(), (d + "/hop").c_str()), 0);
         }},
        {"outside turned inside", "L4", "../hop2/f", true,
         [](const std::string &d) {
             ASSERT_EQ(symlink((d + "/../outside").c_str(), (d + "/hop2").c_str()), 0);
         },
         [](const std::string &d) {
             fs::remove(d + "/hop2");
             ASSERT_EQ(symlink("in", (d + "/hop2").c_str()), 0);
         }},
        {"a file removed: dangling", "L5", "../tgt/t5", false,
         [&](const std::string &d) { file(d + "/tgt/t5"); },
         [](const std::string &d) { fs::remove(d + "/tgt/t5"); }},
        {"dangling, then a file made", "L6", "../tgt/t6", true, [](const std::string &) {},
         [&](const std::string &d) { file(d + "/tgt/t6"); }},
        {"a file replaced by a pipe", "L7", "../tgt/t7", false,
         [&](const std::string &d) { file(d + "/tgt/t7"); },
         [](const std::string &d) {
             fs::remove(d + "/tgt/t7");
             ASSERT_EQ(mkfifo((d + "/tgt/t7").c_str(), 0644), 0);
         }},
        {"a file left alone", "L8", "../tgt/t8", true,
         [&](const std::string &d) { file(d + "/tgt/t8"); }, [](const std::string &) {}},
    };
    m_tree.Write("outside/f", "outside the drive");
    m_tree.Write("d/in/f", "inside the drive");
    m_tree.Write("d/zzz/plain.txt", "a file");
    m_tree.Mkdir("d/tgt");
    for (const Case &c : cases) {
        c.before(P("d"));
        ASSERT_EQ(symlink(c.target, P(std::string("d/zzz/") + c.link).c_str()), 0);
    }
    MapDrive('D', "d");
    WaitUntilStill();

    unsigned long cServed = StartWalk("D:\\");
    EXPECT_EQ(FullSearch("D:\\zzz/*", DIR_PASS), PlainFullSearch("D:\\zzz/*", DIR_PASS));
    for (const Case &c : cases)
        c.turn(P("d"));
    std::vector<std::string> fresh = PlainFullSearch("D:\\zzz/*", FILE_PASS);
    EXPECT_EQ(FullSearch("D:\\zzz/*", FILE_PASS), fresh);
    EXPECT_EQ(Counts().cServed, cServed + 2) << "both searches came from the listing made ahead";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        bool fListed = std::any_of(fresh.begin(), fresh.end(), [&](const std::string &e) {
            return e.rfind(std::string(c.link) + " ", 0) == 0;
        });
        EXPECT_EQ(fListed, c.fListedAfter);
    }
}

/* The links of a listing made ahead, served each way the layer can tell
 * where a path ends: a chain of links is followed to its end, whichever
 * drive that lies on; links to folders, dangling links and loops are
 * never listed.  Between the listing and the serve the drive's root (a
 * link) is turned to its folder's new name and an impostor takes the old
 * one: an absolute link into the old place now leads off the drive, so the
 * root's real path must be the one it has at the serve, not at the
 * listing. */
/* A search that looks at a folder's links takes its one look at the folder
 * through the descriptor it looks at the links through: a folder with
 * links changed or replaced after its listing is searched afresh, one left
 * alone is served. */
TEST_F(FindAheadTest, FolderWithLinksChangedBeforeItsFileSearchIsSearchedAfresh)
{
    struct Case {
        const char *why;
        bool fServed;
        std::function<void(const std::string &)> change;    /* on the folder */
    };
    const Case cases[] = {
        {"left alone: served", true, [](const std::string &) {}},
        {"a link removed", false, [](const std::string &x) { fs::remove(x + "/L1"); }},
        {"replaced by another of its name, its link leading elsewhere", false,
         [](const std::string &x) {
             fs::rename(x, x + ".old");
             fs::create_directory(x);
             karvex_test::WriteFile(x + "/plain.txt", "a file");
             ASSERT_EQ(symlink("../tgt/other", (x + "/L1").c_str()), 0);
         }},
    };
    const size_t cCases = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < cCases; i++) {
        std::string d = "d" + std::to_string(i);
        m_tree.Write(d + "/X/plain.txt", "a file");
        m_tree.Write(d + "/tgt/t1", "target");
        m_tree.Write(d + "/tgt/other", "another target");
        ASSERT_EQ(symlink("../tgt/t1", P(d + "/X/L1").c_str()), 0);
    }
    WaitUntilStill();

    for (size_t i = 0; i < cCases; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.why);
        std::string d = "d" + std::to_string(i);
        std::string root = MapRow(i);
        std::string folder = root + "X/";
        unsigned long cServed = StartWalk(root);
        EXPECT_EQ(FullSearch(folder + "*", DIR_PASS), PlainFullSearch(folder + "*", DIR_PASS));
        c.change(P(d + "/X"));
        std::vector<std::string> fresh = PlainFullSearch(folder + "*", FILE_PASS);
        EXPECT_EQ(FullSearch(folder + "*", FILE_PASS), fresh);
        EXPECT_EQ(Counts().cServed, cServed + (c.fServed ? 2 : 1));
        KitFindAhead(FALSE, nullptr);
    }
}

TEST_F(FindAheadTest, LinksServedAreJudgedByTheRootAsItIsAtTheServe)
{
    struct Link {
        const char *pszName;            /* in zzz */
        const char *pszTarget;          /* relative, or below the way's folder with a leading '/' */
    };
    const Link links[] = {
        {"chain-in", "hop-in"},         {"hop-in", "../tgt/f"},
        {"chain-out", "hop-out"},       {"hop-out", "/outside.txt"},
        {"to-dir", "../tgt"},           {"dangling", "nowhere"},
        {"loop1", "loop2"},             {"loop2", "loop1"},
        {"to-old-place", "/first/tgt/f"},
    };
    const size_t cWays = sizeof kOpenWays / sizeof kOpenWays[0];
    for (size_t i = 0; i < cWays; i++) {
        std::string w = "w" + std::to_string(i);
        m_tree.Write(w + "/outside.txt", "outside the drive");
        m_tree.Write(w + "/first/tgt/f", "inside the drive");
        m_tree.Write(w + "/first/zzz/plain.txt", "a file");
        for (const Link &l : links) {
            std::string sTarget = l.pszTarget[0] == '/' ? P(w) + l.pszTarget : l.pszTarget;
            ASSERT_EQ(symlink(sTarget.c_str(), P(w + "/first/zzz/" + l.pszName).c_str()), 0);
        }
        ASSERT_EQ(symlink(P(w + "/first").c_str(), P(w + "/root").c_str()), 0);
    }
    WaitUntilStill();

    const std::vector<std::string> before = {"chain-in", "hop-in", "plain.txt", "to-old-place"};
    const std::vector<std::string> after = {"chain-in", "hop-in", "plain.txt"};
    for (size_t i = 0; i < cWays; i++) {
        ForcedWay forced(kOpenWays[i]);
        SCOPED_TRACE(kOpenWays[i].pszWhy);
        std::string w = "w" + std::to_string(i);
        char chDrive = (char)('D' + i);
        std::string root = std::string(1, chDrive) + ":\\";
        MapDrive(chDrive, w + "/root");
        EXPECT_EQ(PlainSearch(root + "zzz/*", FILE_PASS).names, before);

        unsigned long cServed = StartWalk(root);
        EXPECT_EQ(Search(root + "zzz/*", DIR_PASS).names, std::vector<std::string>({".", ".."}));
        ASSERT_EQ(rename(P(w + "/first").c_str(), P(w + "/moved").c_str()), 0);
        ASSERT_EQ(unlink(P(w + "/root").c_str()), 0);
        ASSERT_EQ(symlink(P(w + "/moved").c_str(), P(w + "/root").c_str()), 0);
        m_tree.Write(w + "/first/tgt/f", "impostor");
        std::vector<std::string> fresh = PlainFullSearch(root + "zzz/*", FILE_PASS);
        EXPECT_EQ(FullSearch(root + "zzz/*", FILE_PASS), fresh);
        EXPECT_EQ(Counts().cServed, cServed + 2) << "both searches came from the listing made ahead";
        KitFindAhead(FALSE, nullptr);
        EXPECT_EQ(PlainSearch(root + "zzz/*", FILE_PASS).names, after);
    }
}

/* A walk whose folder search also asks for hidden and system folders is
 * served as well, its subfolders' own attributes watched as for any. */
TEST_F(FindAheadTest, SearchForHiddenAndSystemFoldersIsServed)
{
    const ULONG flAllDirs = DIR_PASS | FILE_HIDDEN | FILE_SYSTEM;
    m_tree.Write("d/X/plain/x", "x");
    m_tree.Write("d/X/hid/x", "x");
    m_tree.Write("d/X/sys/x", "x");
    m_tree.Write("d/X/f.txt", "f");
    if (!SetDosAttrib(P("d/X/hid"), "0x2") || !SetDosAttrib(P("d/X/sys"), "0x4"))
        GTEST_SKIP() << "no user.DOSATTRIB on this file system";
    MapDrive('D', "d");
    WaitUntilStill();

    for (bool fTurnPlainHidden : {false, true}) {
        SCOPED_TRACE(fTurnPlainHidden ? "a folder made hidden after the listing" : "unchanged");
        unsigned long cServed = StartWalk("D:\\");
        if (fTurnPlainHidden) {
            ASSERT_TRUE(SetDosAttrib(P("d/X/plain"), "0x2"));
        }
        EXPECT_EQ(FullSearch("D:\\X/*", flAllDirs), PlainFullSearch("D:\\X/*", flAllDirs));
        EXPECT_EQ(Counts().cServed, cServed + (fTurnPlainHidden ? 0 : 1));
        KitFindAhead(FALSE, nullptr);
    }
}

/* A file system not known to stamp times from this machine's clock (here
 * sysfs; a network share's server has its own) never has a listing served:
 * a clock behind ours would make a folder changed just now look still. */
TEST_F(FindAheadTest, FolderOnAFileSystemWithAnotherClockIsSearchedAfresh)
{
    struct statfs stfs;
    if (statfs("/sys/kernel", &stfs) != 0 || stfs.f_type != 0x62656572)
        GTEST_SKIP() << "no sysfs at /sys";
    setenv("OS2_DRIVE_S", "/sys/kernel", 1);
    unsigned long cServed = StartWalk("S:\\");
    Answer dirs = Search("S:\\mm/*", DIR_PASS);
    EXPECT_EQ(dirs, PlainSearch("S:\\mm/*", DIR_PASS));
    EXPECT_EQ(Counts().cServed, cServed);
}

/* ---- A large folder ---------------------------------------------------- */

TEST_F(FindAheadTest, LargeFolderListedByManyThreadsGivesWhatOneGives)
{
    /* Enough entries that the listing made ahead is shared out among
     * threads, of every kind a search lists or leaves out, mixed so that
     * each share holds some of each. */
    const int cEntries = 6000;
    m_tree.Write("outside.txt", "out");
    for (int i = 0; i < cEntries; i++) {
        std::string name = "d/Big/e" + std::to_string(i);
        switch (i % 8) {
        case 0: m_tree.Mkdir(name); break;
        case 1: m_tree.Mkdir(name); SetDosAttrib(P(name), "0x2"); break;
        case 2: m_tree.Write(name, "hidden"); SetDosAttrib(P(name), "0x2"); break;
        case 3: ASSERT_EQ(symlink("e0000", P(name).c_str()), 0); break;     /* dangling */
        case 4: ASSERT_EQ(symlink(("e" + std::to_string(i + 1)).c_str(), P(name).c_str()), 0); break;
        case 6: ASSERT_EQ(symlink(P("outside.txt").c_str(), P(name).c_str()), 0); break;
        default: m_tree.Write(name, std::string((size_t)i % 97, 'x')); break;
        }
    }
    ASSERT_EQ(mkfifo(P("d/Big/pipe").c_str(), 0644), 0);
    /* And one of files alone: every share lists every name it has, so
     * each share's entries already lie where the joined listing needs
     * them.  It comes first in the walk: after Big come Big's 750
     * subfolders, which fill the window, and a budget of two has a single
     * lister, which would reach nothing after them. */
    for (int i = 0; i < 1500; i++)
        m_tree.Write("d/Alone/f" + std::to_string(i), std::string((size_t)i % 13, 'f'));
    /* And one whose names tie in their first sixteen folded bytes, many
     * differing only in case, so that the sort's runs, cut among threads
     * and merged, order them by the whole name and its bytes. */
    for (int i = 0; i < 1500; i++)
        m_tree.Write("d/Ties/" + std::string(i % 3 == 0 ? "A_Long_Shared_Prefix_" : "a_long_shared_prefix_") +
                         std::to_string(i / 3 * 7 % 500),
                     "t");
    MapDrive('D', "d");
    WaitUntilStill();

    for (const char *folder : {"D:\\Big/*", "D:\\Alone/*", "D:\\Ties/*"}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> dirsAlone = PlainFullSearch(folder, DIR_PASS);
        std::vector<std::string> filesAlone = PlainFullSearch(folder, FILE_PASS);
        ASSERT_GT(filesAlone.size(), (size_t)1000);

        unsigned long cServed = StartWalk("D:\\");
        EXPECT_EQ(FullSearch(folder, DIR_PASS), dirsAlone);
        EXPECT_EQ(FullSearch(folder, FILE_PASS), filesAlone);
        EXPECT_EQ(Counts().cServed, cServed + 2) << "both searches came from the listing made ahead";
        KitFindAhead(FALSE, nullptr);
    }
}

/* ---- A wide folder read in parts --------------------------------------- */

/* Whether the folder at path is one whose positions are its names' hashes
 * (an indexed ext4 folder), which alone is read in parts. */
bool ReadsInParts(const std::string &path)
{
    struct statfs sfs;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int fl = 0;
    bool fHashed = fd >= 0 && fstatfs(fd, &sfs) == 0 && sfs.f_type == 0xEF53 &&
                   ioctl(fd, FS_IOC_GETFLAGS, &fl) == 0 && (fl & FS_INDEX_FL) != 0;
    if (fd >= 0)
        close(fd);
    return fHashed;
}

/* Folders read in parts give what one stream gives, of every shape a seam
 * can fall in: parts with many names, parts with one or none (more parts
 * than a few names fill), and names of every kind the listing keeps or
 * leaves out cut anywhere.  The same folder read as one stream (the
 * fallback forced) is the reference. */
TEST_F(FindAheadTest, FolderReadInPartsListsWhatOneStreamLists)
{
    struct Shape {
        const char *pszName;
        int cNames;
        unsigned long cbPart;           /* of the folder's size: 64 parts at most */
        bool fKinds;
    };
    const Shape aShape[] = {
        {"FewParts", 3000, 32u << 10, false},
        {"EmptyParts", 150, 64, false},
        {"EveryKind", 2000, 1024, true},
    };
    m_tree.Write("outside.txt", "out");
    for (size_t iShape = 0; iShape < sizeof aShape / sizeof aShape[0]; iShape++) {
        const Shape &shape = aShape[iShape];
        std::string dir = "d" + std::to_string(iShape) + "/" + shape.pszName;
        m_tree.Mkdir(dir);
        for (int i = 0; i < shape.cNames; i++) {
            std::string name = dir + "/entry_with_a_longer_name_" + std::to_string(i);
            switch (shape.fKinds ? i % 6 : 5) {
            case 0: m_tree.Mkdir(name); break;
            case 1: ASSERT_EQ(symlink("entry_with_a_longer_name_5", P(name).c_str()), 0); break;
            case 2: ASSERT_EQ(symlink(P("outside.txt").c_str(), P(name).c_str()), 0); break;
            case 3: ASSERT_EQ(mkfifo(P(name).c_str(), 0644), 0); break;
            default: m_tree.Write(name, std::string((size_t)i % 31, 'x')); break;
            }
        }
        if (!ReadsInParts(P(dir)))
            GTEST_SKIP() << "the tree's file system does not position a folder's names by their hashes";
    }
    WaitUntilStill();

    for (size_t iShape = 0; iShape < sizeof aShape / sizeof aShape[0]; iShape++) {
        const Shape &shape = aShape[iShape];
        SCOPED_TRACE(shape.pszName);
        std::string root = MapRow(iShape);
        std::string folder = root + shape.pszName + "/*";
        HostForceWithout(HOST_WITHOUT_DIRPARTS);
        std::vector<std::string> dirsAlone = PlainFullSearch(folder, DIR_PASS);
        std::vector<std::string> filesAlone = PlainFullSearch(folder, FILE_PASS);
        HostForceWithout(0);
        ASSERT_GT(filesAlone.size(), (size_t)shape.cNames / 2);

        /* The drive's root is one block, never indexed: only the folder
         * counts. */
        HostFindPartsForce(1, shape.cbPart);
        unsigned long cParts = HostFindPartsCount();
        unsigned long cServed = StartWalk(root);
        EXPECT_EQ(FullSearch(folder, DIR_PASS), dirsAlone);
        EXPECT_EQ(FullSearch(folder, FILE_PASS), filesAlone);
        EXPECT_EQ(Counts().cServed, cServed + 2) << "both searches came from the listing made ahead";
        EXPECT_EQ(HostFindPartsCount(), cParts + 1) << "the folder was read in parts, its seams joined";
        KitFindAhead(FALSE, nullptr);
        HostFindPartsForce(0, 0);
    }
}

/* A folder whose names change while it is read in parts, walk after walk:
 * a name there all along is listed once in every walk, a name never made is
 * never listed, whatever the reads of the parts met. */
TEST_F(FindAheadTest, FolderChangedWhileReadInPartsListsItsStableNamesOnce)
{
    const int cStable = 2000;
    m_tree.Mkdir("d/Churn");
    for (int i = 0; i < cStable; i++)
        m_tree.Write("d/Churn/stable_" + std::to_string(i), "s");
    if (!ReadsInParts(P("d/Churn")))
        GTEST_SKIP() << "the tree's file system does not position a folder's names by their hashes";
    MapDrive('D', "d");
    WaitUntilStill();
    HostFindPartsForce(1, 256);

    std::atomic<bool> fStop{false};
    std::thread adversary([&] {
        for (unsigned i = 0; !fStop.load(); i++) {
            std::string name = P("d/Churn/churn_" + std::to_string(i % 500));
            if (i / 500 % 2 == 0)
                close(open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            else
                unlink(name.c_str());
        }
    });
    unsigned long cParts = HostFindPartsCount();
    for (int iWalk = 0; iWalk < 20; iWalk++) {
        SCOPED_TRACE(iWalk);
        StartWalk("D:\\");
        Answer a = Search("D:\\Churn/*", FILE_PASS);
        KitFindAhead(FALSE, nullptr);
        ASSERT_EQ(a.rc, (APIRET)NO_ERROR);
        std::vector<int> aSeen(cStable, 0);
        for (const std::string &name : a.names) {
            if (name.rfind("stable_", 0) == 0)
                aSeen[std::stoi(name.substr(7))]++;
            else
                ASSERT_EQ(name.rfind("churn_", 0), 0u) << name;
        }
        for (int i = 0; i < cStable; i++)
            ASSERT_EQ(aSeen[i], 1) << "stable_" << i;
    }
    fStop = true;
    adversary.join();
    HostFindPartsForce(0, 0);
    EXPECT_GT(HostFindPartsCount(), cParts) << "the folder was read in parts";
}

/* ---- The window ------------------------------------------------------- */

TEST_F(FindAheadTest, WindowHoldsTheNextFoldersOfTheWalk)
{
    /* More folders than the window holds, each with 2 subfolders: a
     * depth-first walk reaches F000, F000/a, F000/b, F001, ... */
    const unsigned cWindow = Counts().cWindow;
    const int cTop = (int)cWindow / 3 + 40;
    for (int i = 0; i < cTop; i++) {
        char szName[16];
        snprintf(szName, sizeof szName, "F%03d", i);
        m_tree.Write(std::string("d/") + szName + "/a/x.txt", "x");
        m_tree.Write(std::string("d/") + szName + "/b/x.txt", "x");
    }
    MapDrive('D', "d");
    WaitUntilStill();

    KitFindAhead(TRUE, &kTreeWalk);
    Search("D:\\*", DIR_PASS);
    Settle();
    std::vector<std::string> ahead;
    HostFindAheadCounts c = Counts(&ahead);
    /* The first folders of the walk after the root, as many as the window
     * holds, in its order.  A worker may take a folder before the one being
     * listed beside it gave its subfolders, and a worker held back by a busy
     * machine while it lists one folder leaves that folder's subfolders out
     * while the others go on: a few places of slack, and a few folders
     * missing, but none from beyond the slack. */
    std::vector<std::string> walk;
    for (int i = 0; i < cTop; i++) {
        char szName[16];
        snprintf(szName, sizeof szName, "F%03d", i);
        for (const char *sub : {"", "a/", "b/"})
            walk.push_back(std::string("D:\\") + szName + "/" + sub);
    }
    const size_t cSlack = 6;
    ASSERT_EQ(ahead.size(), cWindow);
    std::vector<std::string> missing, beyond;
    for (size_t i = 0; i < walk.size(); i++) {
        bool fAhead = std::find(ahead.begin(), ahead.end(), walk[i]) != ahead.end();
        if (i < cWindow - cSlack && !fAhead)
            missing.push_back(walk[i]);
        else if (i >= cWindow + cSlack && fAhead)
            beyond.push_back(walk[i]);
    }
    EXPECT_LE(missing.size(), cSlack) << ::testing::PrintToString(missing);
    EXPECT_TRUE(beyond.empty()) << ::testing::PrintToString(beyond);
    EXPECT_GT(c.cWaiting, 0u) << "the window, not the tree, stopped the workers";

    /* The walk goes on; the window never grows, and what the walk is done
     * with is freed. */
    unsigned long cServed = c.cServed;
    for (int i = 0; i < cTop; i++) {
        SCOPED_TRACE(i);
        char szName[16];
        snprintf(szName, sizeof szName, "F%03d", i);
        std::string f = std::string("D:\\") + szName + "/";
        EXPECT_EQ(Search(f + "*", DIR_PASS).names, std::vector<std::string>({".", "..", "a", "b"}));
        for (const char *sub : {"a/", "b/"}) {
            Search(f + sub + "*", DIR_PASS);
            EXPECT_EQ(Search(f + sub + "*", FILE_PASS).names, std::vector<std::string>({"x.txt"}));
        }
        Search(f + "*", FILE_PASS);
        c = Counts();
        EXPECT_LE(c.cAhead, cWindow);
        EXPECT_LE(c.cNodes, cWindow + cTop + 1u) << "folders left behind are freed";
    }
    Search("D:\\*", FILE_PASS);
    EXPECT_GT(Counts().cServed, cServed + 200) << "most searches were answered from listings";
    c = Counts();
    EXPECT_EQ(c.cAhead, 0u);
    KitFindAhead(FALSE, nullptr);
    EXPECT_EQ(Counts().cNodes, 0u);
}

/* ---- The walk's rule is the walk's ------------------------------------ */

BOOL EntersAll(ULONG)
{
    return TRUE;
}

BOOL EntersNone(ULONG)
{
    return FALSE;
}

/* A walk whose buffers hold 10 bytes: "D:\\" and a name of 2, "/" and "*". */
BOOL FitsTen(ULONG cchFolder, ULONG cchName)
{
    return cchFolder + cchName + 2 < 10;
}

/* The folders listed ahead are the ones the walk's own rule enters and
 * fits, whatever that rule is: the engine has none of its own.  Every
 * search of the walk still gives what it gives without the search-ahead,
 * and the folders listed ahead answer both of theirs. */
TEST_F(FindAheadTest, TheWalksRuleChoosesTheFoldersListedAhead)
{
    m_tree.Write("d/.hid/x.txt", "x");
    m_tree.Write("d/ab/x.txt", "x");
    m_tree.Write("d/plain/x.txt", "x");
    m_tree.Write("d/sys/x.txt", "x");
    if (!SetDosAttrib(P("d/sys"), "0x4"))
        GTEST_SKIP() << "no user.DOSATTRIB on this file system";
    MapDrive('D', "d");
    WaitUntilStill();

    struct Case {
        const char *why;
        KITWALKRULE rule;
        std::vector<std::string> ahead;
    };
    const Case cases[] = {
        {"the kit's walk: neither hidden nor system folders", kTreeWalk, {"D:\\ab/", "D:\\plain/"}},
        {"a walk that enters hidden and system folders too", {EntersAll, TreeFits},
         {"D:\\.hid/", "D:\\ab/", "D:\\plain/", "D:\\sys/"}},
        {"a walk of shorter buffers", {TreeEnters, FitsTen}, {"D:\\ab/"}},
        {"a walk that enters no folder", {EntersNone, TreeFits}, {}},
    };
    const ULONG flAllDirs = DIR_PASS | FILE_HIDDEN | FILE_SYSTEM;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KitFindAhead(TRUE, &c.rule);
        Search("D:\\*", flAllDirs);
        Settle();
        std::vector<std::string> ahead;
        HostFindAheadCounts counts = Counts(&ahead);
        EXPECT_EQ(ahead, c.ahead);
        for (const char *f : {".hid", "ab", "plain", "sys"}) {
            std::string spec = std::string("D:\\") + f + "/*";
            EXPECT_EQ(Search(spec, flAllDirs), PlainSearch(spec, flAllDirs)) << f;
            EXPECT_EQ(Search(spec, FILE_PASS), PlainSearch(spec, FILE_PASS)) << f;
        }
        EXPECT_EQ(Counts().cServed, counts.cServed + 2 * c.ahead.size());
        KitFindAhead(FALSE, nullptr);
    }
}

TEST_F(FindAheadTest, FoldersTheWalkSkipsAreFreed)
{
    /* The walk's own filter drops Skip: its listing, and its subtree's, are
     * freed once the walk is past it, and the window moves on. */
    const int cEach = (int)Counts().cWindow + 6;    /* either fills the window */
    for (int i = 0; i < cEach; i++)
        m_tree.Write("d/Skip/s" + std::to_string(i) + "/x.txt", "x");
    for (int i = 0; i < cEach; i++)
        m_tree.Write("d/Walk/w" + std::to_string(i) + "/x.txt", "x");
    MapDrive('D', "d");
    WaitUntilStill();

    KitFindAhead(TRUE, &kTreeWalk);
    Search("D:\\*", DIR_PASS);
    Settle();
    Search("D:\\Walk/*", DIR_PASS);
    Settle();
    std::vector<std::string> ahead;
    HostFindAheadCounts c = Counts(&ahead);
    ASSERT_FALSE(ahead.empty());
    for (const std::string &f : ahead) {
        SCOPED_TRACE(f);
        EXPECT_EQ(f.rfind("D:\\Walk/w", 0), 0u);
    }
    EXPECT_LE(c.cNodes, 2u + cEach + 1u);
}

TEST_F(FindAheadTest, FoldersTheWalkLeftAreDeletedWhileItWalks)
{
    /* Every folder is listed before the walk takes the first, so the
     * listers then sleep with nothing to list; the folders the walk leaves
     * behind, each holding what it was served from, are deleted all the
     * same, not kept until the walk ends. */
    const int cFolders = (int)Counts().cWindow - 16;
    for (int i = 0; i < cFolders; i++)
        m_tree.Write("d/w" + std::to_string(1000 + i) + "/x.txt", "x");
    MapDrive('D', "d");
    WaitUntilStill();

    unsigned long cServed = StartWalk("D:\\");
    ASSERT_EQ(Counts().cWaiting, 0u);
    for (int i = 0; i < cFolders; i++) {
        std::string folder = "D:\\w" + std::to_string(1000 + i) + "/*";
        Search(folder, DIR_PASS);
        Search(folder, FILE_PASS);
    }
    EXPECT_GE(Counts().cServed, cServed + 2u * (unsigned long)cFolders - 2u);
    unsigned cSpent = Counts().cSpent;
    for (int i = 0; i < 2000 && cSpent >= AHEAD_REFILL; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cSpent = Counts().cSpent;
    }
    EXPECT_LT(cSpent, (unsigned)AHEAD_REFILL);
}

/* ---- Off --------------------------------------------------------------- */

TEST_F(FindAheadTest, OtherThreadsAndPatternsAreSearchedAsUsual)
{
    m_tree.Write("d/X/a.txt", "a");
    m_tree.Write("d/X/b.txt", "b");
    MapDrive('D', "d");
    WaitUntilStill();

    unsigned long cServed = StartWalk("D:\\");
    Answer other = PlainSearch("D:\\X/*", FILE_PASS);
    Answer pattern = Search("D:\\X/a*", FILE_PASS);
    EXPECT_EQ(Counts().cServed, cServed);
    EXPECT_EQ(other.names, std::vector<std::string>({"a.txt", "b.txt"}));
    EXPECT_EQ(pattern.names, std::vector<std::string>({"a.txt"}));
}

}  // namespace
