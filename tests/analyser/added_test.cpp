/*
 * os2karvex c: --added on the built program: which files of the drive are
 * listed as added since the capsule, the page karvex-added.html and its row
 * on the index, the run without --added unchanged, and the run that has no
 * capsule to compare with.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "analyser_run.h"
#include "modes.h"

using namespace karvex_test;

namespace fs = std::filesystem;

namespace {

/* Every case with the walk's own searches (one thread) and with the
 * folders listed ahead of it (four). */
class AnalyserAdded : public BothModes {};
KARVEX_BOTH_MODES(AnalyserAdded);

const std::string kStoreLine = "* DD Mon HH:MM:SS Left out (the capsule store): c:\\home/OS2KARVEX\r\n";

/* A sound drive whose capsule names every file on it (the capsule store's
 * own files are not in it, as the agent's job leaves them out). */
std::string LayOutCapsuledDrive(const TempTree &drive)
{
    LayOutSoundDrive(drive);
    drive.Write("CONFIG.SYS", "PROTSHELL\r\n");
    return Record("Mptn/Dll/so32dll.dll", "so32") + Record("os2/dll/Msg.Dll", "msg") +
           Record("os2/dll/nls.dll", "nls") + Record("os2/dll/os2om30.dll", "om30") +
           Record("CONFIG.SYS", "PROTSHELL\r\n");
}

std::string AddedPage(const std::string &body)
{
    return Crlf("<P>  CSV: [" + kCsvPathShown + "]\n<PRE>\n" + body + "</PRE>\n");
}

/* The log's lines, in any order: a left-out line of a read comes when the
 * read ends, after the walk's later lines. */
std::multiset<std::string> LogLines(const std::string &err)
{
    std::multiset<std::string> lines;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        at = end == std::string::npos ? err.size() : end + 1;
        lines.insert(line);
    }
    return lines;
}

struct TreeCase {
    const char *why;
    std::function<void(const TempTree &)> change;   /* on the capsuled drive */
    std::string added;                              /* the page's lines */
    std::string log;                                /* besides the store's line */
    std::string csvMore = "";                       /* records before the sound drive's */
};

/* Each case on a capsuled drive changed after its capsule, run with
 * --added: the page's lines, the log, "Success.". */
void RunTreeCases(const std::vector<TreeCase> &cases)
{
    for (const TreeCase &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        std::string csv = c.csvMore + LayOutCapsuledDrive(env.driveC) + "[END]\r\n";
        WriteCapsule(env.driveC, csv);
        c.change(env.driveC);
        AnalyserOutcome out = RunAnalyser(env, {"c:", "--added"});
        EXPECT_EQ(out.run.exitStatus, 0);
        ASSERT_NE(out.reportDir, "");
        EXPECT_EQ(out.Page("karvex-added.html"), AddedPage(c.added));
        EXPECT_EQ(LogLines(MaskTimes(out.run.err)), LogLines(kStoreLine + c.log));
        EXPECT_EQ(out.console.substr(out.console.size() - 9), "Success.\n");
    }
}

TEST_P(AnalyserAdded, TreesAgainstTheCapsule)
{
    const std::string t = "* DD Mon HH:MM:SS ";
    const std::vector<TreeCase> cases = {
        {"nothing new", [](const TempTree &) {}, "", ""},
        {"a new DLL", [](const TempTree &d) { d.Write("os2/dll/EVIL.DLL", "x"); },
         "ADDED: c:\\os2/dll/EVIL.DLL\n", ""},
        {"a new folder with files, in walk order: subtrees, then files; root last",
         [](const TempTree &d) {
             d.Write("NewApp/readme.txt", "r");
             d.Write("NewApp/bin/run.exe", "x");
             d.Write("os2/dll/EVIL.DLL", "x");
             d.Write("STARTUP.CMD", "x");
         },
         "ADDED: c:\\NewApp/bin/run.exe\nADDED: c:\\NewApp/readme.txt\n"
         "ADDED: c:\\os2/dll/EVIL.DLL\nADDED: c:\\STARTUP.CMD\n", ""},
        {"renamed to another case only", [](const TempTree &d) {
             fs::rename(d.Path("os2/dll/nls.dll"), d.Path("os2/dll/NLS.DLL"));
             fs::rename(d.Path("CONFIG.SYS"), d.Path("config.sys"));
         }, "", ""},
        {"the CSV's names in other case and with backslashes", [](const TempTree &d) {
             d.Write("os2/dll/deep.dll", "d");
         }, "", "", "\"OS2\\DLL\\DEEP.DLL\",\"1\",\"0\"\r\n"},
        {"a new file in an ignored folder", [](const TempTree &d) {
             d.Write("var/log/boot.log", "x");
             d.Write("Tools/IBMCPP/bin/icc.exe", "x");
         }, "", t + "Left out (ignore list \"var/log\"): c:\\var/log\r\n" +
                t + "Left out (ignore list \"ibmcpp\"): c:\\Tools/IBMCPP\r\n"},
        {"a new file in a hidden folder", [](const TempTree &d) { d.Write(".hide/evil.dll", "x"); },
         "", t + "Left out (a hidden folder): c:\\.hide\r\n"},
        {"a name with a backslash", [](const TempTree &d) { d.Write("os2/dll/a\\b.dll", "x"); },
         "", t + "Left out (the CSV cannot hold its name): c:\\os2/dll/a\\b.dll\r\n"},
        {"a file replaced by a link inside the drive", [](const TempTree &d) {
             fs::remove(d.Path("CONFIG.SYS"));
             fs::create_symlink("os2/dll/nls.dll", d.Path("CONFIG.SYS"));
         }, "", ""},
        {"the store's own files: a stray file, an unlisted capsule", [](const TempTree &d) {
             d.Write("home/OS2KARVEX/notes.txt", "x");
             d.Write("home/OS2KARVEX/20261223-090000/crcdata.csv", "[END]\r\n");
         }, "", ""},
        {"a folder named like the store elsewhere is walked", [](const TempTree &d) {
             d.Write("apps/os2karvex/evil.exe", "x");
         }, "ADDED: c:\\apps/os2karvex/evil.exe\n", ""},
    };
    RunTreeCases(cases);
}

/* On this host two names that differ in case are two files: one beside a
 * recorded file is new (a DLL planted to be loaded instead), while a
 * recorded file renamed in case alone is not.  Which file of the pair the
 * walk meets first must not matter, and the twins' lines follow the
 * walk's. */
TEST_P(AnalyserAdded, CaseTwinsAgainstTheCapsule)
{
    auto write = [](std::vector<std::string> rels) {
        return [rels](const TempTree &d) {
            for (const std::string &rel : rels)
                d.Write(rel, "x");
        };
    };
    RunTreeCases({
        {"a twin beside a recorded file", write({"os2/dll/NLS.DLL"}), "ADDED: c:\\os2/dll/NLS.DLL\n", ""},
        {"a twin beside a recorded file, after it in walk order", write({"os2/dll/TWIN.DLL", "os2/dll/twin.dll"}),
         "ADDED: c:\\os2/dll/twin.dll\n", "", Record("os2/dll/TWIN.DLL", "x")},
        {"a twin beside a recorded file, before it in walk order", write({"os2/dll/twin.dll", "os2/dll/TWIN.DLL"}),
         "ADDED: c:\\os2/dll/TWIN.DLL\n", "", Record("os2/dll/twin.dll", "x")},
        {"a twin folder beside a recorded one", write({"OS2/DLL/nls.dll"}), "ADDED: c:\\OS2/DLL/nls.dll\n", ""},
        {"a twin folder beside a recorded one, the other way round",
         write({"OS2/DLL/TWIN.DLL", "os2/dll/TWIN.DLL"}), "ADDED: c:\\os2/dll/TWIN.DLL\n", "",
         Record("OS2/DLL/TWIN.DLL", "x")},
        {"twins both recorded", write({"os2/dll/NLS.DLL"}), "", "", Record("os2/dll/NLS.DLL", "x")},
        {"a case-only rename", [](const TempTree &d) {
             fs::rename(d.Path("os2/dll/nls.dll"), d.Path("os2/dll/NLS.DLL"));
         }, "", ""},
        {"a folder renamed in case only", [](const TempTree &d) {
             fs::rename(d.Path("os2"), d.Path("OS2"));
         }, "", ""},
        {"two spellings recorded, one gone and a third in its place: that one's rename",
         [](const TempTree &d) {
             fs::remove(d.Path("os2/dll/NLS.DLL"));
             d.Write("os2/dll/Nls.Dll", "x");
         }, "", "", Record("os2/dll/NLS.DLL", "x")},
        {"a twin's line after the walk's lines", [](const TempTree &d) {
             d.Write("os2/dll/NLS.DLL", "x");
             d.Write("STARTUP.CMD", "x");
         }, "ADDED: c:\\STARTUP.CMD\nADDED: c:\\os2/dll/NLS.DLL\n", ""},
    });
}

void LayOutGoldenDrive(AnalyserEnv &env)
{
    LayOutSoundDrive(env.driveC);
    env.driveC.Write("CONFIG.SYS", "PROTSHELL=C:\\OS2\\PMSHELL.EXE\r\n");
    WriteCapsule(env.driveC, Record("CONFIG.SYS", "PROTSHELL=C:\\OS2\\PMSHELL.EXE\r\n") + "[END]\r\n");
}

/* Words after the drive that are no option are ignored; the run without
 * --added is the one of every earlier version, byte for byte.  (A word
 * that starts with "--" and is no option is refused: startup_test.) */
TEST(AnalyserAddedArgument, WithoutItTheRunIsAsBefore)
{
    static const std::vector<std::string> cases[] = {
        {"c:"}, {"c:", "added"}, {"c:", "-a"}, {"c:", "x", "-added"},
    };
    for (const auto &args : cases) {
        std::string trace;
        for (const auto &a : args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        AnalyserEnv env;
        LayOutGoldenDrive(env);
        env.driveC.Write("os2/dll/EVIL.DLL", "x");
        AnalyserOutcome out = RunAnalyser(env, args);
        EXPECT_EQ(out.run.exitStatus, 0);
        EXPECT_EQ(out.run.err, "");
        ASSERT_NE(out.reportDir, "");
        EXPECT_EQ(out.Entries(), (std::vector<std::string>{
                                     "karvex-changed.html", "karvex-dirs.html", "karvex-diskspace.html",
                                     "karvex-dlls.html", "logo.jpg", "nuvrasoft-runtime.html",
                                     "report.html"}));
        EXPECT_EQ(out.console, GoldenPage("sound/console.txt"));
        for (const char *page : {"report.html", "karvex-changed.html", "karvex-dirs.html",
                                 "karvex-dlls.html", "nuvrasoft-runtime.html"}) {
            SCOPED_TRACE(page);
            EXPECT_EQ(MaskTimes(out.Page(page)), GoldenPage(std::string("sound/") + page));
        }
    }
}

/* With it, the console and every other page stay as they were; the index
 * gets the one row after the changed-files row. */
TEST(AnalyserAddedArgument, WithItOneMorePageAndRow)
{
    AnalyserEnv env;
    LayOutGoldenDrive(env);
    AnalyserOutcome out = RunAnalyser(env, {"c:", "--added"});
    EXPECT_EQ(out.run.exitStatus, 0);
    EXPECT_EQ(MaskTimes(out.run.err), kStoreLine);
    EXPECT_EQ(out.console, GoldenPage("sound/console.txt"));
    ASSERT_NE(out.reportDir, "");
    for (const char *page : {"karvex-changed.html", "karvex-dirs.html", "karvex-dlls.html",
                             "nuvrasoft-runtime.html"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(MaskTimes(out.Page(page)), GoldenPage(std::string("sound/") + page));
    }
    const std::string row = Crlf("<tr>\n<td>\n<h3>Added files</h3>\n</td>\n<td>\n"
                                 "<P> Here is the list of files added since the capsule.\n"
                                 "<a href='karvex-added.html'>Files added since the capsule</a>\n"
                                 "\n</td>\n</tr>\n");
    std::string index = GoldenPage("sound/report.html");
    const std::string after = Crlf("Changed system files</a>\n\n</td>\n</tr>\n");
    size_t at = index.find(after);
    ASSERT_NE(at, std::string::npos);
    index.insert(at + after.size(), row);
    EXPECT_EQ(MaskTimes(out.Page("report.html")), index);
    /* The golden capsule names CONFIG.SYS alone. */
    EXPECT_EQ(out.Page("karvex-added.html"),
              AddedPage("ADDED: c:\\Mptn/Dll/so32dll.dll\nADDED: c:\\os2/dll/Msg.Dll\n"
                        "ADDED: c:\\os2/dll/nls.dll\nADDED: c:\\os2/dll/os2om30.dll\n"));
}

/* With nothing to compare against, the page says so and the run ends as a
 * run that compared nothing: a line naming the CSV and why, status 1, no
 * "Success.".  A CSV cut short is compared, and the page says what that
 * means for its lines. */
TEST(AnalyserAddedArgument, WhatTheCapsuleLeavesToCompare)
{
    const std::string noCsv =
        "The capsule's file list could not be read: there is nothing to compare the drive "
        "with, and no file was looked for.\n";
    const std::string noMemory =
        "The capsule's file list could not be held in memory: there is nothing to compare the "
        "drive with, and no file was looked for.\n";
    static const struct {
        const char *why;
        int store;                  /* 0 none, 1 empty list, 2 listed without CSV, 3 cut short,
                                       4 whole but refused the memory for its names */
        const char *csvShown;
        int status;
        /* The run's last line when it fails: the run's one no-comparison
         * line names the first cause; nullptr for the added walk's own. */
        const char *noneCompared;
    } cases[] = {
        {"no capsule store", 0, "c:\\HOME\\OS2KARVEX\\\\crcdata.csv", 1,
         "c:\\HOME\\OS2KARVEX\\os2karvex.list could not be read (No such file or directory)"},
        {"an empty list", 1, "c:\\HOME\\OS2KARVEX\\\\crcdata.csv", 1,
         "c:\\HOME\\OS2KARVEX\\os2karvex.list lists no capsule"},
        {"a listed capsule without its CSV", 2, "c:\\HOME\\OS2KARVEX\\20261222-101500\\crcdata.csv", 1,
         "c:\\HOME\\OS2KARVEX\\20261222-101500\\crcdata.csv could not be read (No such file or directory)"},
        {"a CSV without its end line", 3, "c:\\HOME\\OS2KARVEX\\20261222-101500\\crcdata.csv", 0, nullptr},
        {"no memory for the CSV's names", 4, "c:\\HOME\\OS2KARVEX\\20261222-101500\\crcdata.csv", 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        std::string csv = LayOutCapsuledDrive(env.driveC);
        env.driveC.Write("os2/dll/EVIL.DLL", "x");
        if (c.store == 1)
            env.driveC.Write("home/OS2KARVEX/os2karvex.list", "");
        if (c.store == 2)
            env.driveC.Write("home/OS2KARVEX/os2karvex.list", kCapsule + "\r\n");
        if (c.store == 3)
            WriteCapsule(env.driveC, csv);
        if (c.store == 4) {
            WriteCapsule(env.driveC, csv + "[END]\r\n");
            env.program = "os2karvex_nomem";
            env.moreEnv = {"KARVEX_TEST_NOMEM=1"};
        }
        AnalyserOutcome out = RunAnalyser(env, {"c:", "--added"});
        EXPECT_EQ(out.run.exitStatus, c.status);
        ASSERT_NE(out.reportDir, "");
        std::string page = out.Page("karvex-added.html");
        std::string head = Crlf(std::string("<P>  CSV: [") + c.csvShown + "]\n<PRE>\n");
        if (c.status == 1) {
            bool fMemory = c.store == 4;
            EXPECT_EQ(page, head + Crlf((fMemory ? noMemory : noCsv) + "</PRE>\n"));
            std::string last = MaskTimes(c.noneCompared != nullptr
                                             ? NoneCompared(c.noneCompared)
                                             : std::string("No added files were looked for: the "
                                                           "capsule's file list ") + c.csvShown +
                                                   " could not be held in memory.\n");
            ASSERT_GE(out.console.size(), last.size());
            EXPECT_EQ(out.console.substr(out.console.size() - last.size()), last);
            EXPECT_EQ(out.console.find("Success."), std::string::npos);
        } else {
            EXPECT_EQ(page, head + Crlf("ADDED: c:\\os2/dll/EVIL.DLL\n"
                                        "The capsule's file list has no end line: it is cut short, "
                                        "and files its capsule held may be listed here as added.\n"
                                        "</PRE>\n"));
            EXPECT_EQ(out.console.substr(out.console.size() - 9), "Success.\n");
        }
    }
}

/* The files held only in another case wait for the walk's end in a set of
 * their own; when it cannot be kept, their verdicts are not given, and the
 * run says so rather than end as one that found nothing more. */
TEST(AnalyserAddedArgument, TwinsThatCannotBeHeldAreNamed)
{
    AnalyserEnv env;
    WriteCapsule(env.driveC, LayOutCapsuledDrive(env.driveC) + "[END]\r\n");
    env.driveC.Write("os2/dll/NLS.DLL", "x");
    env.driveC.Write("os2/dll/EVIL.DLL", "x");
    env.program = "os2karvex_nomem";
    env.moreEnv = {"KARVEX_TEST_NOMEM_AFTER=1"};     /* the capsule's names only */
    AnalyserOutcome out = RunAnalyser(env, {"c:", "--added"});
    EXPECT_EQ(out.run.exitStatus, 1);
    ASSERT_NE(out.reportDir, "");
    EXPECT_EQ(out.Page("karvex-added.html"),
              AddedPage("ADDED: c:\\os2/dll/EVIL.DLL\n"
                        "The files named in the capsule only in another case could not all be held in "
                        "memory: some of them may be missing here.\n"));
    const std::string last = MaskTimes("Not every added file was looked for: the files the capsule's file "
                                       "list " + kCsvPathShown +
                                       " names only in another case could not be held in memory.\n");
    ASSERT_GE(out.console.size(), last.size());
    EXPECT_EQ(out.console.substr(out.console.size() - last.size()), last);
    EXPECT_EQ(out.console.find("Success."), std::string::npos);
}

/* Run from a folder of the analysed drive, the report being written there
 * is not listed; a file put there earlier is. */
TEST(AnalyserAddedArgument, OwnReportNotListed)
{
    AnalyserEnv env;
    WriteCapsule(env.driveC, LayOutCapsuledDrive(env.driveC) + "[END]\r\n");
    env.driveC.Write("work/notes.txt", "x");
    env.hostCwd = env.driveC.Path("work");
    AnalyserOutcome out = RunAnalyser(env, {"c:", "--added"});
    EXPECT_EQ(out.run.exitStatus, 0);
    std::string reportDir;
    for (const auto &e : fs::directory_iterator(env.driveC.Path("work")))
        if (e.path().filename().string().rfind("Karvex-report-", 0) == 0)
            reportDir = e.path().string();
    ASSERT_NE(reportDir, "");
    EXPECT_EQ(ReadFile(reportDir + "/karvex-added.html"), AddedPage("ADDED: c:\\work/notes.txt\n"));
}

/* A root that may be passed through but not listed (as root every folder
 * can be listed, so the run drops to the user nobody): the capsule is read,
 * but no file can be looked for, and the run does not pass for one that
 * found nothing added. */
TEST(AnalyserAddedArgument, RootThatCannotBeSearched)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run the analyser as the user nobody";
    AnalyserEnv env;
    /* Spelled as the analyser spells it: nobody cannot list the root to
     * find another case. */
    env.driveC.Write("HOME/OS2KARVEX/" + kCapsule + "/crcdata.csv", Record("CONFIG.SYS", "") + "[END]\r\n");
    env.driveC.Write("HOME/OS2KARVEX/os2karvex.list", kCapsule + "\r\n");
    env.driveC.Write("CONFIG.SYS", "");
    env.driveC.Write("EVIL.DLL", "x");
    ASSERT_EQ(chmod(env.driveC.Root().c_str(), 0311), 0);
    ASSERT_EQ(chmod(env.cwd.Root().c_str(), 0777), 0);
    env.shell = "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\"";
    AnalyserOutcome out = RunAnalyser(env, {"c:", "--added"}, false);
    chmod(env.driveC.Root().c_str(), 0700);
    EXPECT_EQ(out.run.exitStatus, 1) << out.run.err;
    ASSERT_NE(out.reportDir, "") << out.console;
    EXPECT_EQ(out.Page("karvex-changed.html"), ChangedPage(kCsvPathShown, ""));
    EXPECT_EQ(out.Page("karvex-added.html"),
              AddedPage("The root of drive c: could not be searched (rc 5): no file was looked for.\n"));
    const std::string last = "No added files were looked for: the root of drive c: could not be searched (rc 5).\n";
    ASSERT_GE(out.console.size(), last.size());
    EXPECT_EQ(out.console.substr(out.console.size() - last.size()), last);
}

}  // namespace

namespace {

/* The rules file's path as the page shows it. */
std::string RulesPathShown()
{
    std::string path = kCsvPathShown;
    return path.substr(0, path.size() - std::string("crcdata.csv").size()) + "crcrules.txt";
}

struct RulesCase {
    const char *why;
    const char *rules;              /* crcrules.txt as on disk; nullptr: none */
    std::vector<std::string> env;   /* this run's own settings */
    std::string rulesLine;          /* the page's line; "" for none */
    std::string added;
    int status;
};

}  // namespace

/* The added walk sees the drive as the capsule saw it: by the capsule's
 * rules when it kept them, whatever this run's environment says; by this
 * run's environment only for a capsule that kept none; and not at all
 * when its rules cannot be read whole. */
TEST_P(AnalyserAdded, TheCapsulesRulesDecideTheWalk)
{
    const std::string shown = "<P>  Rules: [" + RulesPathShown() + "]";
    const std::string both = "ADDED: c:\\apps/new.exe\nADDED: c:\\tmp/new.txt\n";
    const std::vector<RulesCase> cases = {
        {"the capsule left tmp out; this run sets nothing", "ignore /tmp\r\n[END]\r\n",
         {"KARVEX_IGNORE"}, shown + ": ignore \"/tmp\"\n", "ADDED: c:\\apps/new.exe\n", 0},
        {"the capsule had no entries; this run would leave tmp out", "[END]\r\n",
         {"KARVEX_IGNORE=/tmp"}, shown + ": none beyond the built-in ignore list\n", both, 0},
        {"a capsule without rules: this run's environment, as before", nullptr,
         {"KARVEX_IGNORE=/tmp"}, "", "ADDED: c:\\apps/new.exe\n", 0},
        {"an included hidden folder of the capsule", "include /root/.ssh\r\n[END]\r\n",
         {"KARVEX_INCLUDE"}, shown + ": include \"/root/.ssh\"\n",
         "ADDED: c:\\apps/new.exe\nADDED: c:\\root/.ssh/authorized_keys\nADDED: c:\\tmp/new.txt\n", 0},
        {"a rules file cut before its end line", "ignore /tmp\r\n", {},
         shown + " has no end line\n",
         "The capsule's rules could not be read: the drive cannot be walked as its capsule was, "
         "and no file was looked for.\n", 1},
        {"a rules file with a line that is no rule", "ignore /tmp\r\nskip /run\r\n[END]\r\n", {},
         shown + " holds a line that is no rule\n",
         "The capsule's rules could not be read: the drive cannot be walked as its capsule was, "
         "and no file was looked for.\n", 1},
        {"a rules file whose include is not anchored", "include root/.ssh\r\n[END]\r\n", {},
         shown + " an entry does not start with \\ or / (a folder&#39;s path from the drive&#39;s root)\n",
         "The capsule's rules could not be read: the drive cannot be walked as its capsule was, "
         "and no file was looked for.\n", 1},
    };
    for (const RulesCase &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        std::string csv = LayOutCapsuledDrive(env.driveC) + "[END]\r\n";
        WriteCapsule(env.driveC, csv);
        if (c.rules != nullptr)
            env.driveC.Write("home/OS2KARVEX/" + kCapsule + "/crcrules.txt", c.rules);
        env.driveC.Write("tmp/new.txt", "t");
        env.driveC.Write("apps/new.exe", "a");
        env.driveC.Write("root/.ssh/authorized_keys", "k");
        env.moreEnv = c.env;
        AnalyserOutcome out = RunAnalyser(env, {"c:", "--added"});
        EXPECT_EQ(out.run.exitStatus, c.status) << out.console;
        ASSERT_NE(out.reportDir, "");
        EXPECT_EQ(out.Page("karvex-added.html"),
                  Crlf("<P>  CSV: [" + kCsvPathShown + "]\n" + c.rulesLine + "<PRE>\n" + c.added + "</PRE>\n"));
    }
}
