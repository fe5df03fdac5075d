/*
 * Where the built programs write, what another process plants or turns:
 * the capsule list as a link to a file of the drive, the store (or the
 * folder above it) turned between a folder of the drive and one off it
 * while karvex-agent --collect runs again and again, and the analyser's
 * logo source as a named pipe or a link to a device.  Nothing may be written
 * through what was planted, no run may wait on it, a capsule said to be
 * listed must be listed in the store on the drive, and the logo is the
 * picture or left out with its line.  One thread and four, each way the
 * host layer can open (its fallbacks forced); the turning is bounded by
 * runs, never by time.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adversary.h"
#include "faults.h"
#include "modes.h"

namespace {

namespace fs = std::filesystem;

using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::Lines;
using karvex_test::RunOptions;
using karvex_test::RunResult;

/* The ways of opening, as KARVEX_HOST_WITHOUT names the fallbacks forced. */
const char *const kWays[] = {"", "openat2", "proc", "openat2,proc"};
const int kRounds = 8;                  /* runs under each turning link */

class WriteRace : public karvex_test::BothModes {};

RunResult Collect(const FaultTree &ft, const char *pszWay, const char *pszProgram = "karvex-agent",
                  const std::vector<std::string> &moreEnv = {})
{
    RunOptions opt;
    opt.argv = {karvex_test::BinPath(pszProgram), "--collect"};
    opt.env = {"DISPLAY", "OS2_DRIVE_C=" + ft.tree.Path("c"), "OS2_BOOT_DRIVE=C",
               "HOME=C:\\HOME", std::string("KARVEX_HOST_WITHOUT=") + pszWay};
    opt.env.insert(opt.env.end(), moreEnv.begin(), moreEnv.end());
    opt.cwd = ft.tree.Path("work");
    opt.timeoutSeconds = 60;
    return karvex_test::Run(opt);
}

std::string LastLine(const std::string &out)
{
    std::vector<std::string> lines = Lines(out);
    return lines.empty() ? "" : lines.back();
}

/* Everything below a host folder, for a failure message. */
std::string Contents(const std::string &dir)
{
    std::string s;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        s += e.path().string() + "\n";
    return s;
}

/* A list planted as a link to the boot drive's CONFIG.SYS: appended
 * through, the name of a capsule would end up in the system's settings. */
TEST_P(WriteRace, AListPlantedAsALinkIsNeverAppendedThrough)
{
    for (const char *pszWay : kWays) {
        SCOPED_TRACE(std::string("without \"") + pszWay + "\"");
        FaultTree ft;
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
        ft.tree.Mkdir("c/HOME/OS2KARVEX");
        ASSERT_EQ(symlink("../../CONFIG.SYS", ft.tree.Path("c/HOME/OS2KARVEX/os2karvex.list").c_str()), 0);
        RunResult r = Collect(ft, pszWay);
        EXPECT_TRUE(EndedCleanly(r, 1)) << r.out << r.err;
        EXPECT_EQ(ft.tree.Read("c/CONFIG.SYS"), "REM\r\n");
        std::string last = LastLine(r.out);
        EXPECT_EQ(last.rfind("Capsule ", 0), 0u) << r.out;
        EXPECT_NE(last.find(" not listed: the capsule list could not be opened (it is a link, not a file)"),
                  std::string::npos)
            << last;
    }
}

/* What the job met where it writes, said as what it is: the error's own
 * text would say a missing file or a denied access, and send the user
 * looking for the wrong cause.  crcdata.new is planted in the capsule's
 * folder right after the job makes it (karvex_agent_plant). */
TEST_P(WriteRace, ARefusedWriteSaysWhatStoodThere)
{
    const std::string kList = "c/HOME/OS2KARVEX/os2karvex.list";
    struct Case {
        const char *why;
        std::function<bool(const FaultTree &)> plant;   /* false: not here, skip */
        std::vector<std::string> plantEnv;
        const char *said;
    } cases[] = {
        {"the list a link to CONFIG.SYS",
         [&](const FaultTree &ft) { return symlink("../../CONFIG.SYS", ft.tree.Path(kList).c_str()) == 0; },
         {}, "the capsule list could not be opened (it is a link, not a file)"},
        {"the list a link off the drive",
         [&](const FaultTree &ft) {
             return symlink(ft.tree.Path("secret.txt").c_str(), ft.tree.Path(kList).c_str()) == 0;
         },
         {}, "the capsule list could not be opened (it is a link, not a file)"},
        {"the list a named pipe",
         [&](const FaultTree &ft) { return mkfifo(ft.tree.Path(kList).c_str(), 0600) == 0; },
         {}, "the capsule list could not be opened (it is a named pipe, not a file)"},
        {"the list a device",
         [&](const FaultTree &ft) {
             return mknod(ft.tree.Path(kList).c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         {}, "the capsule list could not be opened (it is a device, not a file)"},
        {"the list a second name of CONFIG.SYS",
         [&](const FaultTree &ft) {
             return link(ft.tree.Path("c/CONFIG.SYS").c_str(), ft.tree.Path(kList).c_str()) == 0;
         },
         {}, "the capsule list could not be opened (it is a file with a second name)"},
        {"crcdata.new a link to CONFIG.SYS", [](const FaultTree &) { return true; },
         {"KARVEX_TEST_PLANT_IN=20", "KARVEX_TEST_PLANT_NAME=crcdata.new",
          "KARVEX_TEST_PLANT_TARGET=../../../CONFIG.SYS"},
         "crcdata.csv could not be created (it is a link, not a file)"},
    };
    for (const Case &c : cases) {
        for (const char *pszWay : kWays) {
            SCOPED_TRACE(std::string(c.why) + ", without \"" + pszWay + "\"");
            FaultTree ft;
            ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
            ft.tree.Write("secret.txt", "SECRET");
            ft.tree.Mkdir("c/HOME/OS2KARVEX");
            if (!c.plant(ft)) {
                /* A device node needs the right to make one. */
                if (errno != EPERM)
                    ADD_FAILURE() << "not planted: " << strerror(errno);
                continue;
            }
            RunResult r = Collect(ft, pszWay, "karvex_agent_plant", c.plantEnv);
            EXPECT_TRUE(EndedCleanly(r, 1)) << r.out << r.err;
            EXPECT_EQ(ft.tree.Read("c/CONFIG.SYS"), "REM\r\n");
            EXPECT_EQ(ft.tree.Read("secret.txt"), "SECRET");
            EXPECT_EQ(r.err.find("not planted"), std::string::npos) << r.err;
            std::string last = LastLine(r.out);
            EXPECT_EQ(last.rfind("Capsule ", 0), 0u) << r.out;
            EXPECT_NE(last.find(c.said), std::string::npos) << last;
        }
    }
}

/* The store, or the folder above it, turned between a folder of the drive
 * and one off it while jobs run: nothing is ever created or written off the
 * drive, and a capsule a job says it listed is listed, whole, in the store
 * on the drive. */
TEST_P(WriteRace, AStoreTurnedOffTheDriveNeverTakesACapsule)
{
    struct Case {
        const char *why;
        const char *link;           /* the turned link, below c/ */
        const char *inside;         /* its target on the drive, relative */
        const char *storeReal;      /* the store as it is on the drive, below c/ */
    } cases[] = {
        {"the store", "HOME/OS2KARVEX", "OS2KARVEX.real", "HOME/OS2KARVEX.real"},
        {"the folder above the store", "HOME", "HOME.real", "HOME.real/OS2KARVEX"},
    };
    for (const Case &c : cases) {
        for (const char *pszWay : kWays) {
            SCOPED_TRACE(std::string(c.why) + ", without \"" + pszWay + "\"");
            FaultTree ft;
            ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
            fs::remove_all(ft.tree.Path("c/HOME"));
            ft.tree.Mkdir(std::string("c/") + c.storeReal);
            if (std::string(c.link) != "HOME")
                ft.tree.Mkdir("c/HOME");
            ft.tree.Mkdir("outside");
            const std::string link = ft.tree.Path(std::string("c/") + c.link);
            ASSERT_EQ(symlink(c.inside, link.c_str()), 0);
            std::vector<std::string> listed;
            {
                karvex_test::LinkTurner turner(link, {c.inside, ft.tree.Path("outside")});
                for (int i = 0; i < kRounds; i++) {
                    RunResult r = Collect(ft, pszWay);
                    ASSERT_FALSE(r.timedOut);
                    ASSERT_EQ(r.termSignal, 0);
                    std::string last = LastLine(r.out);
                    if (last.rfind("Capsule ", 0) == 0 && last.find(" listed: ") == 23) {
                        EXPECT_EQ(r.exitStatus, 0) << r.out;
                        listed.push_back(last.substr(8, 15));
                    }
                }
            }
            EXPECT_TRUE(fs::is_empty(ft.tree.Path("outside")))
                << "written off the drive:\n" << Contents(ft.tree.Path("outside"));
            std::string store = std::string("c/") + c.storeReal;
            std::string list = ft.tree.Exists(store + "/os2karvex.list")
                                   ? ft.tree.Read(store + "/os2karvex.list") : "";
            for (const std::string &name : listed) {
                SCOPED_TRACE(name);
                EXPECT_NE(list.find(name + "\r\n"), std::string::npos) << list;
                EXPECT_TRUE(ft.tree.Exists(store + "/" + name + "/crcdata.csv"));
            }
        }
    }
}

const char kPicture[] = "\x89PNG\r\n\x1A\n the kit's own picture";
const char kSecret[] = "SECRET off the drive";

/* The analyser's logo source, karvex.png in its working directory, as a
 * named pipe, a link to a device, a link out of the working folder, or a
 * link turned between the picture and a file outside it: no run waits on
 * it or copies without end, the logo in the report is the picture, the
 * kit's own (a link out is a missing file), or none with the log line that
 * names the copy that failed, and it is never the outside file's bytes. */
TEST_P(WriteRace, TheLogoIsThePictureOrLeftOutWithItsLine)
{
    struct Case {
        const char *why;
        const char *pszLink;    /* nullptr: a named pipe; "" the outside secret */
        bool fTurned;
    } cases[] = {
        {"a named pipe", nullptr, false},
        {"a link to /dev/zero", "/dev/zero", false},
        {"a link out of the working folder", "", false},
        {"a link turned between the picture and a file outside", "picture.png", true},
    };
    for (const Case &c : cases) {
        for (const char *pszWay : kWays) {
            SCOPED_TRACE(std::string(c.why) + ", without \"" + pszWay + "\"");
            FaultTree ft;
            ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
            RunResult job = ft.Job();
            ASSERT_TRUE(EndedCleanly(job)) << job.out << job.err;
            ft.tree.Write("work/picture.png", kPicture);
            ft.tree.Write("secret.txt", kSecret);
            const std::string logo = ft.tree.Path("work/karvex.png");
            const std::string secret = ft.tree.Path("secret.txt");
            const std::string shipped = karvex_test::ReadFile(karvex_test::BinPath("karvex.png"));
            if (c.pszLink == nullptr)
                ASSERT_EQ(mkfifo(logo.c_str(), 0600), 0);
            else
                ASSERT_EQ(symlink(c.pszLink[0] != '\0' ? c.pszLink : secret.c_str(), logo.c_str()), 0);
            ft.moreEnv = {std::string("KARVEX_HOST_WITHOUT=") + pszWay};
            for (int i = 0; i < (c.fTurned ? kRounds : 1); i++) {
                RunResult r;
                if (c.fTurned) {
                    karvex_test::LinkTurner turner(logo, {"picture.png", secret});
                    r = ft.Analyse(60);
                } else {
                    r = ft.Analyse(60);
                }
                ASSERT_TRUE(EndedCleanly(r)) << r.out << r.err;
                std::string copy = ft.Page("logo.jpg");
                EXPECT_NE(copy, kSecret);
                /* A link out of the working folder opens as a missing file,
                 * so the kit's own logo stands in for it. */
                if (copy != kPicture && copy != shipped) {
                    EXPECT_EQ(copy, "") << copy.size() << " bytes";
                    EXPECT_NE(r.err.find("DosCopy(karvex.png,...) - rc "), std::string::npos) << r.err;
                }
            }
        }
    }
}

KARVEX_BOTH_MODES(WriteRace);

}  // namespace
