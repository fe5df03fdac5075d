/*
 * A report page planted as a link in the report folder the analyser has
 * just made, before it writes a page there (os2karvex_plant, plant_wrap):
 * the link's target, a system file of the drive or a file off it, keeps
 * every byte; the run names the page and what stood at its name, and ends
 * with status 1, never "Success.".  The report folder lies on the drive or
 * off every drive; one thread and four, each way the host layer opens.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "analyser_run.h"
#include "modes.h"

using namespace karvex_test;

namespace {

/* The ways of opening, as KARVEX_HOST_WITHOUT names the fallbacks forced. */
const char *const kWays[] = {"", "openat2", "proc", "openat2,proc"};

const char kConfig[] = "PROTSHELL\r\n";
const char kOutside[] = "NOT THE KIT'S\r\n";

class PlantedPage : public BothModes {};

TEST_P(PlantedPage, APageLinkedToAFileIsNeverWrittenThrough)
{
    struct Case {
        const char *why;
        const char *page;
        bool onDrive;               /* the report folder on C:, the run there */
        bool toConfig;              /* the link to C:'s CONFIG.SYS, else off the drive */
    } cases[] = {
        {"changed-files page to CONFIG.SYS, report off the drives", "karvex-changed.html", false, true},
        {"changed-files page off the drive, report off the drives", "karvex-changed.html", false, false},
        {"index page to CONFIG.SYS, report off the drives", "report.html", false, true},
        {"index page off the drive, report off the drives", "report.html", false, false},
        {"changed-files page to CONFIG.SYS, report on the drive", "karvex-changed.html", true, true},
        {"index page off the drive, report on the drive", "report.html", true, false},
    };
    for (const char *pszWay : kWays) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.why) + ", without \"" + pszWay + "\"");
            AnalyserEnv env;
            TempTree outside;
            LayOutSoundDrive(env.driveC);
            env.driveC.Write("CONFIG.SYS", kConfig);
            outside.Write("kept.txt", kOutside);
            WriteCapsule(env.driveC, Record("CONFIG.SYS", kConfig) + "[END]\r\n");
            env.program = "os2karvex_plant";
            env.logo = false;
            if (c.onDrive)
                env.hostCwd = env.driveC.Root();
            std::string target = c.toConfig ? env.driveC.Path("CONFIG.SYS") : outside.Path("kept.txt");
            env.moreEnv = {std::string("KARVEX_HOST_WITHOUT=") + pszWay,
                           "KARVEX_TEST_PLANT_IN=Karvex-report-",
                           std::string("KARVEX_TEST_PLANT_NAME=") + c.page,
                           "KARVEX_TEST_PLANT_TARGET=" + target};

            AnalyserOutcome out = RunAnalyser(env, {"c:"}, false);
            EXPECT_EQ(env.driveC.Read("CONFIG.SYS"), kConfig);
            EXPECT_EQ(outside.Read("kept.txt"), kOutside);
            EXPECT_EQ(out.run.exitStatus, 1) << out.console << out.run.err;
            EXPECT_EQ(out.console.find("Success."), std::string::npos) << out.console;
            EXPECT_NE(out.console.find(std::string("The page Karvex-report-YYYYMMDD-HHMMSS\\") + c.page +
                                       " could not be written (it is a link, not a file).\n"),
                      std::string::npos)
                << out.console;
            EXPECT_EQ(out.run.err.find("not planted"), std::string::npos) << out.run.err;

            /* The planted name is still the link: not replaced by a page either. */
            std::string reportDir = out.reportDir;
            if (c.onDrive) {
                for (const auto &e : std::filesystem::directory_iterator(env.driveC.Root()))
                    if (e.path().filename().string().rfind("Karvex-report-", 0) == 0)
                        reportDir = e.path().string();
            }
            ASSERT_FALSE(reportDir.empty()) << out.console;
            struct stat st;
            ASSERT_EQ(lstat((reportDir + "/" + c.page).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
    }
}

KARVEX_BOTH_MODES(PlantedPage);

}  // namespace
