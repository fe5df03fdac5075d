/*
 * A capsule's seal, written by the snapshot job and proven by the analyser:
 * a file list that was edited, a seal removed or damaged, a seal made with
 * another key or one capsule's files moved into another's folder must each
 * end the run without "Success.", however clean the page; a capsule from
 * before seals, checked without a key, is compared as ever.
 *
 * The key lives on drive A: (OS2_DRIVE_A), apart from the sealed drive C:,
 * as a user keeps it on removable media.  Capsules are named by a test
 * clock (snapshot_driver_clock), so two jobs never wait out a second.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "modes.h"
#include "support.h"

namespace {

using karvex_test::BinPath;
using karvex_test::RunOptions;
using karvex_test::RunResult;
using karvex_test::TempTree;

const char kStore[] = "c/HOME/OS2KARVEX";
const char kFirst[] = "20240301-100000";
const char kSecond[] = "20240308-100000";
const std::string kKeyA(40, 'k');
const std::string kKeyB(40, 'q');

class Seal : public karvex_test::BothModes {
protected:
    TempTree tree;

    void SetUp() override
    {
        BothModes::SetUp();
        tree.Write("c/CONFIG.SYS", "IFS=C:\\OS2\\HPFS.IFS\r\nBUFFERS=90\r\n");
        tree.Write("c/OS2/DLL/MSG.DLL", "123456789");
        tree.Mkdir("c/HOME");
        tree.Write("a/karvex.key", kKeyA);
        tree.Write("a/other.key", kKeyB);
        tree.Write("a/short.key", std::string(31, 'k'));
        tree.Mkdir("work");
    }

    RunResult Run(const std::vector<std::string> &argv, const std::vector<std::string> &moreEnv,
                  const std::string &stdinText = "") const
    {
        RunOptions opt;
        opt.argv = argv;
        opt.env = {"OS2_DRIVE_C=" + tree.Path("c"), "OS2_DRIVE_A=" + tree.Path("a"),
                   "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME", "KARVEX_KEY"};
        opt.env.insert(opt.env.end(), moreEnv.begin(), moreEnv.end());
        opt.cwd = tree.Path("work");
        opt.stdinText = stdinText;
        return karvex_test::Run(opt);
    }

    /* One job at the instant pszName names; keyEnv is "" or "KARVEX_KEY=...". */
    RunResult Take(const char *pszName, const std::string &keyEnv) const
    {
        std::vector<std::string> env = {std::string("KARVEX_TEST_CLOCK=") + pszName};
        if (!keyEnv.empty())
            env.push_back(keyEnv);
        return Run({BinPath("snapshot_driver_clock")}, env);
    }

    std::string CapsuleFile(const char *pszName, const char *pszFile) const
    {
        return std::string(kStore) + "/" + pszName + "/" + pszFile;
    }

    /* os2karvex c: with more words; the report folders of earlier runs go. */
    RunResult Analyse(const std::vector<std::string> &words, const std::string &keyEnv,
                      const char *pszProgram = "os2karvex",
                      const std::vector<std::string> &moreEnv = {})
    {
        namespace fs = std::filesystem;
        for (const auto &e : fs::directory_iterator(tree.Path("work")))
            fs::remove_all(e.path());
        std::vector<std::string> argv = {BinPath(pszProgram), "c:"};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<std::string> env = moreEnv;
        if (!keyEnv.empty())
            env.push_back(keyEnv);
        return Run(argv, env, " ");
    }

    /* A page of the one report in work, "" when none. */
    std::string Page(const char *pszPage) const
    {
        namespace fs = std::filesystem;
        for (const auto &e : fs::directory_iterator(tree.Path("work")))
            if (e.path().filename().string().rfind("Karvex-report", 0) == 0 &&
                fs::exists(e.path() / pszPage))
                return karvex_test::ReadFile((e.path() / pszPage).string());
        return "";
    }

    std::string ChangedPage() const { return Page("karvex-changed.html"); }

    bool ReportWritten() const { return !ChangedPage().empty(); }
};

const std::string kWithKey = "KARVEX_KEY=A:\\karvex.key";
const std::string kWithOther = "KARVEX_KEY=A:\\other.key";

/* What is done to a sealed capsule between the job and the check, and what
 * the check must say of it: the reason on the changed-files page, or ""
 * for a capsule the check trusts (status 0, "Success."). */
struct TamperCase {
    const char *pszWhat;
    std::string keyAtTake;
    std::string keyAtCheck;
    std::function<void(TempTree &)> tamper;
    const char *pszReason;
};

/* A file changed together with its record: the page alone would be clean. */
void EditFileAndRecord(TempTree &tree)
{
    tree.Write("c/OS2/DLL/MSG.DLL", "123456780");
    std::string rel = std::string(kStore) + "/" + kFirst + "/crcdata.csv";
    std::string csv = tree.Read(rel);
    /* CRC-32 of "123456789" is -873187034; of "123456780" 0xB2288182. */
    size_t pos = csv.find("-873187034");
    ASSERT_NE(pos, std::string::npos) << csv;
    csv.replace(pos, 10, "-1305968254");
    tree.Write(rel, csv);
}

/* One byte of the file list, and nothing else. */
void EditOneByte(TempTree &tree)
{
    std::string rel = std::string(kStore) + "/" + kFirst + "/crcdata.csv";
    std::string csv = tree.Read(rel);
    size_t pos = csv.find("MSG.DLL");
    ASSERT_NE(pos, std::string::npos);
    csv[pos] = 'm';
    tree.Write(rel, csv);
}

void RemoveSeal(TempTree &tree)
{
    std::string rel = std::string(kStore) + "/" + kFirst + "/crcseal.txt";
    ASSERT_EQ(::unlink(tree.Path(rel).c_str()), 0);
}

void CutSeal(TempTree &tree)
{
    std::string rel = std::string(kStore) + "/" + kFirst + "/crcseal.txt";
    std::string seal = tree.Read(rel);
    tree.Write(rel, seal.substr(0, seal.size() - 5) + "\r\n");
}

void AddRules(TempTree &tree)
{
    tree.Write(std::string(kStore) + "/" + kFirst + "/crcrules.txt", "\r\n");
}

TEST_P(Seal, CheckProvesTheCapsuleFirst)
{
    const std::vector<TamperCase> cases = {
        {"a sound plain seal", "", "", nullptr, ""},
        {"a sound keyed seal, the same key", kWithKey, kWithKey, nullptr, ""},
        {"a file and its record changed together", "", "", EditFileAndRecord,
         "its seal does not match its files"},
        {"a file and its record changed together, keyed", kWithKey, kWithKey, EditFileAndRecord,
         "its seal does not match its files"},
        {"one byte of the file list", kWithKey, kWithKey, EditOneByte,
         "its seal does not match its files"},
        {"a rules file added", "", "", AddRules, "its seal does not match its files"},
        {"the seal removed, a key given", kWithKey, kWithKey, RemoveSeal,
         "it has no seal, and KARVEX_KEY names a key"},
        {"the seal cut short", "", "", CutSeal, "its seal is damaged"},
        {"a keyed seal checked with another key", kWithKey, kWithOther, nullptr,
         "its seal was made with another key"},
        {"a keyed seal checked without a key", kWithKey, "", nullptr,
         "its seal is keyed, and KARVEX_KEY names no key"},
        {"a plain seal checked with a key", "", kWithKey, nullptr,
         "it has no keyed seal, and KARVEX_KEY names a key"},
    };
    for (const TamperCase &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::filesystem::remove_all(tree.Path(kStore));
        tree.Write("c/OS2/DLL/MSG.DLL", "123456789");
        RunResult job = Take(kFirst, c.keyAtTake);
        ASSERT_EQ(job.exitStatus, 0) << job.err;
        ASSERT_TRUE(tree.Exists(CapsuleFile(kFirst, "crcseal.txt"))) << job.out;
        if (c.tamper)
            c.tamper(tree);

        RunResult r = Analyse({}, c.keyAtCheck);
        std::string page = ChangedPage();
        ASSERT_FALSE(page.empty()) << r.out;
        std::string line = std::string("<P>  The capsule ") + kFirst + " cannot be trusted: ";
        if (c.pszReason[0] == '\0') {
            EXPECT_EQ(r.exitStatus, 0) << r.out;
            EXPECT_NE(r.out.find("Success.\n"), std::string::npos) << r.out;
            EXPECT_EQ(page.find(line), std::string::npos) << page;
            continue;
        }
        EXPECT_EQ(r.exitStatus, 1) << r.out;
        EXPECT_EQ(r.out.find("Success."), std::string::npos) << r.out;
        EXPECT_NE(page.find(line + c.pszReason + ".\r\n"), std::string::npos) << page;
        EXPECT_NE(r.out.find("No file was compared: c:\\HOME\\OS2KARVEX\\" + std::string(kFirst) +
                             " cannot be trusted: " + c.pszReason + ".\n"),
                  std::string::npos)
            << r.out;
        /* The comparison still ran: the page is whole. */
        EXPECT_NE(page.find("</PRE>"), std::string::npos) << page;
    }
}

/* A capsule from before seals (no seal file) is compared as ever when no
 * key is given: what it says of the drive still stands. */
TEST_P(Seal, CapsuleFromBeforeSealsIsComparedAsEver)
{
    ASSERT_EQ(Take(kFirst, "").exitStatus, 0);
    RemoveSeal(tree);
    tree.Write("c/CONFIG.SYS", "changed");
    RunResult r = Analyse({}, "");
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    EXPECT_NE(r.out.find("Success.\n"), std::string::npos) << r.out;
    EXPECT_NE(ChangedPage().find("CRC changed: c:\\CONFIG.SYS\r\n"), std::string::npos);
    EXPECT_EQ(ChangedPage().find("cannot be trusted"), std::string::npos);
}

/* The seal covers the capsule's name: the later capsule's files and seal
 * copied over the earlier one (which the user chose as from before the
 * change) would otherwise hide the change. */
TEST_P(Seal, AnotherCapsulesFilesDoNotPassForIt)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(Take(kFirst, kWithKey).exitStatus, 0);
    tree.Write("c/CONFIG.SYS", "changed");
    ASSERT_EQ(Take(kSecond, kWithKey).exitStatus, 0);
    for (const char *pszFile : {"crcdata.csv", "crcseal.txt"})
        fs::copy_file(tree.Path(CapsuleFile(kSecond, pszFile)), tree.Path(CapsuleFile(kFirst, pszFile)),
                      fs::copy_options::overwrite_existing);

    RunResult r = Analyse({"--capsule", kFirst}, kWithKey);
    EXPECT_EQ(r.exitStatus, 1) << r.out;
    EXPECT_NE(ChangedPage().find("cannot be trusted: its seal does not match its files."),
              std::string::npos)
        << ChangedPage();
}

/* A writer on the store rewrites a sealed file of the capsule while the
 * check reads it: after the read that finds its end, or after its first
 * read, so the rest is read from the new bytes.  The forged file hides a
 * change of the drive (a DLL changed with its record; a folder of a new
 * program ignored).  The check must never hold the drive against bytes
 * other than those it proved: either the proof fails (no "Success.",
 * status 1, 2 with --summary), or the change shows on its page. */
TEST_P(Seal, FileRewrittenWhileTheCheckReadsIt)
{
    struct SwapCase {
        const char *pszWhat;
        const char *pszFile;
        const char *pszWhen;
        std::vector<std::string> words;
        bool fUntrusted;
        int iStatusUntrusted;
        const char *pszPage;
        const char *pszShown;       /* on pszPage when the proof stands */
    };
    const std::vector<SwapCase> cases = {
        {"the file list, after its last read", "crcdata.csv", "end", {}, false, 0,
         "karvex-changed.html", "CRC changed: c:\\OS2/DLL/MSG.DLL\r\n"},
        {"the file list, during its read", "crcdata.csv", "first", {}, true, 1,
         "karvex-changed.html", nullptr},
        {"the file list, during its read, with --summary", "crcdata.csv", "first", {"--summary"},
         true, 2, "karvex-changed.html", nullptr},
        {"the rules file, after its last read", "crcrules.txt", "end", {"--added"}, false, 0,
         "karvex-added.html", "ADDED: c:\\APPS/new.exe\r\n"},
        {"the rules file, during its read", "crcrules.txt", "first", {"--added"}, true, 1,
         "karvex-added.html", nullptr},
    };
    for (const SwapCase &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::filesystem::remove_all(tree.Path(kStore));
        std::filesystem::remove_all(tree.Path("c/APPS"));
        tree.Write("c/OS2/DLL/MSG.DLL", "123456789");
        ASSERT_EQ(Take(kFirst, kWithKey).exitStatus, 0);
        std::string rel = CapsuleFile(kFirst, c.pszFile);
        ASSERT_TRUE(tree.Exists(rel));

        /* What the writer puts in: the change the drive then gets, hidden. */
        std::string forged = tree.Read(rel);
        if (std::string(c.pszFile) == "crcdata.csv") {
            tree.Write("c/OS2/DLL/MSG.DLL", "123456780");
            size_t pos = forged.find("-873187034");
            ASSERT_NE(pos, std::string::npos) << forged;
            forged.replace(pos, 10, "-1305968254");
        } else {
            tree.Write("c/APPS/new.exe", "MZ");
            forged = "ignore /APPS\r\n" + forged;
        }
        tree.Write("work-forged", forged);
        std::string swap = std::string("KARVEX_TEST_SWAP=") + c.pszWhen + ":" + tree.Path(rel) +
                           ":" + tree.Path("work-forged");

        RunResult r = Analyse(c.words, kWithKey, "os2karvex_swap", {swap});
        ASSERT_EQ(tree.Read(rel), forged) << "the writer never ran";
        std::string changed = ChangedPage();
        ASSERT_FALSE(changed.empty()) << r.out;
        std::string line = std::string("<P>  The capsule ") + kFirst + " cannot be trusted: ";
        if (c.fUntrusted) {
            EXPECT_EQ(r.exitStatus, c.iStatusUntrusted) << r.out;
            EXPECT_EQ(r.out.find("Success."), std::string::npos) << r.out;
            EXPECT_NE(changed.find(line + "its seal does not match its files.\r\n"),
                      std::string::npos)
                << changed;
            continue;
        }
        if (r.out.find("Success.") != std::string::npos) {
            EXPECT_NE(Page(c.pszPage).find(c.pszShown), std::string::npos)
                << "compared against bytes the proof did not see:\n" << Page(c.pszPage);
        }
        EXPECT_EQ(changed.find(line), std::string::npos) << changed;
    }
}

/* A key that was asked for and cannot be had refuses the job and the
 * check alike, with a line; no capsule is listed and no report begun. */
TEST_P(Seal, KeyThatCannotBeHadRefusesTheJob)
{
    struct KeyCase {
        const char *pszWhat;
        std::string env;
        const char *pszLine;
    };
    const std::vector<KeyCase> cases = {
        {"a key of 31 bytes", "KARVEX_KEY=A:\\short.key",
         "the key file A:\\short.key holds 31 bytes, fewer than 32"},
        {"no such key file", "KARVEX_KEY=A:\\none.key", "the key file A:\\none.key could not be read ("},
        {"a key on a drive that is not mapped", "KARVEX_KEY=B:\\karvex.key",
         "the key file B:\\karvex.key could not be read ("},
        {"the variable set to nothing", "KARVEX_KEY=", "KARVEX_KEY is set but names no key file"},
    };
    ASSERT_EQ(Take(kFirst, "").exitStatus, 0);
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::string listBefore = tree.Read(std::string(kStore) + "/os2karvex.list");
        RunResult job = Take(kSecond, c.env);
        EXPECT_NE(job.out.find(std::string("Snapshot refused: ") + c.pszLine), std::string::npos)
            << job.out;
        EXPECT_EQ(tree.Read(std::string(kStore) + "/os2karvex.list"), listBefore);
        EXPECT_FALSE(tree.Exists(std::string(kStore) + "/" + kSecond));

        RunResult r = Analyse({}, c.env);
        EXPECT_EQ(r.exitStatus, 1) << r.out;
        EXPECT_NE(r.out.find(std::string("Analysis refused: ") + c.pszLine), std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Press any key"), std::string::npos) << r.out;
        EXPECT_FALSE(ReportWritten());
    }
}

/* --capsule NAME compares with that listed capsule, and the console names
 * it where it would say "the latest one". */
TEST_P(Seal, NamedCapsuleIsTheBaseline)
{
    ASSERT_EQ(Take(kFirst, "").exitStatus, 0);
    tree.Write("c/CONFIG.SYS", "changed in the week in question");
    ASSERT_EQ(Take(kSecond, "").exitStatus, 0);

    RunResult latest = Analyse({}, "");
    EXPECT_EQ(latest.exitStatus, 0) << latest.out;
    EXPECT_NE(latest.out.find("Going to compare current state with the latest one..\n"),
              std::string::npos);
    EXPECT_EQ(ChangedPage().find("CRC changed:"), std::string::npos) << ChangedPage();

    RunResult named = Analyse({"--capsule", kFirst}, "");
    EXPECT_EQ(named.exitStatus, 0) << named.out;
    EXPECT_NE(named.out.find(std::string("Found: 2 capsules (= savings, sessions)\n"
                                         "Going to compare current state with the capsule ") +
                             kFirst + "..\n"),
              std::string::npos)
        << named.out;
    EXPECT_NE(ChangedPage().find(std::string("CSV: [c:\\HOME\\OS2KARVEX\\") + kFirst),
              std::string::npos);
    EXPECT_NE(ChangedPage().find("CRC changed: c:\\CONFIG.SYS\r\n"), std::string::npos)
        << ChangedPage();
}

/* A name the list does not hold is refused before the prompt, even when a
 * folder of that name is in the store: only listed capsules are whole. */
TEST_P(Seal, NameNotListedIsRefused)
{
    ASSERT_EQ(Take(kFirst, "").exitStatus, 0);
    tree.Mkdir(std::string(kStore) + "/20240101-000000");
    struct NameCase {
        const char *pszWhat;
        std::vector<std::string> words;
        std::string line;
    };
    const std::vector<NameCase> cases = {
        {"a folder never listed", {"--capsule", "20240101-000000"},
         "The capsule 20240101-000000 is not listed in c:\\HOME\\OS2KARVEX\\os2karvex.list.\n"},
        {"a part of a listed name", {"--capsule", "20240301"},
         "The capsule 20240301 is not listed in c:\\HOME\\OS2KARVEX\\os2karvex.list.\n"},
        {"no name after the word", {"--capsule"}, "The option --capsule needs a capsule name.\n"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        RunResult r = Analyse(c.words, "");
        EXPECT_EQ(r.exitStatus, 1) << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Press any key"), std::string::npos) << r.out;
        EXPECT_FALSE(ReportWritten());
    }
}

KARVEX_BOTH_MODES(Seal);

}  // namespace
