/*
 * Jobs of several karvex-agent --collect processes on one capsule store at
 * once, each held at a file of its walk (hold_wrap) so that they overlap
 * every time, on a clock the test sets (clock_wrap) so that they meet in
 * one second every time and their waits cost no time:
 *
 *   - a job that walks the store while another job writes its capsule
 *     leaves that job's crcdata.new out, named, and counted: recorded, it
 *     would be missing once the other job renames it;
 *   - ten jobs started in one second all take a capsule, each in a second
 *     of its own, however many names ahead of it are taken.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "faults.h"
#include "modes.h"
#include "window_xsupport.h"

namespace {

using karvex_test::BackgroundRun;
using karvex_test::BinPath;
using karvex_test::FaultTree;
using karvex_test::Lines;
using karvex_test::RecordOf;

const char kClock[] = "KARVEX_TEST_CLOCK=20261226-001738";
const char kEnd[] = "[END]\r\n";

class SharedStore : public karvex_test::BothModes {};

/* karvex-agent --collect on drive C: of the tree with the store
 * C:\HOME\OS2KARVEX, held at holdAt ("" for its first file) until the test
 * lets the hold named hold go. */
std::unique_ptr<BackgroundRun> Collect(const FaultTree &ft, const std::string &hold,
                                       const std::string &holdAt)
{
    ft.tree.Mkdir("holds/" + hold);
    std::vector<std::string> env = {"OS2_DRIVE_C=" + ft.tree.Path("c"), "OS2_BOOT_DRIVE=C",
                                    "HOME=C:\\HOME", "DISPLAY", kClock,
                                    "KARVEX_TEST_HOLD=" + ft.tree.Path("holds/" + hold),
                                    holdAt.empty() ? "KARVEX_TEST_HOLD_AT"
                                                   : "KARVEX_TEST_HOLD_AT=" + holdAt};
    return std::make_unique<BackgroundRun>(
        std::vector<std::string>{BinPath("karvex_agent_clock"), "--collect"}, env,
        ft.tree.Path("work"));
}

bool Held(const FaultTree &ft, const std::string &hold)
{
    return ft.tree.Exists("holds/" + hold + "/held");
}

void LetGo(const FaultTree &ft, const std::string &hold)
{
    ft.tree.Write("holds/" + hold + "/go", "");
}

/* The last line of a job's standard output. */
std::string LastLine(const std::string &out)
{
    std::vector<std::string> lines = Lines(out);
    return lines.empty() ? "" : lines.back();
}

/* The first job is held at CONFIG.SYS, the root's last file, with its
 * crcdata.new written but for that record; the second walks the store
 * meanwhile and is held there too; the first ends, renaming its CSV, and
 * then the second, whose capsule is the latest.  Each row also leaves an
 * unfinished CSV of a job that never ended in a store, which is left out
 * the same way; a crcdata.new elsewhere is an ordinary file. */
TEST_P(SharedStore, AnotherJobsUnfinishedCsvIsLeftOutAndNamed)
{
    struct Case {
        const char *why;
        const char *stale;          /* a crcdata.new left by a job that never ended, "" none */
        const char *ordinary;       /* a crcdata.new that is no capsule's, "" none */
    } cases[] = {
        {"the running job's alone", "", ""},
        {"and a killed job's in the same store", "HOME/OS2KARVEX/20200101-000000/crcdata.new", ""},
        {"and a killed job's in another store, spelled in other letters",
         "home/os2karvex/20200101-000000/CRCDATA.NEW", "home/os2karvex/notes/crcdata.new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        ft.tree.Write("c/A/first.txt", "first");
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
        if (*c.stale)
            ft.tree.Write(std::string("c/") + c.stale, "\"x\",\"1\",\"0\"\r\n");
        if (*c.ordinary)
            ft.tree.Write(std::string("c/") + c.ordinary, "notes");

        std::unique_ptr<BackgroundRun> first = Collect(ft, "first", "CONFIG.SYS");
        ASSERT_TRUE(karvex_test::WaitUntil([&] { return Held(ft, "first") || !first->Running(); }, 30000));
        ASSERT_TRUE(Held(ft, "first")) << first->Out() << first->Err();
        std::unique_ptr<BackgroundRun> second = Collect(ft, "second", "CONFIG.SYS");
        ASSERT_TRUE(karvex_test::WaitUntil([&] { return Held(ft, "second") || !second->Running(); }, 30000));
        ASSERT_TRUE(Held(ft, "second")) << second->Out() << second->Err();
        LetGo(ft, "first");
        ASSERT_EQ(first->Wait(30000), 0) << first->Out() << first->Err();
        LetGo(ft, "second");
        ASSERT_EQ(second->Wait(30000), 0) << second->Out() << second->Err();

        const std::vector<std::string> names = {"20261226-001738", "20261226-001739"};
        ASSERT_EQ(ft.ListNames(), names);
        std::vector<std::string> leftOut = {"HOME/OS2KARVEX/" + names[0] + "/crcdata.new"};
        if (*c.stale)
            leftOut.push_back(c.stale);
        std::string recorded = RecordOf("A/first.txt", "first");
        if (*c.ordinary)
            recorded += RecordOf(c.ordinary, "notes");
        EXPECT_EQ(ft.Csv(names[1]), recorded + RecordOf("CONFIG.SYS", "REM\r\n") + kEnd);
        for (const std::string &rel : leftOut)
            EXPECT_NE(second->Err().find(" Left out (another job's unfinished capsule): C:\\" + rel +
                                         "\r\n"), std::string::npos) << rel << "\n" << second->Err();
        const int cRecords = *c.ordinary ? 3 : 2;
        EXPECT_EQ(LastLine(second->Out()), "Capsule " + names[1] + " listed: " +
                                           std::to_string(cRecords) + " files recorded, " +
                                           std::to_string(leftOut.size()) + " left out")
            << second->Out();

        /* The latest capsule compared now: nothing has changed. */
        karvex_test::RunResult a = ft.Analyse();
        ASSERT_EQ(a.exitStatus, 0) << a.out << a.err;
        EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
    }
}

/* Ten jobs in one second: each takes the first name no other job holds,
 * waiting a second for every name ahead of it that is taken, and none is
 * refused; the clock is right, so no listed capsule is ahead of it.  Every
 * job is held at its first file until all have named their capsules or
 * ended, so that no job lists its capsule before the others have looked. */
TEST_P(SharedStore, TenJobsInOneSecondEachTakeACapsule)
{
    const int kJobs = 10;
    FaultTree ft;
    ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
    std::vector<std::unique_ptr<BackgroundRun>> jobs;
    for (int i = 0; i < kJobs; i++)
        jobs.push_back(Collect(ft, std::to_string(i), ""));
    ASSERT_TRUE(karvex_test::WaitUntil([&] {
        for (int i = 0; i < kJobs; i++)
            if (!Held(ft, std::to_string(i)) && jobs[i]->Running())
                return false;
        return true;
    }, 60000));
    for (int i = 0; i < kJobs; i++)
        LetGo(ft, std::to_string(i));

    std::set<std::string> names;
    for (int i = 0; i < kJobs; i++) {
        SCOPED_TRACE("job " + std::to_string(i));
        EXPECT_EQ(jobs[i]->Wait(30000), 0) << jobs[i]->Out();
        std::string last = LastLine(jobs[i]->Out());
        ASSERT_EQ(last.rfind("Capsule ", 0), 0u) << jobs[i]->Out();
        std::string name = last.substr(8, 15);
        EXPECT_EQ(last.rfind("Capsule " + name + " listed: 1 files recorded, ", 0), 0u) << last;
        EXPECT_EQ(ft.Csv(name), RecordOf("CONFIG.SYS", "REM\r\n") + kEnd);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), (size_t)kJobs);
    std::vector<std::string> listed = ft.ListNames();
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kJobs; i++)
        expected.push_back("20261226-0017" + std::to_string(38 + i));
    EXPECT_EQ(listed, expected);
}

KARVEX_BOTH_MODES(SharedStore);

}  // namespace
