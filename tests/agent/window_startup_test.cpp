/*
 * The built agent without a display: its start-up up to Presentation
 * Manager (the capsule store directory and its trace line), then the
 * message that there is no display and a nonzero status; and --collect,
 * which needs none.
 */
#include <gtest/gtest.h>

#include "support.h"

using namespace karvex_test;

namespace {

RunResult RunAgent(const TempTree &tree, const std::vector<std::string> &env,
                   const std::vector<std::string> &args = {})
{
    RunOptions opt;
    opt.argv = {BinPath("karvex-agent")};
    opt.argv.insert(opt.argv.end(), args.begin(), args.end());
    opt.env = {"DISPLAY", "OS2_DRIVE_C=" + tree.Path("c"), "OS2_BOOT_DRIVE=C"};
    opt.env.insert(opt.env.end(), env.begin(), env.end());
    opt.cwd = tree.Path("c");
    opt.timeoutSeconds = 30;
    return Run(opt);
}

TEST(AgentStartup, CreatesTheStoreOnceWithATraceLine)
{
    struct Case {
        const char *name;
        std::vector<std::string> env;
        const char *line;           /* the first start's line */
        const char *created;        /* host path under the drive */
    } cases[] = {
        {"HOME", {"HOME=C:\\HOME"}, "Creating new directory: C:\\HOME\\OS2KARVEX\n", "HOME/OS2KARVEX"},
        /* HOME is used unchanged: a trailing backslash doubles it. */
        {"HOME with a backslash", {"HOME=C:\\HOME\\"}, "Creating new directory: C:\\HOME\\\\OS2KARVEX\n",
         "HOME/OS2KARVEX"},
        /* No HOME: the store is at the root of the current drive. */
        {"no HOME", {"HOME"}, "Creating new directory: \\OS2KARVEX\n", "OS2KARVEX"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.Mkdir("c/HOME");
        RunResult first = RunAgent(tree, c.env);
        EXPECT_EQ(first.out, c.line);
        EXPECT_TRUE(tree.Exists(std::string("c/") + c.created));
        RunResult second = RunAgent(tree, c.env);
        EXPECT_EQ(second.out, "");
    }
}

TEST(AgentStartup, FileInTheStoresPlaceIsLeftAlone)
{
    TempTree tree;
    tree.Write("c/HOME/OS2KARVEX", "not a directory");
    RunResult r = RunAgent(tree, {"HOME=C:\\HOME"});
    EXPECT_EQ(r.out, "Creating new directory: C:\\HOME\\OS2KARVEX\n");
    EXPECT_EQ(tree.Read("c/HOME/OS2KARVEX"), "not a directory");
    EXPECT_FALSE(r.timedOut);
}

TEST(AgentStartup, TooLongHomeCreatesNothing)
{
    TempTree tree;
    tree.Mkdir("c/HOME");
    RunResult r = RunAgent(tree, {"HOME=C:\\HOME\\" + std::string(250, 'h')});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("HOME is too long"), std::string::npos) << r.err;
}

TEST(AgentStartup, WithoutADisplayItSaysSoAndFails)
{
    struct Case {
        const char *name;
        std::string display;        /* "" : not set */
        const char *says;
    } cases[] = {
        {"DISPLAY unset", "", "DISPLAY is not set"},
        {"no server", ":65000", "cannot open the X display \":65000\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.Mkdir("c/HOME/OS2KARVEX");
        std::vector<std::string> env{"HOME=C:\\HOME"};
        if (!c.display.empty())
            env.push_back("DISPLAY=" + c.display);
        RunResult r = RunAgent(tree, env);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_NE(r.err.find("karvex-agent: no display: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

/* --collect is the first argument or nothing: anything else is the window
 * program, which has no display here.  A capsule that cannot be listed is
 * said on the console and fails the run. */
TEST(AgentStartup, CollectWithoutADisplay)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        bool storeIsAFile;
        const char *bootDrive;      /* OS2_BOOT_DRIVE */
        int status;
        const char *out;            /* a line standard output holds */
        const char *err;            /* what standard error holds, "" for nothing */
    } cases[] = {
        {"--collect", {"--collect"}, false, "C", 0, " listed: 1 files recorded, 0 left out\n", ""},
        {"--collect, more arguments", {"--collect", "--window"}, false, "C", 0, " listed: ", ""},
        {"store is a file", {"--collect"}, true, "C", 1,
         "Snapshot refused: the capsule store D:\\HOME\\OS2KARVEX could not be created (rc 5)\n",
         "The capsule store D:\\HOME\\OS2KARVEX could not be created (rc 5)"},
        {"boot drive missing", {"--collect"}, false, "Q", 1,
         "Snapshot refused: the boot drive Q: does not exist\n",
         "The boot drive Q: does not exist; no capsule can be taken"},
        /* "qq" once gave drive Q:, a drive nobody named. */
        {"boot drive not one letter", {"--collect"}, false, "qq", 1,
         "Snapshot refused: the system names no boot drive\n",
         "The system names no boot drive; no capsule can be taken"},
        {"boot drive not a letter", {"--collect"}, false, "9", 1,
         "Snapshot refused: the system names no boot drive\n",
         "The system names no boot drive; no capsule can be taken"},
        {"another argument", {"--help"}, false, "C", 1, "", "karvex-agent: no display: "},
        {"--collect not first", {"now", "--collect"}, false, "C", 1, "",
         "karvex-agent: no display: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.Write("c/CONFIG.SYS", "REM boot\r\n");
        tree.Mkdir("d/HOME");
        if (c.storeIsAFile)
            tree.Write("d/HOME/OS2KARVEX", "not a directory");
        RunResult r = RunAgent(tree, {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=D:\\HOME",
                                      std::string("OS2_BOOT_DRIVE=") + c.bootDrive}, c.args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, c.status) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        /* A refused job is refused before its walk, not after it. */
        if (std::string(c.out).rfind("Snapshot refused: ", 0) == 0) {
            EXPECT_EQ(r.out.find("CONFIG.SYS"), std::string::npos) << r.out;
        }
        if (c.err[0] == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        bool fListed = tree.Exists("d/HOME/OS2KARVEX/os2karvex.list");
        EXPECT_EQ(fListed, c.status == 0);
        if (c.storeIsAFile) {
            EXPECT_EQ(tree.Read("d/HOME/OS2KARVEX"), "not a directory");
        }
    }
}

}  // namespace
