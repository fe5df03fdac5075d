/*
 * Bad input to the analyser: a damaged capsule list, damaged bytes in
 * crcdata.csv, records whose path tries to leave the drive, and records
 * naming what is no longer a file.  The capsules are written by hand, as a
 * disk error or another program might leave them; each case checks that the
 * analyser ends on its own, what the page tells the user, and that a good
 * capsule listed last is still the one compared.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"
#include "modes.h"

namespace {

/* Every case with one thread and with four. */
class BadInput : public karvex_test::BothModes {};
KARVEX_BOTH_MODES(BadInput);

namespace fs = std::filesystem;
using namespace std::string_literals;      /* "..."s keeps its NUL bytes */
using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::Record;
using karvex_test::RecordOf;
using karvex_test::RunResult;

const char kGood[] = "20261222-101500";
const char kNotRead[] = "The capsule's file list could not be read: no file was compared.";

/* A drive on which CONFIG.SYS changed since the capsule kGood was taken. */
void LayOutChangedConfig(const FaultTree &ft)
{
    ft.tree.Write("c/CONFIG.SYS", "REM edited\r\n");
    ft.tree.Write(std::string(karvex_test::kStoreRel) + "/" + kGood + "/crcdata.csv",
                  RecordOf("CONFIG.SYS", "REM\r\n") + "[END]\r\n");
}

/* ---- The capsule list ------------------------------------------------ */

TEST_P(BadInput, CapsuleListLines)
{
    const std::string good = std::string(kGood) + "\r\n";
    const std::string line300 = std::string(300, 'x') + "\r\n";
    std::string binary;
    for (int b = 1; b < 256; b++)
        if (b != '\n' && b != '\r')
            binary += (char)b;
    binary += "\r\n";

    struct Case {
        const char *why;
        std::string list;
        int capsules;               /* as "Found: %d capsules" shows it */
        std::vector<std::string> report;
    };
    const std::vector<std::string> compared = {"CRC changed: c:\\CONFIG.SYS"};
    const std::vector<std::string> notRead = {kNotRead};
    const Case cases[] = {
        /* 300 characters are read as 254 and 46, each a capsule name. */
        {"a 300-character line before the good capsule", line300 + good, 3, compared},
        {"a 300-character line after it: no capsule of that name, and the page says so",
         good + line300, 3, notRead},
        {"a binary line before the good capsule", binary + good, 2, compared},
        {"a binary line after it", good + binary, 2, notRead},
        {"a NUL ends what a read yields", "\0\0\0\0\0\0\0\0\0\0\r\n"s + good, 1,
         compared},
        /* A CR alone does not end a line: two names become one. */
        {"names joined by a CR without LF", good + kGood + "\r" + kGood + "\r\n", 2, notRead},
        {"short lines and a last line without its line end", good + "abc\r\n\r\n" + kGood, 2,
         compared},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        LayOutChangedConfig(ft);
        ft.tree.Write(std::string(karvex_test::kStoreRel) + "/os2karvex.list", c.list);

        RunResult r = ft.Analyse();
        /* A latest capsule that is not there compared nothing: no success. */
        bool fCompared = c.report != notRead;
        ASSERT_TRUE(EndedCleanly(r, fCompared ? 0 : 1));
        EXPECT_NE(r.out.find("Found: " + std::to_string(c.capsules) + " capsules"),
                  std::string::npos) << r.out;
        EXPECT_EQ(ft.ChangedLines(), c.report);
        EXPECT_EQ(r.out.find("\nNo file was compared: c:\\HOME\\OS2KARVEX\\") != std::string::npos,
                  !fCompared) << r.out;
        EXPECT_EQ(r.out.find("Success.") != std::string::npos, fCompared) << r.out;
    }
}

/* ---- Damaged bytes in crcdata.csv ------------------------------------- */

TEST_P(BadInput, DamagedCsvBytes)
{
    /* The drive: CONFIG.SYS unchanged, OS2/A.DLL changed, OS2/GONE.DLL gone. */
    const std::string config = RecordOf("CONFIG.SYS", "REM\r\n");
    const std::string changed = RecordOf("OS2/A.DLL", "old");
    const std::string gone = RecordOf("OS2/GONE.DLL", "gone");
    const std::string end = "[END]\r\n";
    auto noCrLf = [](const std::string &rec) { return rec.substr(0, rec.size() - 2); };
    const std::string crcChanged = "CRC changed: c:\\OS2/A.DLL";
    const std::string missing = "MISSING: c:\\OS2/GONE.DLL";
    const std::string cutShort =
        "The capsule's file list has no end line: it is cut short, and the files after its "
        "last record were not compared.";

    struct Case {
        const char *why;
        std::string csv;
        std::vector<std::string> report;
    };
    const Case cases[] = {
        {"whole: the baseline", config + changed + gone + end, {crcChanged, missing}},
        /* A NUL can be in no name: the record is damaged and cannot say
         * which file it meant. */
        {"NUL bytes inside a path", config + "\"OS2/A\0.DLL\",\"3\",\"1\"\r\n"s + gone + end,
         {"WRONG DATA: 3 = 3", missing}},
        {"a line of NUL bytes between records",
         config + "\0\0\0\0\0\0\r\n"s + changed + end, {crcChanged}},
        {"NUL bytes after a whole record", noCrLf(changed) + "\0\0\r\n"s + end,
         {crcChanged}},
        {"invalid UTF-8 in a path", config + "\"OS2/\xff\xfe\xc3.DLL\",\"1\",\"2\"\r\n" + end,
         {"MISSING: c:\\OS2/\xff\xfe\xc3.DLL"}},
        /* One line: after the third field everything up to the next comma
         * is skipped, the second path among it, so five fields.  The count
         * rule speaks for the line and for the record after it; the line's
         * first three fields are compared. */
        {"a CR without LF joins two records",
         config + noCrLf(changed) + "\r" + gone + RecordOf("OS2/B.DLL", "b") + end,
         {"WRONG DATA: 3 = 5", crcChanged, "WRONG DATA: 1 = 3"}},
        /* Read in pieces of 1,023 characters: only the last piece has quotes,
         * and its two fields are reported. */
        {"a 5,000-character path", config + "\"" + std::string(5000, 'p') + "\",\"1\",\"2\"\r\n" +
                                       changed + end,
         {"WRONG DATA: 2 = 2", "WRONG DATA: 3 = 3", crcChanged}},
        {"a 5,000-character line of garbage", config + std::string(5000, '#') + "\r\n" + gone + end,
         {missing}},
        {"cut after the size field", config + changed + "\"OS2/GONE.DLL\",\"4",
         {crcChanged, "WRONG DATA:  = 1", cutShort}},
        {"cut inside the path", config + changed + "\"OS2/GO", {crcChanged, cutShort}},
        {"cut at a line end", config + changed, {crcChanged, cutShort}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
        ft.tree.Write("c/OS2/A.DLL", "new");
        ft.tree.Write("c/OS2/B.DLL", "b");
        ft.WriteCapsule(kGood, c.csv);

        RunResult r = ft.Analyse();
        ASSERT_TRUE(EndedCleanly(r));
        EXPECT_EQ(ft.ChangedLines(), c.report);
    }
}

/* ---- Records whose path tries to leave the drive ---------------------- */

TEST_P(BadInput, PathsThatTryToLeaveTheDrive)
{
    /* "passwd" lies beside the drive's root, and also in /etc of the host:
     * neither may be reached.  The record's CRC is that of the file beside
     * the root, so a path that escaped would compare equal and say nothing. */
    const std::string outside = "outside the drive\n";
    struct Case {
        const char *why;
        std::string field;
        std::string inDrive;        /* host path below c/ of a file to lay out, or "" */
        std::string report;
    };
    const Case cases[] = {
        {"backslashes, nothing there inside the root", "..\\..\\..\\etc\\passwd", "",
         "MISSING: c:\\..\\..\\..\\etc\\passwd"},
        {"forward slashes", "../../../../../../../../etc/passwd", "",
         "MISSING: c:\\../../../../../../../../etc/passwd"},
        {"mixed, to the file beside the root", "OS2\\..\\..\\passwd", "",
         "MISSING: c:\\OS2\\..\\..\\passwd"},
        {"from the root separator", "\\..\\passwd", "", "MISSING: c:\\\\..\\passwd"},
        {"a file of that name inside the root is the one compared", "..\\..\\..\\etc\\passwd",
         "etc/passwd", "CRC changed: c:\\..\\..\\..\\etc\\passwd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        ft.tree.Write("passwd", outside);
        ft.tree.Mkdir("c/OS2");
        if (!c.inDrive.empty())
            ft.tree.Write("c/" + c.inDrive, "inside the drive\n");
        ft.WriteCapsule(kGood, RecordOf(c.field, outside) + "[END]\r\n");

        RunResult r = ft.Analyse();
        ASSERT_TRUE(EndedCleanly(r));
        EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>({c.report}));
    }
}

/* ---- Records naming links that lead off the drive -------------------- */

TEST(BadInput, RecordsNamingLinksThatLeaveTheDrive)
{
    /* Each record names a link on the drive whose target lies elsewhere; the
     * record's size and CRC are the outside file's, so a link that was
     * followed would compare equal and say nothing, and the endless file
     * would hold the analyser for ever.  A link that stays on the drive is
     * compared as the file it names. */
    const std::string outside = "outside the drive\n";
    FaultTree ft;
    ft.tree.Write("outside.txt", outside);
    ft.tree.Mkdir("outside-dir");
    ft.tree.Write("outside-dir/inner.txt", outside);
    ft.tree.Write("c/L/regular.txt", outside);
    const std::string dir = ft.tree.Path("c/L");
    fs::create_symlink(ft.tree.Path("outside.txt"), dir + "/absolute.txt");
    fs::create_symlink("../../outside.txt", dir + "/dotdot.txt");
    fs::create_directory_symlink("../../outside-dir", dir + "/outdir");
    fs::create_symlink("/proc/self/pagemap", dir + "/pagemap");
    fs::create_symlink("regular.txt", dir + "/inside.txt");

    struct Case {
        const char *why;
        const char *rel;
        const char *report;         /* nullptr: nothing to say */
    };
    const Case cases[] = {
        {"absolute link to a file beside the root", "L/absolute.txt", "MISSING: c:\\L/absolute.txt"},
        {"relative link climbing out with ..", "L/dotdot.txt", "MISSING: c:\\L/dotdot.txt"},
        {"a file below a linked folder outside", "L/outdir/inner.txt",
         "MISSING: c:\\L/outdir/inner.txt"},
        {"the same, found without regard to case", "l/OUTDIR/Inner.TXT",
         "MISSING: c:\\l/OUTDIR/Inner.TXT"},
        {"a link to a file that never ends", "L/pagemap", "MISSING: c:\\L/pagemap"},
        {"a link that stays on the drive", "L/inside.txt", nullptr},
    };
    std::string csv;
    std::vector<std::string> report;
    for (const Case &c : cases) {
        csv += RecordOf(c.rel, outside);
        if (c.report != nullptr)
            report.push_back(c.report);
    }
    ft.WriteCapsule(kGood, csv + "[END]\r\n");

    RunResult r = ft.Analyse(20);
    ASSERT_TRUE(EndedCleanly(r));
    EXPECT_EQ(ft.ChangedLines(), report);
}

/* ---- Records naming what is no longer a file -------------------------- */

TEST_P(BadInput, RecordsNamingSpecialFiles)
{
    /* The capsule was taken when these were files; now they are a pipe with
     * no writer, a socket, an endless device, a loop of links and a link to
     * its own folder.  None is read as the file it replaced, and none may
     * stop the analyser. */
    FaultTree ft;
    const std::string dir = ft.tree.Path("c/S");
    ft.tree.Mkdir("c/S");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
    int fdSock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fdSock, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string sockPath = dir + "/sock";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(bind(fdSock, (struct sockaddr *)&addr, sizeof addr), 0);
    fs::create_symlink("loop-b", dir + "/loop-a");
    fs::create_symlink("loop-a", dir + "/loop-b");
    fs::create_directory_symlink(".", dir + "/self");
    bool haveDevice = mknod((dir + "/zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;

    std::vector<std::string> rels = {"S/pipe", "S/sock", "S/loop-a", "S/self/self/self"};
    if (haveDevice)
        rels.push_back("S/zero");
    std::string csv;
    std::vector<std::string> report;
    for (const std::string &rel : rels) {
        csv += Record(rel, 9, -873187034);
        report.push_back("MISSING: c:\\" + rel);
    }
    ft.WriteCapsule(kGood, csv + "[END]\r\n");

    RunResult r = ft.Analyse(20);
    close(fdSock);
    ASSERT_TRUE(EndedCleanly(r));
    EXPECT_EQ(ft.ChangedLines(), report);
    if (!haveDevice)
        GTEST_SKIP() << "no device node could be made here; the rest was checked";
}

}  // namespace
