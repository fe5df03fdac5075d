/*
 * The analyser where a report can go wrong: a directory or page that cannot
 * be written, a drive that is not there, small allocation units, a capsule
 * name too long for the CSV path, two runs in one second.  Each on the built
 * program, on fixture drives.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <set>

#include "analyser_run.h"

namespace fs = std::filesystem;
using namespace karvex_test;

namespace {

const std::string kNotRead = "The capsule's file list could not be read: no file was compared.\n";

/* The report directory a console names on its "Creating new directory" line. */
std::string CreatedDir(const std::string &console)
{
    static const std::string kLine = "Creating new directory: ";
    size_t at = console.find(kLine);
    size_t end = console.find('\n', at);
    if (at == std::string::npos || end == std::string::npos)
        return "";
    return console.substr(at + kLine.size(), end - at - kLine.size());
}

/* A capsule listing cGone files that no longer exist: a page of some size. */
void WriteGoneCapsule(const TempTree &drive, int cGone)
{
    std::string csv;
    for (int i = 0; i < cGone; i++)
        csv += "\"gone" + std::to_string(i) + ".txt\",\"1\",\"0\"\r\n";
    WriteCapsule(drive, csv + "[END]\r\n");
}

TEST(AnalyserReportFaults, NoSuccessForAReportNotWrittenWhole)
{
    /* A directory that takes no new entry, too few file handles for the
     * pages, too little room for the changed-files page. */
    static const struct {
        const char *why;
        const char *hostCwd;
        const char *shell;
        const char *named;          /* the console line that names the loss */
        bool dirMade;
    } cases[] = {
        {"no directory", "/proc/self", "",
         "The report directory Karvex-report-YYYYMMDD-HHMMSS could not be created (rc 3).\n", false},
        {"pages that do not open", "",
         "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4; exec \"$0\" \"$@\"",
         "The page Karvex-report-YYYYMMDD-HHMMSS\\karvex-changed.html could not be written.\n", true},
        {"a page cut short", "", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"",
         "The page Karvex-report-YYYYMMDD-HHMMSS\\karvex-changed.html could not be written.\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        WriteGoneCapsule(env.driveC, 200);
        env.hostCwd = c.hostCwd;
        env.shell = c.shell;
        env.logo = false;
        AnalyserOutcome out = RunAnalyser(env, {"c:"}, false);
        EXPECT_EQ(out.run.exitStatus, 1) << out.run.err;
        EXPECT_EQ(out.console.find("Success."), std::string::npos) << out.console;
        EXPECT_NE(out.console.find(c.named), std::string::npos) << out.console;
        EXPECT_EQ(!out.reportDir.empty(), c.dirMade);
        if (!c.dirMade) {
            /* Nothing ran after the failure: the console ends with it. */
            EXPECT_EQ(out.console, ConsoleHead("c:", 1) + c.named);
        }
    }
}

TEST(AnalyserReportFaults, ADriveThatDoesNotExistIsNamedAndNothingIsRead)
{
    /* The second line says what the drive's setting holds, so that a
     * mistyped variable or path is seen without reading the layer. */
    TempTree files;
    files.Write("plain", "not a folder");
    const struct {
        const char *why;
        std::string setting;
        unsigned rc;
        std::string cause;
    } cases[] = {
        {"not mapped", "OS2_DRIVE_D", 15, "OS2_DRIVE_D is not set: no folder is that drive.\n"},
        {"mapped to an empty setting", "OS2_DRIVE_D=", 15,
         "OS2_DRIVE_D is set to nothing: no folder is that drive.\n"},
        {"mapped to a missing folder", "OS2_DRIVE_D=/nonexistent/karvex-d", 0,
         "OS2_DRIVE_D=/nonexistent/karvex-d names no folder.\n"},
        {"mapped to a file", "OS2_DRIVE_D=" + files.Path("plain"), 0,
         "OS2_DRIVE_D=" + files.Path("plain") + " names no folder.\n"},
        {"mapped to a path holding an escape", "OS2_DRIVE_D=/nonexistent/\x1b]0;x\x07", 0,
         "OS2_DRIVE_D=/nonexistent/?]0;x? names no folder.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        env.moreEnv = {c.setting};
        AnalyserOutcome out = RunAnalyser(env, {"d:"}, false);
        EXPECT_EQ(out.run.exitStatus, 1);
        const std::string head = kBanner + "\n\nd:\nDrive d: does not exist (rc ";
        ASSERT_EQ(out.console.substr(0, head.size()), head);
        std::string rest = out.console.substr(head.size());
        size_t cut = rest.find('\n') + 1;
        std::string rc = rest.substr(0, cut);
        if (c.rc != 0) {
            EXPECT_EQ(rc, std::to_string(c.rc) + ").\n");
        } else {
            /* The missing folder's code is the layer's: a drive or path error. */
            EXPECT_TRUE(rc == "15).\n" || rc == "3).\n" || rc == "2).\n") << rc;
        }
        EXPECT_EQ(rest.substr(cut), c.cause);
        /* Only the logo the test put there: no report directory. */
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(env.cwd.Root()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"karvex.png"});
    }
}

TEST(AnalyserReportFaults, FreeSpaceOfSmallUnitsIsTheExactQuotient)
{
    /* The program's own page for units this host cannot give; units of 1 KB
     * and more keep the truncating product. */
    static const struct {
        const char *given;
        const char *figures;
        const char *verdict;
    } cases[] = {
        {"512,1,40960", "0.02 GBytes (= 20 MBytes)",
         "Free space: not enough!! Let's accept that system requires 200Mb free space or more"},
        {"512,1,3000000", "1.43 GBytes (= 1464 MBytes)", "Enough free space (more than 200 Mb)"},
        {"256,2,20480", "0.01 GBytes (= 10 MBytes)", "Free space: Critical!! No free space!"},
        {"512,8,3000000", "11.44 GBytes (= 11716 MBytes)", "Enough free space (more than 200 Mb)"},
        {"2048,1,1023", "0.00 GBytes (= 0 MBytes)", "Free space: Critical!! No free space!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        WriteCapsule(env.driveC, "[END]\r\n");
        env.program = "os2karvex_fsalloc";
        env.moreEnv = {std::string("KARVEX_TEST_FSALLOC=") + c.given};
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        EXPECT_EQ(out.run.exitStatus, 0);
        ASSERT_NE(out.reportDir, "");
        std::string page = out.Page("karvex-diskspace.html");
        std::string tail = Crlf(std::string("<P> <h1>Let's check free space</h1><P> Free space: ") +
                                c.figures + "\n<P> " + c.verdict + "\n");
        ASSERT_GE(page.size(), tail.size());
        EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
    }
}

TEST(AnalyserReportFaults, ACsvPathThatDoesNotFitOpensNothing)
{
    /* "c:\HOME\OS2KARVEX\<229 x>\crcdata.csv" needs 259 bytes; cut to the
     * 255 that the path has, it would name the file crcdata beside the
     * capsule's CSV, which lists a file as changed. */
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    const std::string name(229, 'x');
    env.driveC.Write("decoy.txt", "now");
    WriteCapsule(env.driveC, Record("decoy.txt", "then") + "[END]\r\n", name);
    env.driveC.Write("home/OS2KARVEX/" + name + "/crcdata",
                     Record("decoy.txt", "then") + "[END]\r\n");
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    EXPECT_EQ(out.run.exitStatus, 1);
    EXPECT_EQ(out.console,
              ConsoleRun(1, kNotRead, "",
                         NoneCompared("c:\\HOME\\OS2KARVEX\\" + name + "\\crcdata.csv is too long a path")));
    ASSERT_NE(out.reportDir, "");
    EXPECT_EQ(out.Page("karvex-changed.html"), Crlf("<P>  CSV: []\n<PRE>\n" + kNotRead + "</PRE>\n"));
}

/* The report directory names of the seconds from t0 to t1, local time. */
std::vector<std::string> ReportNames(time_t t0, time_t t1)
{
    std::vector<std::string> names;
    for (time_t t = t0; t <= t1; t++) {
        struct tm tm;
        char sz[64];
        localtime_r(&t, &tm);
        strftime(sz, sizeof sz, "Karvex-report-%Y%m%d-%H%M%S", &tm);
        names.push_back(sz);
    }
    return names;
}

/* The report pages of a run that went well. */
const std::vector<std::string> kPages = {"karvex-changed.html", "karvex-dirs.html",
                                         "karvex-diskspace.html", "karvex-dlls.html",
                                         "logo.jpg",            "nuvrasoft-runtime.html",
                                         "report.html"};

TEST(AnalyserReportFaults, ANameAlreadyTakenWaitsForTheNextSecond)
{
    /* Directories and files hold the names of the seconds around the start:
     * the run must leave each as it was and use the first free second. */
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    WriteCapsule(env.driveC, "[END]\r\n");
    time_t now = time(nullptr);
    std::vector<std::string> taken = ReportNames(now - 1, now + 2);
    for (size_t i = 0; i < taken.size(); i++) {
        if (i % 2 == 0)
            env.cwd.Write(taken[i] + "/report.html", "earlier run");
        else
            env.cwd.Write(taken[i], "in the way");
    }
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    EXPECT_EQ(out.run.exitStatus, 0);
    EXPECT_EQ(out.console, ConsoleRun(1, ""));

    std::string used = CreatedDir(out.run.out);
    ASSERT_NE(used, "");
    EXPECT_GT(used, taken.back());
    for (size_t i = 0; i < taken.size(); i++) {
        SCOPED_TRACE(taken[i]);
        if (i % 2 == 0) {
            EXPECT_EQ(env.cwd.Read(taken[i] + "/report.html"), "earlier run");
            EXPECT_EQ(fs::directory_iterator(env.cwd.Path(taken[i]))->path().filename(), "report.html");
        } else {
            EXPECT_EQ(env.cwd.Read(taken[i]), "in the way");
        }
    }
    out.reportDir = env.cwd.Path(used);
    EXPECT_EQ(out.Entries(), kPages);
    /* The date line shows the instant of the name actually used. */
    const std::string stamp = used.substr(used.size() - 15);
    const std::string date = stamp.substr(0, 4) + "/" + stamp.substr(4, 2) + "/" + stamp.substr(6, 2) +
                             ", " + stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" +
                             stamp.substr(13, 2);
    EXPECT_NE(out.Page("report.html").find("<P>Date: " + date + "\r\n"), std::string::npos);
}

TEST(AnalyserReportFaults, TwoRunsStartedAtOnceWriteTwoReports)
{
    /* Drives C: and E: analysed at once from one folder, the key given to
     * both; each report holds its own drive's pages. */
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    LayOutSoundDrive(env.driveE);
    env.driveC.Write("c.txt", "c now");
    env.driveE.Write("e.txt", "e now");
    WriteCapsule(env.driveC, Record("c.txt", "c then") + "[END]\r\n");
    WriteCapsule(env.driveE, Record("e.txt", "e then") + "[END]\r\n");
    TempTree consoles;
    env.shell = "(\"$0\" c: >" + consoles.Path("c.out") + "; echo $? >" + consoles.Path("c.rc") +
                ") & (\"$0\" e: >" + consoles.Path("e.out") + "; echo $? >" + consoles.Path("e.rc") +
                ") & wait";
    AnalyserOutcome out = RunAnalyser(env, {}, false);
    ASSERT_EQ(out.run.exitStatus, 0);

    std::set<std::string> used;
    for (const char *drive : {"c", "e"}) {
        SCOPED_TRACE(drive);
        const std::string console = consoles.Read(std::string(drive) + ".out");
        EXPECT_EQ(consoles.Read(std::string(drive) + ".rc"), "0\n");
        EXPECT_NE(console.find("Success.\n"), std::string::npos) << console;
        std::string dir = CreatedDir(console);
        ASSERT_NE(dir, "");
        used.insert(dir);
        AnalyserOutcome one;
        one.reportDir = env.cwd.Path(dir);
        EXPECT_EQ(one.Entries(), kPages);
        EXPECT_EQ(one.Page("karvex-changed.html"),
                  ChangedPage(std::string(drive) + ":\\HOME\\OS2KARVEX\\" + kCapsule + "\\crcdata.csv",
                              "CRC changed: " + std::string(drive) + ":\\" + drive + ".txt\n"));
    }
    EXPECT_EQ(used.size(), 2u);
}

}  // namespace
