/*
 * Capsules that would mislead a later analysis, through the built programs
 * on fixture drives:
 *
 *   - a boot drive that is not there, or whose root cannot be searched,
 *     gives no listed capsule (a capsule of nothing compares nothing);
 *   - a job whose capsule name is listed already (the same second, a clock
 *     set back) never touches that capsule: it takes the next second's
 *     name, whether it finishes or is killed during its walk;
 *   - a job does not record the CSV it writes or the list it appends to,
 *     however HOME spells the store, so a later report does not show them
 *     changed; other files of those names are recorded;
 *   - start-up names a store or a boot drive that cannot be, and the window
 *     still opens, its jobs then refused.
 *
 * The jobs run in snapshot_driver (the agent's start-up without a window),
 * in fault_driver where the drive must change during the walk, and in
 * karvex-agent itself for the start-up lines.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "window_xsupport.h"

namespace {

using karvex_test::BinPath;
using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::Lines;
using karvex_test::Record;
using karvex_test::RecordOf;
using karvex_test::RunOptions;
using karvex_test::RunResult;

const char kEarlier[] = "20200101-000000";
const char kEnd[] = "[END]\r\n";

/* Runs a built program as the agent runs: C: on the tree's c/, the store
 * C:\HOME\OS2KARVEX, no display; env adds to that or overrides it. */
RunResult RunKit(const FaultTree &ft, const std::string &program,
                 const std::vector<std::string> &args, const std::vector<std::string> &env = {})
{
    RunOptions opt;
    opt.argv = {BinPath(program)};
    opt.argv.insert(opt.argv.end(), args.begin(), args.end());
    opt.env = {"OS2_DRIVE_C=" + ft.tree.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME", "DISPLAY",
               "TZ=UTC0"};
    opt.env.insert(opt.env.end(), env.begin(), env.end());
    opt.cwd = ft.tree.Path("work");
    return karvex_test::Run(opt);
}

/* The capsule names of the "Creating new directory:" lines of jobs. */
std::vector<std::string> CapsulesCreated(const std::string &out)
{
    const std::string kLine = "Creating new directory: C:\\HOME\\OS2KARVEX\\";
    std::vector<std::string> names;
    for (const std::string &line : Lines(out))
        if (line.rfind(kLine, 0) == 0)
            names.push_back(line.substr(kLine.size()));
    return names;
}

bool StoreHolds(const FaultTree &ft, const std::string &rel)
{
    return ft.tree.Exists(std::string(karvex_test::kStoreRel) + "/" + rel);
}

/* ---- A boot drive that cannot be walked ------------------------------------ */

/* Each row leaves a good capsule listed first; the job must not list one of
 * nothing after it. */
TEST(CapsuleFaults, BootDriveThatCannotBeWalkedListsNothing)
{
    struct Case {
        const char *why;
        std::vector<std::string> env;   /* the boot drive's mapping */
        const char *startup;            /* start-up's log line, "" for none */
        const char *line;               /* the job's last console line, after "%s" the capsule */
        bool fUnreadable;               /* d/ may not be read by the job's user */
    } cases[] = {
        {"the boot drive is not mapped", {"OS2_BOOT_DRIVE=Q"},
         "The boot drive Q: does not exist; no capsule can be taken",
         "Snapshot refused: the boot drive Q: does not exist", false},
        {"the boot drive's folder is missing", {"OS2_BOOT_DRIVE=D", "OS2_DRIVE_D=@/gone"},
         "The boot drive D: does not exist; no capsule can be taken",
         "Snapshot refused: the boot drive D: does not exist", false},
        {"the boot drive's root may not be read", {"OS2_BOOT_DRIVE=D", "OS2_DRIVE_D=@/d"}, "",
         "Capsule %s not listed: the boot drive's root could not be searched (rc 5)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
        ft.tree.Write("d/OS2/KERNEL.SYS", "kernel");
        const std::string earlierCsv = RecordOf("CONFIG.SYS", "REM\r\n") + kEnd;
        ft.WriteCapsule(kEarlier, earlierCsv);
        std::vector<std::string> env;
        for (std::string e : c.env) {
            size_t at = e.find('@');
            env.push_back(at == std::string::npos ? e : e.substr(0, at) + ft.tree.Root() + e.substr(at + 1));
        }
        std::vector<std::string> args;
        if (c.fUnreadable) {
            ASSERT_EQ(chmod(ft.tree.Path("d").c_str(), 0), 0);
            if (geteuid() == 0) {
                /* root reads every folder: the job runs as nobody, who may
                 * write the store. */
                args = {"--uid", "65534"};
                for (const char *dir : {"", "c", "c/HOME", "work", karvex_test::kStoreRel})
                    ASSERT_EQ(chmod(ft.tree.Path(dir).c_str(), 0777), 0);
                ASSERT_EQ(chmod(ft.tree.Path(std::string(karvex_test::kStoreRel) + "/os2karvex.list").c_str(), 0666), 0);
            }
        }

        RunResult r = RunKit(ft, "snapshot_driver", args, env);
        chmod(ft.tree.Path("d").c_str(), 0755);
        if (r.exitStatus == 77)
            GTEST_SKIP() << "cannot drop to the user nobody: " << r.err;
        ASSERT_TRUE(EndedCleanly(r)) << r.out;
        std::vector<std::string> created = CapsulesCreated(r.out);
        std::string line = c.line;
        if (line.find("%s") != std::string::npos) {
            ASSERT_EQ(created.size(), 1u) << r.out;
            line.replace(line.find("%s"), 2, created[0]);
        } else {
            EXPECT_TRUE(created.empty()) << "a refused job made a capsule directory\n" << r.out;
        }
        std::vector<std::string> out = Lines(r.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), line) << r.out;
        if (*c.startup != '\0')
            EXPECT_NE(r.err.find(c.startup), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("does not exist"), std::string::npos) << r.err;

        EXPECT_EQ(ft.ListNames(), std::vector<std::string>({kEarlier}));
        EXPECT_EQ(ft.Csv(kEarlier), earlierCsv);
    }
}

/* The drive's folder goes while the walk is in it: the root's own files can
 * no longer be listed, so the capsule is not whole.  The store lies on C:,
 * the walked drive is D:. */
TEST(CapsuleFaults, BootDriveRemovedDuringTheWalkListsNothing)
{
    FaultTree ft;
    ft.tree.Write("d/A/first.txt", "first");
    ft.tree.Write("d/CONFIG.SYS", "REM\r\n");
    RunResult r = RunKit(ft, "fault_driver", {"rmtree", "A/first.txt", ft.tree.Path("d")},
                         {"OS2_BOOT_DRIVE=D", "OS2_DRIVE_D=" + ft.tree.Path("d")});
    ASSERT_TRUE(EndedCleanly(r)) << r.out;
    std::vector<std::string> created = CapsulesCreated(r.out);
    ASSERT_EQ(created.size(), 1u) << r.out;
    std::vector<std::string> out = Lines(r.out);
    EXPECT_EQ(out.back().rfind("Capsule " + created[0] +
                               " not listed: the boot drive's root could not be searched (rc ", 0),
              0u) << r.out;
    EXPECT_FALSE(StoreHolds(ft, "os2karvex.list"));
}

/* ---- A capsule name that is listed already ---------------------------------- */

/* The jobs' clock (snapshot_driver_clock): it shows this instant plus what
 * the process has slept, so two jobs, or two runs, given it meet on one
 * capsule name every time and their waits cost no time. */
const char kClock[] = "KARVEX_TEST_CLOCK=20261226-001738";

TEST(CapsuleFaults, JobWithAListedCapsulesNameNeverCutsItsCsv)
{
    struct Case {
        const char *why;
        bool fOneProcess;       /* both jobs in one run, in the same second */
        bool fKilled;           /* the second job dies before CONFIG.SYS */
    } cases[] = {
        {"the same second, the second job killed in its walk", true, true},
        {"a clock set back, the second job killed in its walk", false, true},
        {"a clock set back, the second job finishing", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        ft.tree.Write("c/A/first.txt", "first");
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
        const std::string csv1 = RecordOf("A/first.txt", "first") + RecordOf("CONFIG.SYS", "REM\r\n") + kEnd;

        std::vector<std::string> kill;
        if (c.fKilled)
            kill = {"--kill-before", "CONFIG.SYS"};
        RunResult second;
        std::vector<std::string> created;
        if (c.fOneProcess) {
            std::vector<std::string> args{"--jobs", "2", "--same-second"};
            args.insert(args.end(), kill.begin(), kill.end());
            second = RunKit(ft, "snapshot_driver_clock", args, {kClock});
            created = CapsulesCreated(second.out);
        } else {
            /* The second run's clock starts where the first one's did: set
             * back to the first capsule's name. */
            RunResult first = RunKit(ft, "snapshot_driver_clock", {}, {kClock});
            ASSERT_TRUE(EndedCleanly(first));
            ASSERT_EQ(ft.ListNames().size(), 1u);
            ft.tree.Write("c/CONFIG.SYS", "REM edited\r\n");
            second = RunKit(ft, "snapshot_driver_clock", kill, {kClock});
            created = CapsulesCreated(first.out + second.out);
        }
        /* The second job's clock gave the first one's name: it waited for
         * the next second and took a directory of its own. */
        ASSERT_EQ(created.size(), 2u) << second.out;
        EXPECT_LT(created[0], created[1]) << "a capsule name was used twice";
        const std::string name = created[0];
        EXPECT_EQ(ft.Csv(name), csv1);

        if (c.fKilled) {
            EXPECT_EQ(second.termSignal, SIGKILL) << second.out << second.err;
            EXPECT_EQ(ft.ListNames(), std::vector<std::string>({name}));
        } else {
            ASSERT_TRUE(EndedCleanly(second)) << second.out;
            EXPECT_EQ(ft.ListNames(), std::vector<std::string>({name, created[1]}));
            EXPECT_EQ(ft.Csv(created[1]),
                      RecordOf("A/first.txt", "first") +
                      RecordOf("HOME/OS2KARVEX/" + name + "/crcdata.csv", csv1) +
                      RecordOf("HOME/OS2KARVEX/" + name + "/crcrules.txt", kEnd) +
                      RecordOf("HOME/OS2KARVEX/" + name + "/crcseal.txt", ft.Seal(name)) +
                      RecordOf("CONFIG.SYS", "REM edited\r\n") + kEnd);
            EXPECT_FALSE(StoreHolds(ft, created[1] + "/crcdata.new"));
        }
    }
}

/* ---- The job's own files ------------------------------------------------------ */

/* Two jobs, then an analysis with nothing changed: its page lists no file.
 * The second capsule holds the first capsule's CSV with its real content,
 * and a list and a CSV that only look like the store's (a folder "home"
 * beside "HOME", which names differing in case alone tell apart on this
 * host) are recorded like any file. */
TEST(CapsuleFaults, OwnFilesAreNotRecordedHoweverTheStoreIsSpelled)
{
    struct Case {
        const char *why;
        std::vector<std::string> env;
    } cases[] = {
        {"as the analyser spells it", {"HOME=C:\\HOME"}},
        {"in another case", {"HOME=c:\\Home"}},
        {"with a trailing backslash", {"HOME=C:\\HOME\\"}},
        {"without a drive letter", {"HOME=\\HOME"}},
        {"through ..", {"HOME=C:\\HOME\\..\\HOME"}},
        {"through another drive on the same folder", {"OS2_DRIVE_H=@/c/HOME", "HOME=H:"}},
    };
    const std::string decoyList = std::string(kEarlier) + "\r\n";
    const std::string decoyCsv = RecordOf("x", "x") + kEnd;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
        ft.tree.Write("c/home/OS2KARVEX/os2karvex.list", decoyList);
        ft.tree.Write("c/home/OS2KARVEX/crcdata.new", decoyCsv);
        std::vector<std::string> env;
        for (std::string e : c.env) {
            size_t at = e.find('@');
            env.push_back(at == std::string::npos ? e : e.substr(0, at) + ft.tree.Root() + e.substr(at + 1));
        }

        env.push_back(kClock);
        RunResult r = RunKit(ft, "snapshot_driver_clock", {"--jobs", "2", "--next-second"}, env);
        ASSERT_TRUE(EndedCleanly(r)) << r.out;
        std::vector<std::string> names = ft.ListNames();
        ASSERT_EQ(names.size(), 2u) << r.out;
        EXPECT_EQ(r.out.find("/" + names[1] + "/crcdata"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("HOME/OS2KARVEX/os2karvex.list"), std::string::npos) << r.out;

        const std::string decoys = RecordOf("home/OS2KARVEX/crcdata.new", decoyCsv) +
                                   RecordOf("home/OS2KARVEX/os2karvex.list", decoyList);
        const std::string csv1 = decoys + RecordOf("CONFIG.SYS", "REM\r\n") + kEnd;
        EXPECT_EQ(ft.Csv(names[0]), csv1);
        EXPECT_EQ(ft.Csv(names[1]), RecordOf("HOME/OS2KARVEX/" + names[0] + "/crcdata.csv", csv1) +
                                    RecordOf("HOME/OS2KARVEX/" + names[0] + "/crcrules.txt", kEnd) +
                                    RecordOf("HOME/OS2KARVEX/" + names[0] + "/crcseal.txt",
                                             ft.Seal(names[0])) +
                                    decoys + RecordOf("CONFIG.SYS", "REM\r\n") + kEnd);

        RunResult a = ft.Analyse();
        ASSERT_TRUE(EndedCleanly(a)) << a.out;
        EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
    }
}

/* ---- Start-up ------------------------------------------------------------------- */

/* karvex-agent without a display: the start-up lines, then the window's
 * start, which fails for want of a display. */
TEST(CapsuleFaults, StartupNamesAStoreOrBootDriveThatCannotBe)
{
    struct Case {
        const char *why;
        std::vector<std::string> env;
        bool fFileAtStore;          /* a file lies where the store would be */
        const char *out;            /* standard output, whole */
        const char *log;            /* the log line, after its time */
    } cases[] = {
        {"HOME a host path", {"HOME=/root"}, false, "Creating new directory: /root\\OS2KARVEX\n",
         "The capsule store /root\\OS2KARVEX could not be created (rc 3); no capsule can be stored"},
        {"a file in the store's place", {}, true, "Creating new directory: C:\\HOME\\OS2KARVEX\n",
         "The capsule store C:\\HOME\\OS2KARVEX could not be created (rc 5); no capsule can be stored"},
        {"the boot drive not mapped", {"OS2_BOOT_DRIVE=Q"}, false,
         "Creating new directory: C:\\HOME\\OS2KARVEX\n",
         "The boot drive Q: does not exist; no capsule can be taken"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        if (c.fFileAtStore)
            ft.tree.Write(karvex_test::kStoreRel, "not a directory");
        RunResult r = RunKit(ft, "karvex-agent", {}, c.env);
        EXPECT_EQ(r.out, c.out);
        std::vector<std::string> err = Lines(r.err);
        ASSERT_EQ(err.size(), 2u) << r.err;
        EXPECT_EQ(err[0].substr(0, 2), "! ") << r.err;
        EXPECT_EQ(err[0].substr(err[0].find(' ', 13) + 1), c.log) << r.err;
        EXPECT_NE(err[1].find("karvex-agent: no display"), std::string::npos) << r.err;
    }
}

/* On a display: the window opens whatever start-up said, and a press of
 * "Collect info" is refused with the reason. */
TEST(CapsuleFaults, WindowOpensWithoutABootDriveAndRefusesItsJobs)
{
    karvex_test::XServer x;
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    FaultTree ft;
    karvex_test::BackgroundRun agent(
        {BinPath("karvex-agent")},
        {"DISPLAY=" + x.Name(), "OS2_DRIVE_C=" + ft.tree.Path("c"), "OS2_BOOT_DRIVE=Q", "HOME=/root"},
        ft.tree.Path("work"));
    Window button = karvex_test::FindWindowByName(x.Dpy(), "Collect info");
    ASSERT_NE(button, 0u) << agent.Err();
    karvex_test::RunOnDisplay(x.Name(), {"xdotool", "mousemove", "--window", std::to_string(button),
                                         "10", "8", "click", "1"});
    const std::string kRefused = "BUTTON_START\nSnapshot refused: the boot drive Q: does not exist\n";
    EXPECT_TRUE(karvex_test::WaitUntil([&] { return agent.Out().find(kRefused) != std::string::npos; },
                                       20000)) << agent.Out();
    Window frame = karvex_test::FindWindowByName(x.Dpy(), "OS/2 Karvex: Agent");
    karvex_test::RunOnDisplay(x.Name(), {"xdotool", "mousemove", "--window", std::to_string(frame),
                                         "300", "20"});
    karvex_test::RunOnDisplay(x.Name(), {"xdotool", "key", "F3"});
    if (agent.Wait(10000) != 0)
        ADD_FAILURE() << "F3 did not end the agent";
    EXPECT_NE(agent.Err().find("The boot drive Q: does not exist"), std::string::npos) << agent.Err();
    EXPECT_NE(agent.Err().find("The capsule store /root\\OS2KARVEX could not be created"),
              std::string::npos) << agent.Err();
}

}  // namespace
