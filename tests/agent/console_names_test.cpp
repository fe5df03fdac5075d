/*
 * Names that hold control bytes, on the console of karvex-agent --collect
 * and of os2karvex: a name is outside input, and a terminal takes ESC, BEL
 * and the like as commands (ESC ] 0 ; ... BEL sets its title).  On standard
 * output and standard error every byte below 0x20 and 0x7F of a name is
 * shown as \xHH, and nothing else changes, the backslashes of the paths and
 * the bytes of other scripts among it; the capsule keeps the bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults.h"
#include "modes.h"

namespace {

using karvex_test::BinPath;
using karvex_test::FaultTree;
using karvex_test::RecordOf;
using karvex_test::RunOptions;
using karvex_test::RunResult;

class ConsoleNames : public karvex_test::BothModes {};

/* The first byte of text a terminal would take as a command, other than
 * the line ends in allowed; npos when there is none. */
size_t FirstControlByte(const std::string &text, const std::string &allowed)
{
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char uch = (unsigned char)text[i];
        if ((uch < 0x20 || uch == 0x7F) && allowed.find((char)uch) == std::string::npos)
            return i;
    }
    return std::string::npos;
}

/* The folder holding a title-setting sequence is walked first after HOME,
 * so its file is also the first record, the one the analyser's progress
 * line shows. */
const std::string kFolder = "T\x1B]0;owned\x07";
const std::string kFolderShown = "T\\x1B]0;owned\\x07";

TEST_P(ConsoleNames, ControlBytesOfNamesAreShownEscaped)
{
    struct Case {
        const char *why;
        std::string rel;            /* below the drive's root */
        std::string shown;          /* as the console shows it */
    } cases[] = {
        {"a title sequence, and a clear-screen one in a file below it",
         kFolder + "/in\x1B[2J.txt", kFolderShown + "/in\\x1B[2J.txt"},
        {"a bell", "bell\x07.txt", "bell\\x07.txt"},
        {"a carriage return that would hide the line", "cr\rCONFIG.SYS", "cr\\x0DCONFIG.SYS"},
        {"a tab", "tab\there", "tab\\x09here"},
        {"a delete", "del\x7F.txt", "del\\x7F.txt"},
        {"the bytes of another script unchanged", "\xD0\xBA\xD1\x8B x.txt",
         "\xD0\xBA\xD1\x8B x.txt"},
    };
    FaultTree ft;
    ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
    for (const Case &c : cases)
        ft.tree.Write("c/" + c.rel, c.why);
    /* A name the CSV cannot hold is named in the left-out line, shown. */
    ft.tree.Write("c/line\nfeed\x1B.txt", "x");

    RunOptions opt;
    opt.argv = {BinPath("karvex-agent"), "--collect"};
    opt.env = {"OS2_DRIVE_C=" + ft.tree.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME", "DISPLAY"};
    opt.cwd = ft.tree.Path("work");
    RunResult r = karvex_test::Run(opt);
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(FirstControlByte(r.out, "\n"), std::string::npos) << r.out;
    EXPECT_EQ(FirstControlByte(r.err, "\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\nFound directory: " + kFolderShown + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nignore? {t\\x1B]0;owned\\x07}\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nX: Создаем каталог: " + kFolderShown + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(" Left out (the CSV cannot hold its name): C:\\line\\x0Afeed\\x1B.txt\r\n"),
              std::string::npos) << r.err;

    std::vector<std::string> names = ft.ListNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string csv = ft.Csv(names[0]);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_NE(r.out.find("\nC:\\" + c.shown + "\n"), std::string::npos) << r.out;
        EXPECT_NE(csv.find(RecordOf(c.rel, c.why)), std::string::npos) << csv;
    }

    /* The analyser's progress line shows the first record's name. */
    RunResult a = ft.Analyse();
    ASSERT_EQ(a.exitStatus, 0) << a.out << a.err;
    EXPECT_EQ(FirstControlByte(a.out, "\r\n"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\n" + cases[0].shown + "\r"), std::string::npos) << a.out;
}

/* A name as the console shows it, made here byte by byte. */
std::string ShownOf(const std::string &name)
{
    static const char szHex[] = "0123456789ABCDEF";
    std::string shown;
    for (unsigned char uch : name) {
        if (uch < 0x20 || uch == 0x7F) {
            shown += "\\x";
            shown += szHex[uch >> 4];
            shown += szHex[uch & 0x0F];
        } else {
            shown += (char)uch;
        }
    }
    return shown;
}

/* Paths of exactly 259 characters, the longest a walk records, plain and
 * with control bytes in their last name: the console line, the record and
 * the analyser's progress line each carry the whole path, the first two
 * put together in one buffer sized for such a path. */
TEST_P(ConsoleNames, LongestPathsAreShownAndRecordedWhole)
{
    const std::string folder = std::string(100, 'd') + "/" + std::string(100, 'D') + "/";
    struct Case {
        const char *why;
        std::string name;           /* in folder; "C:\\" + folder + name is 259 long */
    } cases[] = {
        {"a plain name", std::string(54, 'p')},
        {"an escape first, shown in four bytes", std::string("\x1B").append(53, 'e')},
        {"a bell as the path's last byte", std::string(53, 'b') + "\x07"},
    };
    FaultTree ft;
    for (const Case &c : cases) {
        ASSERT_EQ(3 + folder.size() + c.name.size(), 259u) << c.why;
        ft.tree.Write("c/" + folder + c.name, c.why);
    }

    RunResult r = ft.Job();
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Left out"), std::string::npos) << r.err;
    EXPECT_EQ(FirstControlByte(r.out, "\n"), std::string::npos) << r.out;
    std::vector<std::string> names = ft.ListNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string csv = ft.Csv(names[0]);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string line = std::string("\nC:\\").append(ShownOf(folder + c.name)).append("\n");
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        EXPECT_NE(csv.find(RecordOf(folder + c.name, c.why)), std::string::npos) << csv;
    }

    RunResult a = ft.Analyse();
    ASSERT_EQ(a.exitStatus, 0) << a.out << a.err;
    EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());
    const std::string first = csv.substr(1, csv.find('"', 1) - 1);
    std::string progress = std::string("\n").append(ShownOf(first)).append("\r");
    EXPECT_NE(a.out.find(progress), std::string::npos) << a.out;
}

/* The lines that refuse a run name what was refused: a key file's path
 * from the environment, a capsule name from the command line.  Both are
 * outside input and shown as any name is. */
TEST_P(ConsoleNames, NamesInRefusalsAreShownEscaped)
{
    const std::string key = "C:\\key" + kFolder;
    const std::string keyShown = "C:\\key" + kFolderShown;
    struct Case {
        const char *why;
        std::vector<std::string> args;          /* after the program */
        bool fAgent;
        std::string env;                        /* one more "NAME=value" */
        std::string line;                       /* the refusal, as shown */
    } cases[] = {
        {"the agent's missing key file", {"--collect"}, true, "KARVEX_KEY=" + key,
         "Snapshot refused: the key file " + keyShown + " could not be read ("},
        {"the analyser's missing key file", {"c:"}, false, "KARVEX_KEY=" + key,
         "Analysis refused: the key file " + keyShown + " could not be read ("},
        {"a capsule the list does not hold", {"c:", "--capsule", "x\x1B[2J\x07"}, false, "",
         "The capsule x\\x1B[2J\\x07 is not listed in c:\\HOME\\OS2KARVEX\\os2karvex.list."},
    };
    FaultTree ft;
    ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
    RunResult first = ft.Job();
    ASSERT_EQ(first.exitStatus, 0) << first.out << first.err;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        RunOptions opt;
        opt.argv = {BinPath(c.fAgent ? "karvex-agent" : "os2karvex")};
        opt.argv.insert(opt.argv.end(), c.args.begin(), c.args.end());
        opt.env = {"OS2_DRIVE_C=" + ft.tree.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME",
                   "DISPLAY", "OS2_DRIVE_E"};
        if (!c.env.empty())
            opt.env.push_back(c.env);
        opt.cwd = ft.tree.Path("work");
        opt.stdinText.assign(1, ' ');
        RunResult r = karvex_test::Run(opt);
        EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
        EXPECT_EQ(FirstControlByte(r.out, "\r\n"), std::string::npos) << r.out;
        EXPECT_EQ(FirstControlByte(r.err, "\r\n"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

KARVEX_BOTH_MODES(ConsoleNames);

}  // namespace
