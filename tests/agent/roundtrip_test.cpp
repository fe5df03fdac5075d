/*
 * A capsule taken by the snapshot job, read back by the analyser: the two
 * programs meet only in the store, so this is where their formats must agree.
 *
 * HOME=C:\HOME puts the agent's store where the analyser looks for drive c:
 * (C:\HOME\OS2KARVEX), on the walked drive itself; the job does not record
 * the CSV it is writing, so an analysis of an unchanged drive reports
 * nothing.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

using karvex_test::BinPath;
using karvex_test::RunOptions;
using karvex_test::RunResult;
using karvex_test::TempTree;

class RoundTrip : public ::testing::Test {
protected:
    TempTree tree;

    void SetUp() override
    {
        tree.Write("c/CONFIG.SYS", "IFS=C:\\OS2\\HPFS.IFS\r\nBUFFERS=90\r\n");
        tree.Write("c/OS2/CMD.EXE", std::string(5000, 'x'));
        tree.Write("c/OS2/DLL/MSG.DLL", "123456789");
        tree.Write("c/OS2/DLL/PMWIN.DLL", "pmwin");
        tree.Write("c/VAR/LOG/boot.log", "left out");
        tree.Mkdir("c/HOME");
        tree.Mkdir("work");
    }

    RunResult Run(const std::vector<std::string> &argv, const std::string &stdinText = "") const
    {
        RunOptions opt;
        opt.argv = argv;
        opt.env = {"OS2_DRIVE_C=" + tree.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME"};
        opt.cwd = tree.Path("work");
        opt.stdinText = stdinText;
        return karvex_test::Run(opt);
    }

    std::string Capsule() const
    {
        std::string list = tree.Read("c/HOME/OS2KARVEX/os2karvex.list");
        return list.size() >= 15 ? list.substr(list.size() - 17, 15) : "";
    }

    /* The lines of page pageName that start with one of prefixes, in page
     * order, from a run of os2karvex with args; a new report directory
     * each run. */
    std::vector<std::string> Analyse(const std::vector<std::string> &args, const char *pageName,
                                     const std::vector<std::string> &prefixes)
    {
        namespace fs = std::filesystem;
        for (const auto &e : fs::directory_iterator(tree.Path("work")))
            fs::remove_all(e.path());
        std::vector<std::string> argv = {BinPath("os2karvex")};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = Run(argv, " ");
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        std::vector<std::string> lines;
        for (const auto &e : fs::directory_iterator(tree.Path("work"))) {
            if (e.path().filename().string().rfind("Karvex-report", 0) != 0)
                continue;
            std::string page = karvex_test::ReadFile((e.path() / pageName).string());
            EXPECT_FALSE(page.empty()) << "no " << pageName << " in " << e.path();
            size_t pos = 0;
            while (pos < page.size()) {
                size_t end = page.find('\n', pos);
                if (end == std::string::npos)
                    end = page.size();
                std::string line = page.substr(pos, end - pos);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                for (const std::string &prefix : prefixes)
                    if (line.rfind(prefix, 0) == 0)
                        lines.push_back(line);
                pos = end + 1;
            }
        }
        return lines;
    }

    /* The changed-files page's verdict lines of os2karvex c:. */
    std::vector<std::string> Analyse()
    {
        return Analyse({"c:"}, "karvex-changed.html", {"CRC changed: ", "MISSING: ", "WRONG DATA"});
    }

    /* The ADDED lines of os2karvex c: --added. */
    std::vector<std::string> AnalyseAdded()
    {
        return Analyse({"c:", "--added"}, "karvex-added.html", {"ADDED: "});
    }
};

TEST_F(RoundTrip, AnalyserSeesExactlyWhatChangedSinceTheCapsule)
{
    RunResult job = Run({BinPath("snapshot_driver")});
    ASSERT_EQ(job.exitStatus, 0) << job.err;
    std::string name = Capsule();
    ASSERT_EQ(name.size(), 15u);

    /* Nothing on the drive changed. */
    EXPECT_EQ(Analyse(), std::vector<std::string>());

    tree.Write("c/CONFIG.SYS", "IFS=C:\\OS2\\HPFS.IFS\r\nBUFFERS=90\r\nRUN=C:\\TEMP\\X.EXE\r\n");
    ASSERT_EQ(::unlink(tree.Path("c/OS2/DLL/MSG.DLL").c_str()), 0);
    tree.Write("c/VAR/LOG/boot.log", "changed, but never recorded");

    /* Walk order: the subdirectory trees first, the root's files last. */
    EXPECT_EQ(Analyse(), std::vector<std::string>({
                             "MISSING: c:\\OS2/DLL/MSG.DLL",
                             "CRC changed: c:\\CONFIG.SYS",
                         }));
}

/* The added walk sees the drive as the capsule saw it: right after the
 * capsule nothing is new, whatever the capsule left out (an ignored and a
 * hidden folder, a name no record can hold, a link out of the drive); then
 * only the file that is really new is listed. */
TEST_F(RoundTrip, AddedWalkSeesTheDriveAsTheCapsuleDid)
{
    namespace fs = std::filesystem;
    tree.Write("c/.hidden/secret.dll", "hidden");
    tree.Write("c/OS2/a\\b.dll", "backslash");
    fs::create_symlink("CONFIG.SYS", tree.Path("c/CONFIG.LNK"));
    fs::create_symlink(tree.Path("work"), tree.Path("c/OUTSIDE"));
    RunResult job = Run({BinPath("snapshot_driver")});
    ASSERT_EQ(job.exitStatus, 0) << job.err;
    ASSERT_EQ(Capsule().size(), 15u);

    EXPECT_EQ(AnalyseAdded(), std::vector<std::string>());

    tree.Write("c/OS2/DLL/NEW.DLL", "new");
    fs::rename(tree.Path("c/OS2/CMD.EXE"), tree.Path("c/OS2/cmd.exe"));
    tree.Write("c/.hidden/more.dll", "hidden too");
    tree.Write("c/VAR/LOG/more.log", "ignored");
    EXPECT_EQ(AnalyseAdded(), std::vector<std::string>({"ADDED: c:\\OS2/DLL/NEW.DLL"}));
}

}  // namespace
