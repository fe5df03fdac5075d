/*
 * The number of threads changes nothing anyone can see: a capsule taken
 * with worker threads and one taken with KARVEX_THREADS=1 (the design's
 * sequential path) have the same crcdata.csv, the same list and the same
 * console, line for line, and a check of a changed drive writes the same
 * pages and the same console lines either way.
 *
 * The drive has more files than the file sums' window, files large enough
 * to be summed in pieces, empty and tiny files, hidden and ignored
 * directories, a name with a comma and names that no record can hold, so
 * the order of the records and the place of every console line are tested
 * where workers overtake each other.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "filesums.h"
#include "support.h"

using karvex_test::BinPath;
using karvex_test::MaskTimes;
using karvex_test::ReadFile;
using karvex_test::RunOptions;
using karvex_test::RunResult;
using karvex_test::TempTree;

namespace {

std::string RandomBytes(size_t cb, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(cb, '\0');
    for (size_t i = 0; i < cb; i += 4) {
        uint32_t v = gen();
        for (size_t k = 0; k < 4 && i + k < cb; k++)
            s[i + k] = (char)(v >> (8 * k));
    }
    return s;
}

/* Every file below a host folder, by relative name, with its bytes. */
void ReadTree(const std::string &root, const std::string &rel, std::map<std::string, std::string> *pOut)
{
    DIR *pDir = opendir((root + "/" + rel).c_str());
    if (!pDir)
        return;
    while (struct dirent *pEnt = readdir(pDir)) {
        std::string name = pEnt->d_name;
        if (name == "." || name == "..")
            continue;
        std::string sub = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((root + "/" + sub).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            ReadTree(root, sub, pOut);
        else
            (*pOut)[sub] = ReadFile(root + "/" + sub);
    }
    closedir(pDir);
}

class FileSumsE2E : public ::testing::Test {
protected:
    /* The boot drive: nested folders, more files than the window holds, two
     * files of several pieces, the edge sizes, and what the walk leaves out. */
    void SetUp() override
    {
        unsigned seed = 1;
        for (int d = 0; d < 6; d++) {
            for (int s = 0; s < 4; s++) {
                std::string dir = "Data" + std::to_string(d) + "/Sub" + std::to_string(s) + "/";
                for (int f = 0; f < FILESUMS_WINDOW / 16; f++)
                    drive.Write(dir + "f" + std::to_string(f) + ".bin",
                                RandomBytes((size_t)(seed * 131 % 9000), seed)), seed++;
            }
        }
        drive.Write("Big/huge.bin", RandomBytes((size_t)FILESUMS_SPLIT * 2 + 12345, 99));
        drive.Write("Big/exact.bin", RandomBytes((size_t)FILESUMS_SPLIT, 98));
        drive.Write("Big/after.txt", "after the big ones\n");
        drive.Write("empty.dat", "");
        drive.Write("digits.txt", "123456789");
        drive.Write("a,b.txt", "comma");
        drive.Write(".hidden/secret.txt", "not walked");
        drive.Write("var/log/messages", "ignored");
        drive.Write("var/spool/job", "walked");
        /* Names no record can hold, early in the walk and amid the files
         * of a folder, each with its console line right after its own. */
        drive.Write("Data0/say \"hi\".txt", "quoted");
        drive.Write("Data3/Sub2/unit\\x2dname.service", "backslash");
        drive.Write("Data5/line\nfeed", "line feed");
        drive.Write("CONFIG.SYS", "REM root file, recorded last\n");
        drive.Mkdir("cwd");
    }

    /* One capsule of drive C: into the store on drive S:, console kept. */
    RunResult TakeCapsule(const std::string &store, const std::string &threads)
    {
        RunOptions opt;
        opt.argv = {BinPath("snapshot_driver"), "--thread"};
        opt.env = {"OS2_DRIVE_C=" + drive.Root(), "OS2_BOOT_DRIVE=C",
                   "OS2_DRIVE_S=" + stores.Path(store), "HOME=S:", "KARVEX_THREADS=" + threads};
        opt.cwd = drive.Path("cwd");
        stores.Mkdir(store + "/OS2KARVEX");
        opt.timeoutSeconds = 120;
        return karvex_test::Run(opt);
    }

    /* The check of drive c:, the key answered on a pipe, in its own folder. */
    RunResult Check(const std::string &cwd, const std::string &threads)
    {
        RunOptions opt;
        opt.argv = {BinPath("os2karvex"), "c:"};
        opt.env = {"OS2_DRIVE_C=" + drive.Root(), "KARVEX_THREADS=" + threads};
        reports.Mkdir(cwd);
        opt.cwd = reports.Path(cwd);
        opt.stdinText = "\n";
        opt.timeoutSeconds = 120;
        return karvex_test::Run(opt);
    }

    /* The one capsule directory of a store, by host path. */
    std::string CapsuleDir(const std::string &store)
    {
        std::map<std::string, std::string> files;
        ReadTree(stores.Path(store + "/OS2KARVEX"), "", &files);
        for (const auto &[rel, text] : files)
            if (rel.size() > 12 && rel.substr(rel.size() - 12) == "/crcdata.csv")
                return stores.Path(store + "/OS2KARVEX/" + rel.substr(0, rel.size() - 12));
        return "";
    }

    TempTree drive, stores, reports;
};

}  // namespace

TEST_F(FileSumsE2E, CapsuleIsTheSameWithOneThreadAndMany)
{
    RunResult fast = TakeCapsule("fast", "8");
    RunResult slow = TakeCapsule("slow", "1");
    ASSERT_EQ(fast.exitStatus, 0) << fast.err;
    ASSERT_EQ(slow.exitStatus, 0) << slow.err;

    std::string dirFast = CapsuleDir("fast"), dirSlow = CapsuleDir("slow");
    ASSERT_FALSE(dirFast.empty());
    ASSERT_FALSE(dirSlow.empty());
    std::string csvFast = ReadFile(dirFast + "/crcdata.csv");
    std::string csvSlow = ReadFile(dirSlow + "/crcdata.csv");
    /* Not vacuous: every file is there, the large ones summed right. */
    EXPECT_NE(csvSlow.find("\"Big/huge.bin\","), std::string::npos);
    EXPECT_NE(csvSlow.find("\"digits.txt\",\"9\",\"-873187034\"\r\n"), std::string::npos);
    EXPECT_EQ(std::count(csvSlow.begin(), csvSlow.end(), '\n'), 6 * 4 * (FILESUMS_WINDOW / 16) + 8 + 1);
    EXPECT_EQ(csvFast, csvSlow);

    EXPECT_EQ(MaskTimes(ReadFile(stores.Path("fast/OS2KARVEX/os2karvex.list"))),
              MaskTimes(ReadFile(stores.Path("slow/OS2KARVEX/os2karvex.list"))));

    /* Every console line in the same place; a name that no record holds
     * has its own console line and the log's left-out line, both showing
     * a line feed escaped. */
    for (const char *name : {"C:\\Data0/say \"hi\".txt", "C:\\Data3/Sub2/unit\\x2dname.service",
                             "C:\\Data5/line\\x0Afeed"}) {
        SCOPED_TRACE(name);
        std::string line = std::string(name) + "\n";
        std::string why = std::string("Left out (the CSV cannot hold its name): ") + name + "\r\n";
        EXPECT_NE(fast.out.find(line), std::string::npos);
        EXPECT_NE(slow.out.find(line), std::string::npos);
        EXPECT_NE(fast.err.find(why), std::string::npos);
        EXPECT_NE(slow.err.find(why), std::string::npos);
    }
    EXPECT_EQ(csvSlow.find("unit\\x2dname"), std::string::npos);
    EXPECT_EQ(MaskTimes(fast.out), MaskTimes(slow.out));
    EXPECT_EQ(MaskTimes(fast.err), MaskTimes(slow.err));
}

TEST_F(FileSumsE2E, CheckIsTheSameWithOneThreadAndMany)
{
    RunResult cap = TakeCapsule("s", "8");
    ASSERT_EQ(cap.exitStatus, 0) << cap.err;
    std::string dir = CapsuleDir("s");
    ASSERT_FALSE(dir.empty());

    /* The analyser's store is HOME\OS2KARVEX on the analysed drive; an odd
     * record in the middle gives WRONG DATA lines between the others. */
    std::string csv = ReadFile(dir + "/crcdata.csv");
    size_t mid = csv.find("\r\n", csv.size() / 2) + 2;
    csv.insert(mid, "\"Data0/odd\",\"4\",\"0\",\"extra\"\r\n");
    std::string name = dir.substr(dir.size() - 15);
    drive.Write("HOME/OS2KARVEX/" + name + "/crcdata.csv", csv);
    drive.Write("HOME/OS2KARVEX/os2karvex.list", name + "\r\n");

    /* Changes: contents of a small and a large file, files removed, a file
     * replaced by a directory. */
    drive.Write("Data2/Sub1/f3.bin", "changed");
    drive.Write("Big/huge.bin", RandomBytes((size_t)FILESUMS_SPLIT * 2 + 12345, 7));
    std::remove(drive.Path("Data4/Sub3/f7.bin").c_str());
    std::remove(drive.Path("digits.txt").c_str());
    std::remove(drive.Path("Data1/Sub0/f0.bin").c_str());
    drive.Mkdir("Data1/Sub0/f0.bin");

    RunResult fast = Check("fast", "8");
    RunResult slow = Check("slow", "1");
    ASSERT_EQ(fast.exitStatus, 0) << fast.err;
    ASSERT_EQ(slow.exitStatus, 0) << slow.err;

    std::map<std::string, std::string> pagesFast, pagesSlow;
    ReadTree(reports.Path("fast"), "", &pagesFast);
    ReadTree(reports.Path("slow"), "", &pagesSlow);
    ASSERT_FALSE(pagesSlow.empty());
    std::string changed;
    for (const auto &[rel, text] : pagesSlow)
        if (rel.find("karvex-changed.html") != std::string::npos)
            changed = text;
    for (const char *line : {"CRC changed: c:\\Data2/Sub1/f3.bin", "CRC changed: c:\\Big/huge.bin",
                             "MISSING: c:\\Data4/Sub3/f7.bin", "MISSING: c:\\digits.txt",
                             "MISSING: c:\\Data1/Sub0/f0.bin", "WRONG DATA: 4 = 4"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(changed.find(line), std::string::npos);
    }

    ASSERT_EQ(pagesFast.size(), pagesSlow.size());
    for (auto itF = pagesFast.begin(), itS = pagesSlow.begin(); itS != pagesSlow.end(); ++itF, ++itS) {
        SCOPED_TRACE(itS->first);
        EXPECT_EQ(MaskTimes(itF->first), MaskTimes(itS->first));
        EXPECT_EQ(MaskTimes(itF->second), MaskTimes(itS->second));
    }
    EXPECT_EQ(MaskTimes(fast.out), MaskTimes(slow.out));
    EXPECT_EQ(MaskTimes(fast.err), MaskTimes(slow.err));
}
