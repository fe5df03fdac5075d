/*
 * The kit as a scheduled job sees it, on the built programs: os2karvex's
 * --summary line and statuses, its refusal of unknown options, and the
 * settings both programs refuse rather than take in silence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyser_run.h"

using namespace karvex_test;

namespace {

// The banner is part of this text although the expected console already starts with one: on these
// runs the program prints the banner, echoes its first argument, and then prints the banner again
// with the usage.
const std::string kUsage = kBanner + "\n" + "Usage: os2karvex.exe x:  \n" +
                           "    where x: - disk drive to analyze \n";

/* The last line of a console. */
std::string LastLine(const std::string &text)
{
    // Leaves a final newline out of the search, so that it is not taken for the start of an empty
    // last line. For "a\nb\n" end is 3, the search from index 2 finds the newline at 1, and the
    // result is "b\n", with its own newline kept.
    size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    // With end at 0 (an empty text or a lone newline) end - 1 would wrap round, so the search
    // starts at 0 and the next line returns the whole text.
    size_t at = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(at == std::string::npos || end == 0 ? 0 : at + 1);
}

/* A sound drive whose capsule names its six files, then what each case
 * does to the drive. */
struct DriveCase {
    const char *why;
    std::vector<std::string> args;
    // Run after the capsule is written, so the capsule still describes the drive as it was before
    // the change.
    void (*change)(const TempTree &);
    int status;
    std::string summary;            /* the last line; "" for none */
};

void Nothing(const TempTree &) {}
void Changed(const TempTree &d) { d.Write("CONFIG.SYS", "edited"); }
void Missing(const TempTree &d) { std::remove(d.Path("STARTUP.CMD").c_str()); }
// No record names this file, so it can show up in the "added" count and in none of the others.
void Added(const TempTree &d) { d.Write("apps/new.exe", "x"); }
// Takes away the list and leaves the capsule's own folder and CSV in place; that is enough for no
// file to be compared.
void NoCapsule(const TempTree &d) { std::remove(d.Path("home/OS2KARVEX/os2karvex.list").c_str()); }
void WrongData(const TempTree &d)
{
    std::string csv = d.Read("home/OS2KARVEX/" + kCapsule + "/crcdata.csv");
    // The CSV ends in "[END]\r\n", which is 7 characters, so the record lands just before the end
    // line and is still read. It has two fields where a sound record has three. A CSV of fewer
    // than 7 characters would make the position wrap and insert throw.
    csv.insert(csv.size() - 7, "\"x\",\"1\"\r\n");
    d.Write("home/OS2KARVEX/" + kCapsule + "/crcdata.csv", csv);
}

TEST(AnalyserSummary, StatusesAndTheSummaryLine)
{
    // The start that the expected lines share. A missing file still counts among the 6 compared,
    // while the malformed record is counted as wrong data and does not raise the 6 to 7.
    const std::string four = "Summary: 6 compared, ";
    // With --summary the status is 0 when every count of findings is 0, 1 when one of them is not,
    // and 2 when nothing could be compared. Without it a changed file still ends in 0 and
    // "Success.". The "added" figure appears when --added is given, whichever option comes first.
    const DriveCase cases[] = {
        {"nothing found", {"c:", "--summary"}, Nothing, 0, four + "0 changed, 0 missing, 0 wrong data\n"},
        {"without --summary nothing changes", {"c:"}, Changed, 0, "Success.\n"},
        {"a changed file", {"c:", "--summary"}, Changed, 1, four + "1 changed, 0 missing, 0 wrong data\n"},
        {"a missing file", {"c:", "--summary"}, Missing, 1, four + "0 changed, 1 missing, 0 wrong data\n"},
        {"a malformed record", {"c:", "--summary"}, WrongData, 1,
         four + "0 changed, 0 missing, 1 wrong data\n"},
        {"--added first, nothing added", {"c:", "--added", "--summary"}, Nothing, 0,
         four + "0 changed, 0 missing, 0 wrong data, 0 added\n"},
        {"--summary first, a file added", {"c:", "--summary", "--added"}, Added, 1,
         four + "0 changed, 0 missing, 0 wrong data, 1 added\n"},
        {"other words stay ignored", {"c:", "now", "--summary", "-v"}, Nothing, 0,
         four + "0 changed, 0 missing, 0 wrong data\n"},
        {"nothing compared is trouble", {"c:", "--summary"}, NoCapsule, 2,
         "Summary: 0 compared, 0 changed, 0 missing, 0 wrong data\n"},
    };
    for (const DriveCase &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        // These bytes must equal the ones given to Record below; otherwise the cases that change
        // nothing would report a changed file.
        env.driveC.Write("CONFIG.SYS", "PROTSHELL\r\n");
        env.driveC.Write("STARTUP.CMD", "@echo off\r\n");
        WriteCapsule(env.driveC, Record("Mptn/Dll/so32dll.dll", "so32") + Record("os2/dll/Msg.Dll", "msg") +
                                     Record("os2/dll/nls.dll", "nls") + Record("os2/dll/os2om30.dll", "om30") +
                                     Record("CONFIG.SYS", "PROTSHELL\r\n") +
                                     Record("STARTUP.CMD", "@echo off\r\n") + "[END]\r\n");
        c.change(env.driveC);
        AnalyserOutcome out = RunAnalyser(env, c.args);
        EXPECT_EQ(out.run.exitStatus, c.status) << out.console;
        EXPECT_EQ(LastLine(out.console), c.summary) << out.console;
        // A report is made in each case, even where the status is 1 or 2.
        EXPECT_NE(out.reportDir, "");
    }
}

/* Runs that stop before the report: the old status without --summary,
 * 2 with it, and no summary line (nothing was looked at). */
TEST(AnalyserSummary, RefusedRunsEndInTrouble)
{
    const struct {
        const char *why;
        std::vector<std::string> args;
        // An entry without "=", such as OS2_DRIVE_D, leaves that variable unset for the run.
        std::vector<std::string> env;
        int status;
        std::string tail;           /* the console after the echoed drive */
    } cases[] = {
        {"upper-case drive", {"C:"}, {}, 0, kUsage},
        {"upper-case drive, with --summary", {"C:", "--summary"}, {}, 2, kUsage},
        {"--help in the drive's place, with --summary", {"--help", "--summary"}, {}, 2, kUsage},
        {"an unknown option", {"c:", "--bogus"}, {}, 1, "Unknown option: --bogus\n"},
        {"an option in other case", {"c:", "--Added", "--summary"}, {}, 2, "Unknown option: --Added\n"},
        {"an option with a value glued on", {"c:", "--added=yes"}, {}, 1, "Unknown option: --added=yes\n"},
        {"an unknown option with an escape", {"c:", "--\x1b[2J"}, {}, 1, "Unknown option: --?[2J\n"},
        {"no such drive, with --summary", {"d:", "--summary"}, {"OS2_DRIVE_D"}, 2,
         "Drive d: does not exist (rc 15).\nOS2_DRIVE_D is not set: no folder is that drive.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        env.moreEnv = c.env;
        AnalyserOutcome out = RunAnalyser(env, c.args, false);
        EXPECT_EQ(out.run.exitStatus, c.status);
        // The whole console is compared, so a summary line or any other output after the refusal
        // fails the case.
        EXPECT_EQ(out.console, kBanner + "\n\n" + c.args[0] + "\n" + c.tail);
        EXPECT_EQ(out.reportDir, "");
    }
}

/* Settings that cannot be taken: refused by both programs with one line
 * naming the variable and its value, before anything is read or written.
 * Sound values of the same settings pass. */
struct SettingCase {
    const char *setting;
    const char *why;                /* nullptr: the setting is sound */
};

// Empty items in a list are passed over (",," and ";;"), and an empty KARVEX_HOST_WITHOUT is sound
// where an empty KARVEX_THREADS is not. A thread count too large for 64 bits is taken too.
// KARVEX_INCLUDE wants a leading slash on each entry; KARVEX_IGNORE also takes bare names such as
// tmp.
const SettingCase kSettings[] = {
    {"KARVEX_THREADS=abc", "not a whole number of 1 or more"},
    {"KARVEX_THREADS=0", "not a whole number of 1 or more"},
    {"KARVEX_THREADS=-2", "not a whole number of 1 or more"},
    {"KARVEX_THREADS=", "not a whole number of 1 or more"},
    {"KARVEX_THREADS= 2", "not a whole number of 1 or more"},
    {"KARVEX_THREADS=2.5", "not a whole number of 1 or more"},
    {"KARVEX_THREADS=3", nullptr},
    {"KARVEX_THREADS=99999999999999999999", nullptr},
    {"KARVEX_HOST_WITHOUT=bogus", "a word that is none of openat2, proc, mntid and dirparts"},
    {"KARVEX_HOST_WITHOUT=openat2,Proc", "a word that is none of openat2, proc, mntid and dirparts"},
    {"KARVEX_HOST_WITHOUT=openat2,,", nullptr},
    {"KARVEX_HOST_WITHOUT=openat2 proc", "a word that is none of openat2, proc, mntid and dirparts"},
    {"KARVEX_HOST_WITHOUT=openat2,proc", nullptr},
    {"KARVEX_HOST_WITHOUT=", nullptr},
    {"KARVEX_INCLUDE=root/.ssh",
     "an entry does not start with \\ or / (a folder's path from the drive's root)"},
    {"KARVEX_INCLUDE=/root/.ssh;.gnupg",
     "an entry does not start with \\ or / (a folder's path from the drive's root)"},
    {"KARVEX_INCLUDE=/", "an entry that starts with \\ or / names no folder"},
    {"KARVEX_INCLUDE=/root/../etc", "an entry names a folder by \".\" or \"..\""},
    {"KARVEX_INCLUDE=\\root\\.ssh;;/home/u/.config/", nullptr},
    {"KARVEX_IGNORE=/tmp;\\\\", "an entry that starts with \\ or / names no folder"},
    {"KARVEX_IGNORE=tmp\x1b]0;x\x07", "an entry holds a control character"},
    {"KARVEX_IGNORE=tmp;/run;var/cache", nullptr},
};

/* "NAME=value" as the refusal line shows it. */
std::string Refusal(const SettingCase &c)
{
    std::string shown;
    // Control characters are expected as "?", so "tmp\x1b]0;x\x07" is shown as "tmp?]0;x?". The
    // cast keeps bytes of 0x80 and above from comparing as negative where char is signed.
    for (char ch : std::string(c.setting))
        shown += (unsigned char)ch < 0x20 ? '?' : ch;
    // c.why must not be null here; both tests leave the loop body for sound settings before they
    // call this.
    return "Setting refused: " + shown + " (" + c.why + ")\n";
}

TEST(Settings, TheAnalyserRefusesWhatItCannotTake)
{
    for (const SettingCase &c : kSettings) {
        for (bool fSummary : {false, true}) {
            SCOPED_TRACE(std::string(c.setting) + (fSummary ? " --summary" : ""));
            AnalyserEnv env;
            LayOutSoundDrive(env.driveC);
            // A capsule with no records is not trouble: sound settings must end in 0 even with
            // --summary, unlike a drive whose capsule list is gone, which ends in 2.
            WriteCapsule(env.driveC, "[END]\r\n");
            env.moreEnv = {c.setting};
            std::vector<std::string> args = {"c:"};
            if (fSummary)
                args.push_back("--summary");
            AnalyserOutcome out = RunAnalyser(env, args, c.why == nullptr);
            if (c.why == nullptr) {
                EXPECT_EQ(out.run.exitStatus, 0) << out.console;
                EXPECT_NE(out.reportDir, "");
                continue;
            }
            EXPECT_EQ(out.run.exitStatus, fSummary ? 2 : 1);
            // The refusal comes after the echoed drive and is the last thing printed.
            EXPECT_EQ(out.console, kBanner + "\n\nc:\n" + Refusal(c));
            EXPECT_EQ(out.reportDir, "");
        }
    }
}

TEST(Settings, TheAgentRefusesWhatItCannotTake)
{
    for (const SettingCase &c : kSettings) {
        SCOPED_TRACE(c.setting);
        TempTree t;
        t.Write("c/CONFIG.SYS", "REM\r\n");
        t.Mkdir("c/HOME");
        t.Mkdir("work");
        RunOptions opt;
        opt.argv = {BinPath("karvex-agent"), "--collect"};
        // HOME lies on the mapped drive, so what the agent writes for C:\HOME turns up under
        // c/HOME in the tree, where the checks below look for it.
        opt.env = {"OS2_DRIVE_C=" + t.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME", "DISPLAY", c.setting};
        opt.cwd = t.Path("work");
        RunResult r = karvex_test::Run(opt);
        if (c.why == nullptr) {
            EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
            EXPECT_TRUE(t.Exists("c/HOME/OS2KARVEX/os2karvex.list"));
            continue;
        }
        EXPECT_EQ(r.exitStatus, 1);
        // The agent prints the refusal alone, with no banner before it.
        EXPECT_EQ(r.out, Refusal(c));
        EXPECT_FALSE(t.Exists("c/HOME/OS2KARVEX")) << "nothing may be created";
    }
}

}  // namespace
