/*
 * Faults met by the snapshot job while it walks the boot drive: files that
 * change, vanish or turn into something else between the directory search
 * and their opening, a folder removed while the walk runs, files and folders
 * the job may not read, a tree deeper than the path limit, special files in
 * the tree, and names that the CSV and the report must carry unharmed.
 *
 * Each case runs the job through fault_driver, checks that it ended on its
 * own, that its crcdata.csv is whole and well-formed and that the capsule is
 * listed, and then runs the analyser on the drive to see what the user is
 * shown.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"
#include "modes.h"

namespace {

/* Every case with one thread and with four. */
class WalkFaults : public karvex_test::BothModes {};
KARVEX_BOTH_MODES(WalkFaults);

namespace fs = std::filesystem;
using karvex_test::CsvRecord;
using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::FindRecord;
using karvex_test::ParseWholeCsv;
using karvex_test::RunResult;
using karvex_test::SignedCrc;

const std::string kNine = "123456789";

/* The records of the one capsule a job left, after checking it is listed. */
std::vector<CsvRecord> OnlyCapsule(const FaultTree &ft)
{
    std::vector<std::string> names = ft.ListNames();
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1)
        return {};
    return ParseWholeCsv(ft.Csv(names[0]));
}

/* The records whose path starts with prefix, in capsule order. */
std::vector<CsvRecord> RecordsUnder(const std::vector<CsvRecord> &recs, const std::string &prefix)
{
    std::vector<CsvRecord> under;
    for (const CsvRecord &rec : recs)
        if (rec.path.rfind(prefix, 0) == 0)
            under.push_back(rec);
    return under;
}

/* ---- A file changes between the directory search and its opening ------ */

TEST_P(WalkFaults, FileChangedBetweenSearchAndOpen)
{
    struct Case {
        const char *why;
        const char *fault;
        const char *leftOut;        /* the line that names it, "" when it is recorded */
        long long size;             /* what the record must hold */
        long crc;
    };
    const Case cases[] = {
        {"removed: not recorded, and named", "vanish", "cannot read it, rc 2", 0, 0},
        {"cut short: recorded as it is when read", "shrink", "", 3, SignedCrc("123")},
        {"grown: recorded as it is when read", "grow", "", 9 + 4096,
         SignedCrc(kNine + std::string(4096, '+'))},
        /* A pipe has no data and no writer: it must neither block the job
         * nor pass for the file it replaced. */
        {"replaced by a named pipe: not read, not recorded, and named", "fifo",
         "cannot read it, rc 5", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        ft.tree.Write("c/d/target.txt", kNine);
        ft.tree.Write("c/d/zafter.txt", "after");
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");

        RunResult job = ft.Job({c.fault, "d/target.txt", ft.tree.Path("c/d/target.txt")}, 20);
        ASSERT_TRUE(EndedCleanly(job));
        std::vector<CsvRecord> recs = OnlyCapsule(ft);
        const CsvRecord *target = FindRecord(recs, "d/target.txt");
        const std::string leftOut = std::string(" Left out (") + c.leftOut + "): C:\\d/target.txt\r\n";
        if (*c.leftOut != '\0') {
            /* A record of CRC 0 would be reported changed or missing by
             * every later check. */
            EXPECT_EQ(target, nullptr);
            EXPECT_NE(job.err.find(leftOut), std::string::npos) << job.err;
        } else {
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(target->size, c.size);
            EXPECT_EQ(target->crc, c.crc);
            EXPECT_EQ(job.err.find("d/target.txt"), std::string::npos) << job.err;
        }
        /* The rest of the walk goes on as before. */
        EXPECT_NE(FindRecord(recs, "d/zafter.txt"), nullptr);
        EXPECT_NE(FindRecord(recs, "CONFIG.SYS"), nullptr);

        ASSERT_TRUE(EndedCleanly(ft.Analyse(20)));
        EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
    }
}

TEST_P(WalkFaults, FileChangingWhileItIsRead)
{
    /* A writer keeps changing the file while it is read, from before the
     * job queues it to the end of the job: the record is whole and holds
     * the size and CRC of bytes the file held.  Appending, every state is a
     * prefix of the file as the writer leaves it; cutting and filling
     * again, every read sees the first bytes of the old content or of the
     * new.  A file of several pieces (FILESUMS_SPLIT is 32 MiB) is read by
     * several workers at once.  The analyser then finds the file unchanged
     * or says it changed. */
    const long long kSplit = 32LL << 20;
    struct Case {
        const char *fault;
        long long size;
    } cases[] = {
        {"grow-during", 1 << 20},
        {"shrink-during", 1 << 20},
        {"grow-during", kSplit + (3 << 20)},
        {"shrink-during", 2 * kSplit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.size));
        FaultTree ft;
        ft.tree.Write("c/d/moving.bin", std::string((size_t)c.size, 'm'));
        ft.tree.Write("c/d/still.txt", "still");

        RunResult job = ft.Job({c.fault, "d/moving.bin", ft.tree.Path("c/d/moving.bin")});
        ASSERT_TRUE(EndedCleanly(job));
        std::vector<CsvRecord> recs = OnlyCapsule(ft);
        const CsvRecord *moving = FindRecord(recs, "d/moving.bin");
        ASSERT_NE(moving, nullptr);
        std::string after = ft.tree.Read("c/d/moving.bin");
        size_t cb = (size_t)moving->size;
        if (std::string(c.fault) == "grow-during") {
            EXPECT_GE(moving->size, c.size);
            ASSERT_LE(cb, after.size());
            EXPECT_EQ(moving->crc, SignedCrc(after.substr(0, cb))) << "size " << cb;
        } else {
            ASSERT_LE(moving->size, c.size);
            EXPECT_TRUE(moving->crc == SignedCrc(std::string(cb, 'm')) ||
                        moving->crc == SignedCrc(std::string(cb, 'g')))
                << "size " << cb << " crc " << moving->crc;
        }
        const CsvRecord *still = FindRecord(recs, "d/still.txt");
        ASSERT_NE(still, nullptr);
        EXPECT_EQ(still->crc, SignedCrc("still"));

        ASSERT_TRUE(EndedCleanly(ft.Analyse()));
        for (const std::string &line : ft.ChangedLines())
            EXPECT_EQ(line, "CRC changed: c:\\d/moving.bin");
    }
}

/* ---- A folder removed while the walk runs ----------------------------- */

TEST_P(WalkFaults, FolderRemovedDuringTheWalk)
{
    /* The root's folders are listed before any is entered; B goes while the
     * job records A's file, so the walk later enters a folder that is gone. */
    FaultTree ft;
    ft.tree.Write("c/A/first.txt", "first");
    ft.tree.Write("c/B/gone.txt", "gone");
    ft.tree.Write("c/B/sub/deeper.txt", "deeper");
    ft.tree.Write("c/C/last.txt", "last");
    ft.tree.Write("c/CONFIG.SYS", "REM\r\n");

    RunResult job = ft.Job({"rmtree", "A/first.txt", ft.tree.Path("c/B")});
    ASSERT_TRUE(EndedCleanly(job));
    std::vector<CsvRecord> recs = OnlyCapsule(ft);
    EXPECT_NE(FindRecord(recs, "A/first.txt"), nullptr);
    EXPECT_EQ(FindRecord(recs, "B/gone.txt"), nullptr);
    EXPECT_NE(FindRecord(recs, "C/last.txt"), nullptr);
    EXPECT_NE(FindRecord(recs, "CONFIG.SYS"), nullptr);
    /* The user learns that a folder of the walk could not be read. */
    EXPECT_NE(job.err.find("C:\\B/"), std::string::npos) << job.err;

    ASSERT_TRUE(EndedCleanly(ft.Analyse()));
    EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
}

/* ---- Files and folders the job may not read --------------------------- */

/* Runs a program as the user nobody, or reports why it cannot. */
bool CanRunAsNobody(std::string *why)
{
    if (geteuid() != 0) {
        *why = "the test runs as an ordinary user, whose own files stay readable to it";
        return false;
    }
    if (access("/usr/bin/setpriv", X_OK) != 0) {
        *why = "setpriv is not installed";
        return false;
    }
    return true;
}

TEST_P(WalkFaults, FilesAndFoldersThatCannotBeRead)
{
    std::string why;
    if (!CanRunAsNobody(&why))
        GTEST_SKIP() << why;
    FaultTree ft;
    ft.tree.Write("c/open.txt", kNine);
    ft.tree.Write("c/secret.txt", kNine);
    ft.tree.Write("c/locked/inner.txt", kNine);
    ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
    /* nobody may walk the tree and write the store and the report. */
    for (const char *dir : {"", "c", "c/HOME", "work"})
        ASSERT_EQ(chmod(ft.tree.Path(dir).c_str(), 0777), 0);
    ASSERT_EQ(chmod(ft.tree.Path("c/secret.txt").c_str(), 0), 0);
    ASSERT_EQ(chmod(ft.tree.Path("c/locked").c_str(), 0), 0);

    RunResult job = ft.Job({"--uid", "65534"});
    if (job.exitStatus == 77)
        GTEST_SKIP() << "cannot drop to the user nobody: " << job.err;
    ASSERT_TRUE(EndedCleanly(job));
    std::vector<CsvRecord> recs = OnlyCapsule(ft);
    EXPECT_NE(FindRecord(recs, "open.txt"), nullptr);
    /* Sized but not read: no record, whose CRC 0 every later check would
     * report as a change; the file is named instead. */
    EXPECT_EQ(FindRecord(recs, "secret.txt"), nullptr);
    EXPECT_NE(job.err.find(" Left out (cannot read it, rc 5): C:\\secret.txt\r\n"), std::string::npos)
        << job.err;
    EXPECT_EQ(FindRecord(recs, "locked/inner.txt"), nullptr);
    EXPECT_NE(job.err.find("C:\\locked/"), std::string::npos)
        << "the folder that could not be searched is named: " << job.err;

    /* An analysis as root reads every file; none is reported changed. */
    ASSERT_TRUE(EndedCleanly(ft.Analyse()));
    EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
}

/* ---- A tree deeper than the path limit -------------------------------- */

TEST_P(WalkFaults, TreeDeeperThanThePathLimit)
{
    /* Levels of 19 characters and a "/": C:\ and 13 levels make 263, past
     * the 259 characters an OS/2 path may have. */
    FaultTree ft;
    std::string rel;
    std::vector<std::string> fileRels;
    for (int level = 0; level < 16; level++) {
        rel += std::string(18, (char)('a' + level)) + "/";
        std::string fileRel = rel + "f" + std::to_string(level);
        ft.tree.Write("c/" + fileRel, "level " + std::to_string(level));
        fileRels.push_back(fileRel);
    }

    RunResult job = ft.Job();
    ASSERT_TRUE(EndedCleanly(job));
    std::vector<CsvRecord> recs = OnlyCapsule(ft);
    for (const std::string &fileRel : fileRels) {
        SCOPED_TRACE(fileRel);
        bool fits = 3 + fileRel.size() < 260;
        EXPECT_EQ(FindRecord(recs, fileRel) != nullptr, fits);
    }
    for (const CsvRecord &rec : recs)
        EXPECT_LT(3 + rec.path.size(), 260u) << rec.path;
    /* What is left out is named on the diagnostic channel. */
    EXPECT_NE(job.err.find("Left out (path too long): "), std::string::npos) << job.err;

    ASSERT_TRUE(EndedCleanly(ft.Analyse()));
    EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
}

/* ---- Special files in the walked tree --------------------------------- */

TEST_P(WalkFaults, LinkLoopPipeSocketAndDeviceAreNotRecorded)
{
    FaultTree ft;
    ft.tree.Write("c/special/regular.txt", kNine);
    const std::string dir = ft.tree.Path("c/special");
    fs::create_symlink("loop-b", dir + "/loop-a");
    fs::create_symlink("loop-a", dir + "/loop-b");
    fs::create_directory_symlink("..", dir + "/up");
    fs::create_symlink("regular.txt", dir + "/link.txt");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);

    int fdSock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fdSock, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string sockPath = dir + "/sock";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(bind(fdSock, (struct sockaddr *)&addr, sizeof addr), 0);
    ASSERT_EQ(listen(fdSock, 1), 0);

    bool haveDevice = mknod((dir + "/zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;

    RunResult job = ft.Job({}, 30);
    close(fdSock);
    ASSERT_TRUE(EndedCleanly(job));
    std::vector<std::string> recorded;
    for (const CsvRecord &rec : RecordsUnder(OnlyCapsule(ft), "special/"))
        recorded.push_back(rec.path);
    /* Only the file and the link to it are files of the drive. */
    EXPECT_EQ(recorded, std::vector<std::string>({"special/link.txt", "special/regular.txt"}));

    ASSERT_TRUE(EndedCleanly(ft.Analyse(30)));
    EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
    if (!haveDevice)
        GTEST_SKIP() << "no device node could be made here; the rest was checked";
}

/* ---- Links that lead off the drive ------------------------------------ */

TEST(WalkFaults, LinksThatLeaveTheDriveAreNotRecorded)
{
    /* Beside the drive's root lies a file of known content; links to it
     * (absolute, relative through "..", through a linked folder) and to a
     * file that never ends must neither be recorded with that content nor
     * hold the job.  Links that stay on the drive are files of the drive. */
    FaultTree ft;
    ft.tree.Write("outside.txt", "not on drive C:\n");
    ft.tree.Mkdir("outside-dir");
    ft.tree.Write("outside-dir/inner.txt", "not on drive C:\n");
    ft.tree.Write("c/L/regular.txt", kNine);
    const std::string dir = ft.tree.Path("c/L");
    fs::create_symlink(ft.tree.Path("outside.txt"), dir + "/absolute.txt");
    fs::create_symlink("../../outside.txt", dir + "/dotdot.txt");
    fs::create_directory_symlink(ft.tree.Path("outside-dir"), dir + "/outdir");
    fs::create_symlink("outdir/inner.txt", dir + "/via-outdir.txt");
    fs::create_symlink("/proc/self/pagemap", dir + "/pagemap");
    fs::create_symlink(dir + "/regular.txt", dir + "/absolute-inside.txt");
    fs::create_symlink("../L/regular.txt", dir + "/dotdot-inside.txt");

    RunResult job = ft.Job({}, 30);
    ASSERT_TRUE(EndedCleanly(job));
    std::vector<std::string> recorded;
    for (const CsvRecord &rec : RecordsUnder(OnlyCapsule(ft), "L/")) {
        recorded.push_back(rec.path);
        EXPECT_EQ(rec.crc, SignedCrc(kNine)) << rec.path;
    }
    EXPECT_EQ(recorded, std::vector<std::string>({"L/absolute-inside.txt", "L/dotdot-inside.txt",
                                                  "L/regular.txt"}));

    ASSERT_TRUE(EndedCleanly(ft.Analyse(30)));
    EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
}

/* ---- Names that the CSV and the report must carry ---------------------- */

TEST_P(WalkFaults, NamesWithMarkupCommasSpacesAndNonAsciiRoundTrip)
{
    struct Name {
        std::string rel;            /* as the CSV holds it */
        std::string shown;          /* as the page shows it after "c:\" */
    };
    const Name names[] = {
        {"a<b>.txt", "a&lt;b&gt;.txt"},
        {"x & y.txt", "x &amp; y.txt"},
        {"it's.txt", "it&#39;s.txt"},
        {"comma, inside.txt", "comma, inside.txt"},
        {"  spaces  .txt", "  spaces  .txt"},
        {"Stra\xc3\x9f" "e.txt", "Stra\xc3\x9f" "e.txt"},
        {"\xd0\xa0\xd0\xb0\xd0\xb1\xd0\xbe\xd1\x87\xd0\xb8\xd0\xb9.txt",
         "\xd0\xa0\xd0\xb0\xd0\xb1\xd0\xbe\xd1\x87\xd0\xb8\xd0\xb9.txt"},
        {"\xff\xfe not UTF-8.txt", "\xff\xfe not UTF-8.txt"},
        {"dir <&>/inner 'q'.txt", "dir &lt;&amp;&gt;/inner &#39;q&#39;.txt"},
    };
    FaultTree ft;
    for (const Name &n : names)
        ft.tree.Write("c/" + n.rel, n.rel);
    /* No OS/2 name holds a double quote, a line feed or a backslash: the
     * CSV has no escape for the first two, and the analyser would take the
     * third for a separator and report the file missing on every check.
     * Such a name is left out, and the job says so right after its line. */
    ft.tree.Write("c/say \"hi\".txt", "quoted");
    ft.tree.Write("c/line\nfeed.txt", "line feed");
    ft.tree.Write("c/units/dev-disk-by\\x2dlabel.device", "systemd");

    RunResult job = ft.Job();
    ASSERT_TRUE(EndedCleanly(job));
    std::vector<CsvRecord> recs = OnlyCapsule(ft);
    for (const Name &n : names) {
        SCOPED_TRACE(n.rel);
        const CsvRecord *rec = FindRecord(recs, n.rel);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->crc, SignedCrc(n.rel));
    }
    for (const CsvRecord &rec : recs) {
        EXPECT_EQ(rec.path.find('"'), std::string::npos) << rec.path;
        EXPECT_EQ(rec.path.find('\n'), std::string::npos) << rec.path;
    }
    const std::string why = "Left out (the CSV cannot hold its name): ";
    EXPECT_NE(job.err.find(why + "C:\\say \"hi\".txt\r\n"), std::string::npos) << job.err;
    EXPECT_NE(job.err.find(why + "C:\\line\\x0Afeed.txt\r\n"), std::string::npos) << job.err;
    const std::string unit = "C:\\units/dev-disk-by\\x2dlabel.device";
    EXPECT_NE(job.out.find(unit + "\n"), std::string::npos) << job.out;
    EXPECT_NE(job.err.find(why + unit + "\r\n"), std::string::npos) << job.err;
    for (const CsvRecord &rec : recs)
        EXPECT_EQ(rec.path.find('\\'), std::string::npos) << rec.path;

    /* Unchanged: nothing to show.  Changed, then gone: every name shown
     * once, escaped. */
    ASSERT_TRUE(EndedCleanly(ft.Analyse()));
    EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());

    std::vector<std::string> changed, missing;
    for (const Name &n : names) {
        ft.tree.Write("c/" + n.rel, "edited " + n.rel);
        changed.push_back("CRC changed: c:\\" + n.shown);
        missing.push_back("MISSING: c:\\" + n.shown);
    }
    ASSERT_TRUE(EndedCleanly(ft.Analyse()));
    std::vector<std::string> got = ft.ChangedLines();
    std::sort(got.begin(), got.end());
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(got, changed);

    for (const Name &n : names)
        fs::remove(ft.tree.Path("c/" + n.rel));
    ASSERT_TRUE(EndedCleanly(ft.Analyse()));
    got = ft.ChangedLines();
    std::sort(got.begin(), got.end());
    std::sort(missing.begin(), missing.end());
    EXPECT_EQ(got, missing);
}

}  // namespace
