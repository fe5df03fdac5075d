/*
 * Start-up: the drive argument, the capsule list and the key press, on the
 * built program, compared byte for byte with the program's own texts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "analyser_run.h"

using namespace karvex_test;

namespace {

const std::string kUsage = kBanner + "\n" + "Usage: os2karvex.exe x:  \n" +
                           "    where x: - disk drive to analyze \n";

TEST(AnalyserArguments, RefusedArgumentsAreEchoedThenGetTheUsage)
{
    /* Each is refused by one of the three checks; none may create anything
     * or wait for a key. */
    static const struct {
        std::vector<std::string> args;
        const char *why;
    } cases[] = {
        {{"E:"}, "upper case"},
        {{"e"}, "no colon"},
        {{"ee"}, "second character not a colon"},
        {{"e:\\"}, "three characters"},
        {{"1:"}, "not a letter"},
        {{""}, "empty"},
        {{"E:", "c:"}, "only the first argument counts"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        AnalyserOutcome out = RunAnalyser(env, c.args, false);
        EXPECT_EQ(out.run.exitStatus, 0);
        EXPECT_EQ(out.run.out, kBanner + "\n\n" + c.args[0] + "\n" + kUsage);
        EXPECT_EQ(out.reportDir, "");
    }
}

TEST(AnalyserArguments, NoArgumentShowsTheBannerTwiceAndTheUsage)
{
    AnalyserEnv env;
    AnalyserOutcome out = RunAnalyser(env, {}, false);
    EXPECT_EQ(out.run.exitStatus, 0);
    EXPECT_EQ(out.run.out, kBanner + "\n\n" + kUsage);
    EXPECT_EQ(out.run.err, "");
    EXPECT_EQ(out.reportDir, "");
}

TEST(AnalyserArguments, LowerCaseLetterAndColonIsAccepted)
{
    /* e: is analysed (its store, its directories); further arguments are ignored. */
    static const std::vector<std::string> cases[] = {{"e:"}, {"e:", "extra"}};
    for (const auto &args : cases) {
        SCOPED_TRACE(args.size());
        AnalyserEnv env;
        LayOutSoundDrive(env.driveE);
        WriteCapsule(env.driveE, "[END]\r\n");
        AnalyserOutcome out = RunAnalyser(env, args);
        EXPECT_EQ(out.run.exitStatus, 0);
        EXPECT_EQ(out.console, ConsoleHead("e:", 1) + ConsoleDirs("e:") + "Success.\n");
        ASSERT_NE(out.reportDir, "");
        EXPECT_EQ(out.Page("karvex-changed.html"),
                  ChangedPage("e:\\HOME\\OS2KARVEX\\" + kCapsule + "\\crcdata.csv", ""));
    }
}

TEST(AnalyserCapsuleList, CountAndLatestFollowTheNineCharacterRule)
{
    /* A line counts when it held 9 characters as read, its line feed counted;
     * on disk the list has CR LF, which text mode reads as a line feed. */
    static const struct {
        std::string list;
        int count;
        std::string latest;
        const char *why;
    } cases[] = {
        {"20261201-101010\r\n20261202-111111\r\nabc\r\n", 2, "20261202-111111", "short line ignored"},
        {"12345678\r\n", 1, "12345678", "8 characters and a line feed"},
        {"1234567\r\n", 0, "", "7 characters and a line feed"},
        {"20261201-101010\r\n12345678", 1, "20261201-101010", "last line of 8 without a line feed"},
        {"123456789", 1, "123456789", "last line of 9 without a line feed"},
        {"20261201-101010\r\n20261202-111111\r\nab", 2, "20261202-111111", "short last line"},
        {"", 0, "", "empty list"},
        {std::string(300, 'x') + "\r\n", 2, std::string(46, 'x'), "300 characters come in two pieces"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        env.driveC.Write("home/OS2KARVEX/os2karvex.list", c.list);
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        /* No capsule of that name exists, so the CSV is not read, and the
         * run names the first cause of that. */
        EXPECT_EQ(out.run.exitStatus, 1);
        const std::string why =
            c.count == 0 ? "c:\\HOME\\OS2KARVEX\\os2karvex.list lists no capsule"
                         : "c:\\HOME\\OS2KARVEX\\" + c.latest +
                               "\\crcdata.csv could not be read (No such file or directory)";
        EXPECT_EQ(out.console, MaskTimes(ConsoleRun(c.count, kCsvNotRead, "", NoneCompared(why))));
        ASSERT_NE(out.reportDir, "");
        std::string page = out.Page("karvex-changed.html");
        EXPECT_EQ(page.substr(0, page.find("\r\n")),
                  "<P>  CSV: [c:\\HOME\\OS2KARVEX\\" + c.latest + "\\crcdata.csv]");
    }
}

TEST(AnalyserCapsuleList, TheLastListedCapsuleIsComparedNotTheNewestByName)
{
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    env.driveC.Write("gone.txt", "");
    WriteCapsule(env.driveC, Record("gone.txt", "") + "[END]\r\n", "20301231-235959", false);
    WriteCapsule(env.driveC, Record("later.txt", "x") + "[END]\r\n", "20200101-000000", false);
    env.driveC.Write("home/OS2KARVEX/os2karvex.list", "20301231-235959\r\n20200101-000000\r\n");
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    EXPECT_EQ(out.console, ConsoleRun(2, "later.txt\r"));
    EXPECT_EQ(out.Page("karvex-changed.html"),
              ChangedPage("c:\\HOME\\OS2KARVEX\\20200101-000000\\crcdata.csv",
                          "MISSING: c:\\later.txt\n"));
}

TEST(AnalyserKey, NothingIsCreatedBeforeTheKey)
{
    /* The key never comes: the run must stop at the prompt, visible although
     * stdout is a pipe, with no report directory yet. */
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    RunOptions opt;
    opt.argv = {BinPath("os2karvex"), "c:"};
    opt.env = {"OS2_DRIVE_C=" + env.driveC.Root(), "OS2_DRIVE_E"};
    opt.cwd = env.cwd.Root();
    opt.usePty = true;
    opt.keyAfter = "this text never appears";
    opt.timeoutSeconds = 2;
    RunResult res = karvex_test::Run(opt);
    EXPECT_TRUE(res.timedOut);
    EXPECT_EQ(res.out, ConsoleHead("c:", 0).substr(0, ConsoleHead("c:", 0).find("Creating")));
    EXPECT_TRUE(std::filesystem::is_empty(env.cwd.Root()));
}

TEST(AnalyserKey, KeyFromAPipeServesToo)
{
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    WriteCapsule(env.driveC, "[END]\r\n");
    AnalyserOutcome out = RunAnalyser(env, {"c:"}, false);
    EXPECT_EQ(out.run.exitStatus, 0);
    EXPECT_EQ(out.console, ConsoleRun(1, ""));
}

}  // namespace
