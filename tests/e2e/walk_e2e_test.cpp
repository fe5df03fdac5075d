/*
 * The walk run wider changes nothing anyone can see: a capsule taken while
 * the layer lists folders ahead of the walk, with the file sums' threads or
 * with one thread and the search-ahead forced on, and one taken with
 * KARVEX_THREADS=1 (one thread, each search made where the walk makes it),
 * have the same crcdata.csv, the same list line and the same console and
 * diagnostic lines, also when folders vanish or cannot be read or links are
 * turned during the walk.
 *
 * Each row builds the same tree once per mode, since a fault changes its
 * tree.  A listing made ahead is only trusted once its folder has been
 * still for a while, so the job moves the rule's clock (--views-still) and
 * the trees built just now count as still: the listings made ahead are then
 * the ones used, which the wider run's count of served searches shows.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"
#include "kittune.h"
#include "os2def.h"
#include "support.h"

using karvex_test::BinPath;
using karvex_test::MaskTimes;
using karvex_test::ReadFile;
using karvex_test::RunOptions;
using karvex_test::RunResult;
using karvex_test::TempTree;

namespace {

namespace fs = std::filesystem;

using karvex_test::SetDosAttrib;

/*
 * The boot drive under c/ of a tree: more folders than the search-ahead's
 * window, in three levels; folders hidden by name and by attribute and a
 * system folder (none entered), hidden and system files (recorded); folders
 * the agent ignores, with subtrees for the workers to list in vain; a chain
 * of folders deeper than the path limit; a name with a comma; links in zzz
 * whose targets the exchange fault turns (in .turn/, which is never walked,
 * since a file turned after it was listed is read late with threads): L1
 * from a file to a folder, L2 the other way, L3 from inside the drive to
 * outside through a link on the way, L4 the other way.
 */
void BuildDrive(const TempTree &t)
{
    for (int a = 0; a < 12; a++) {
        std::string top = "c/T" + std::to_string(a) + "/";
        for (int b = 0; b < 6; b++) {
            std::string mid = top + "m" + std::to_string(b) + "/";
            for (int f = 0; f < 3; f++)
                t.Write(mid + "file" + std::to_string(f) + ".txt", mid + std::to_string(f));
            t.Write(mid + "leaf/x.dat", std::string((size_t)(a * 97 + b * 13), 'x'));
        }
        t.Write(top + "top.txt", top);
    }
    t.Write("c/.dotted/inside.txt", "hidden by its name");
    t.Write("c/T3/HidAttr/inside.txt", "hidden by its attribute");
    t.Write("c/T3/SysAttr/inside.txt", "a system folder");
    t.Write("c/T3/hidden.sys", "a hidden system file");
    SetDosAttrib(t.Path("c/T3/HidAttr"), "0x2");
    SetDosAttrib(t.Path("c/T3/SysAttr"), "0x4");
    SetDosAttrib(t.Path("c/T3/hidden.sys"), "0x6");
    for (int i = 0; i < 40; i++) {
        t.Write("c/var/log/l" + std::to_string(i) + "/messages", "ignored");
        t.Write("c/lost+found/#" + std::to_string(i) + "/x", "ignored");
    }
    t.Write("c/var/spool/job", "walked");
    t.Write("c/T5/Old.Karvex-Ignore/sub/x", "ignored");
    std::string deep = "c/deep/";
    for (int level = 0; level < 16; level++) {
        deep += std::string(18, (char)('a' + level)) + "/";
        t.Write(deep + "f" + std::to_string(level), "level " + std::to_string(level));
    }
    t.Write("c/a,b.txt", "comma");
    t.Write("outside/f", "outside the drive");
    t.Write("c/in/f", "inside the drive");
    t.Write("c/yyy/first.txt", "walked just before zzz");
    t.Write("c/.turn/t1", "a file, then a folder");
    t.Write("c/.turn/t1.next/x", "in the folder");
    t.Mkdir("c/.turn/t2");
    t.Write("c/.turn/t2.next", "a file now");
    const std::pair<const char *, std::string> aLink[] = {
        {"c/.turn/h3", "../in"}, {"c/.turn/h3.next", t.Path("outside")},
        {"c/.turn/h4", t.Path("outside")}, {"c/.turn/h4.next", "../in"},
        {"c/zzz/L1", "../.turn/t1"}, {"c/zzz/L2", "../.turn/t2"},
        {"c/zzz/L3", "../.turn/h3/f"}, {"c/zzz/L4", "../.turn/h4/f"},
    };
    t.Mkdir("c/zzz");
    for (const auto &[rel, target] : aLink)
        EXPECT_EQ(symlink(target.c_str(), t.Path(rel).c_str()), 0) << rel;
    t.Write("c/CONFIG.SYS", "REM root file, recorded last\r\n");
    t.Mkdir("cwd");
    t.Mkdir("store/OS2KARVEX");
}

/* One mode's tree and the job's results on it. */
struct Taken {
    RunResult job;
    std::string csv;
    std::string list;
    long cServed = -1;                  /* searches answered from listings made ahead */
};

/*
 * Takes a capsule of t's drive C: into its store on drive S: through
 * fault_driver (mode: its options; args: a fault, or none), with
 * KARVEX_THREADS=threads; uid: run as that user, or -1.
 */
Taken TakeCapsule(const TempTree &t, const std::vector<std::string> &mode,
                  const std::vector<std::string> &args, const std::string &threads, int uid)
{
    RunOptions opt;
    opt.argv = {BinPath("fault_driver")};
    if (uid >= 0)
        opt.argv.insert(opt.argv.end(), {"--uid", std::to_string(uid)});
    std::string sServed = t.Path("served");
    opt.argv.insert(opt.argv.end(), {"--views-still", "--served", sServed});
    opt.argv.insert(opt.argv.end(), mode.begin(), mode.end());
    opt.argv.insert(opt.argv.end(), args.begin(), args.end());
    opt.env = {"OS2_DRIVE_C=" + t.Path("c"), "OS2_BOOT_DRIVE=C", "OS2_DRIVE_S=" + t.Path("store"),
               "HOME=S:", "KARVEX_THREADS=" + threads};
    opt.cwd = t.Path("cwd");
    opt.timeoutSeconds = 60;
    Taken taken;
    taken.job = karvex_test::Run(opt);
    for (const auto &e : fs::directory_iterator(t.Path("store/OS2KARVEX")))
        if (e.is_directory())
            taken.csv = ReadFile(e.path().string() + "/crcdata.csv");
    taken.list = ReadFile(t.Path("store/OS2KARVEX/os2karvex.list"));
    std::string sCount = ReadFile(sServed);
    if (!sCount.empty())
        taken.cServed = atol(sCount.c_str());
    return taken;
}

/* The lines of text, sorted. */
std::vector<std::string> SortedLines(const std::string &text)
{
    std::vector<std::string> lines = karvex_test::Lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

TEST(WalkE2E, CapsuleIsTheSameWithTheWalkRunWider)
{
    struct Case {
        const char *why;
        std::vector<std::string> fault;     /* FAULT REL and a host path below the tree */
        bool fAsNobody;                     /* run as the user nobody, the locked folders locked */
        const char *mustSay;                /* on stderr, where the walk met the fault */
        std::vector<std::string> mustRecord = {}, mustLack = {};  /* in the CSV, where the fault shows */
    };
    const Case cases[] = {
        {"no fault", {}, false, "Left out (path too long): "},
        /* The root's folders are listed before any is entered, and T9 long
         * before the walk gets there. */
        {"a top folder removed while an earlier one is walked",
         {"rmtree", "T1/m0/file0.txt", "c/T9"}, false, "Left out (cannot search it, rc 3): C:\\T9/"},
        /* A folder listed ahead, its parent already being walked. */
        {"a nested folder removed just before the walk enters it",
         {"rmtree", "T4/m1/file2.txt", "c/T4/m2"}, false, "Left out (cannot search it, rc 3): C:\\T4/m2/"},
        {"a folder removed with the walk inside its parent, after its listing",
         {"rmtree", "T6/m5/leaf/x.dat", "c/T6/m5"}, false,
         "Left out (cannot read it, rc 3): C:\\T6/m5/leaf/x.dat\r\n"},
        {"a file removed before it is recorded", {"vanish", "T7/m3/file1.txt", "c/T7/m3/file1.txt"},
         false, "Left out (cannot read it, rc 2): C:\\T7/m3/file1.txt\r\n"},
        {"folders the job may not read", {}, true, "Left out (cannot search it, rc 5): C:\\T2/m4/"},
        /* zzz listed ahead, its links' targets turned while the walk is in
         * the folder before it. */
        {"links turned after their folder was listed", {"exchange", "yyy/first.txt", "c/.turn"}, false,
         "", {"\"zzz/L2\",", "\"zzz/L4\","}, {"\"zzz/L1\",", "\"zzz/L3\","}},
    };
    const size_t cCases = sizeof cases / sizeof cases[0];
    bool fRoot = geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;

    struct Mode {
        const char *why;
        const char *threads;
        std::vector<std::string> options;
    };
    const Mode modes[] = {
        {"one thread: the reference", "1", {}},
        {"eight threads", "8", {}},
        {"one thread, its folders listed ahead", "1", {"--ahead", "on"}},
    };
    std::vector<std::vector<std::unique_ptr<TempTree>>> trees(std::size(modes));
    for (size_t i = 0; i < cCases; i++) {
        for (auto &aTree : trees) {
            aTree.push_back(std::make_unique<TempTree>());
            const TempTree &t = *aTree.back();
            BuildDrive(t);
            if (cases[i].fAsNobody) {
                /* nobody may walk the tree and write the store. */
                for (const char *dir : {"", "c", "cwd", "store", "store/OS2KARVEX"})
                    chmod(t.Path(dir).c_str(), 0777);
                chmod(t.Path("c/T2/m4").c_str(), 0);
                chmod(t.Path("c/T8").c_str(), 0311);     /* searchable, not readable */
            }
        }
    }

    for (size_t i = 0; i < cCases; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.why);
        if (c.fAsNobody && !fRoot) {
            printf("skipped, the test cannot run the job as another user: %s\n", c.why);
            continue;
        }
        int uid = c.fAsNobody ? 65534 : -1;
        std::vector<Taken> aTaken;
        for (size_t m = 0; m < std::size(modes); m++) {
            std::vector<std::string> args = c.fault;
            if (!args.empty())
                args[2] = trees[m][i]->Path(c.fault[2]);
            aTaken.push_back(TakeCapsule(*trees[m][i], modes[m].options, args, modes[m].threads, uid));
            ASSERT_EQ(aTaken.back().job.exitStatus, 0) << modes[m].why << ": " << aTaken.back().job.err;
        }
        const Taken &o = aTaken[0];

        /* Not vacuous: the walk went everywhere it may, and the fault met it. */
        EXPECT_NE(o.csv.find("\"T11/m5/leaf/x.dat\","), std::string::npos);
        EXPECT_NE(o.csv.find("\"T3/hidden.sys\","), std::string::npos);
        EXPECT_NE(o.csv.find("\"var/spool/job\","), std::string::npos);
        EXPECT_EQ(o.csv.find("inside.txt"), std::string::npos);
        EXPECT_EQ(o.csv.find("messages"), std::string::npos);
        EXPECT_NE(o.csv.find("[END]"), std::string::npos);
        EXPECT_NE(o.job.err.find(c.mustSay), std::string::npos) << o.job.err;
        for (const std::string &sRecord : c.mustRecord)
            EXPECT_NE(o.csv.find(sRecord), std::string::npos) << sRecord;
        for (const std::string &sRecord : c.mustLack)
            EXPECT_EQ(o.csv.find(sRecord), std::string::npos) << sRecord;
        EXPECT_EQ(o.cServed, 0);

        for (size_t m = 1; m < std::size(modes); m++) {
            SCOPED_TRACE(modes[m].why);
            const Taken &w = aTaken[m];
            EXPECT_GT(w.cServed, 0) << "listings made ahead were served";
            EXPECT_EQ(w.csv, o.csv);
            EXPECT_EQ(MaskTimes(w.list), MaskTimes(o.list));
            EXPECT_EQ(MaskTimes(w.job.out), MaskTimes(o.job.out));
            /* The same lines on the diagnostic channel, in an order of their
             * own: a file that cannot be read is named when its read ends,
             * which with workers comes after the walk has gone on and named
             * the folders it could not search. */
            EXPECT_EQ(SortedLines(MaskTimes(w.job.err)), SortedLines(MaskTimes(o.job.err)));
        }
    }
    for (const auto &aTree : trees)
        for (const auto &pTree : aTree)
            for (const char *dir : {"c/T2/m4", "c/T8"})
                chmod(pTree->Path(dir).c_str(), 0755);
}

namespace {

/* The i-th of the two-character names, in search order: digits, then
 * letters, all in one case. */
std::string TwoCharName(size_t i)
{
    static const char szChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    return {szChars[i / 36], szChars[i % 36]};
}

}  // namespace

/*
 * The walk reads each search in runs of as many entries as its buffer
 * holds: folders of one entry fewer than a run of two-character names
 * fills, of exactly a run, of one more, a directory pass of exactly a run
 * ("." and ".." among them), and the longest names a path may end in, in
 * runs of a few each.  The capsule records every file once, in walk order,
 * and the console names each, whether the searches are made where the walk
 * makes them or served from listings made ahead.
 */
TEST(WalkE2E, SearchRunsAtTheEntryBuffersEdges)
{
    /* An entry of a two-character name takes 32 bytes, so a run holds
     * exactly this many. */
    const size_t cRun = RCOPY_FIND_BUFFER / 32;
    static_assert(RCOPY_FIND_BUFFER % 32 == 0, "a run of two-character names fills the buffer");
    ASSERT_LE(cRun + 1, 36u * 36u);

    TempTree t;
    std::vector<std::string> asExpected;         /* the CSV's paths, in walk order */
    const std::pair<const char *, size_t> aFlat[] = {
        {"a-under", cRun - 1}, {"b-exact", cRun}, {"c-over", cRun + 1}};
    std::vector<std::string> asDirs;
    for (size_t i = 0; i + 2 < cRun; i++)        /* with "." and "..", a run */
        asDirs.push_back("d-dirs/" + TwoCharName(i));
    /* The root's subfolders are walked in name order, each folder's
     * subfolders before its files. */
    for (const auto &[pszDir, cFiles] : aFlat)
        for (size_t i = 0; i < cFiles; i++) {
            std::string sPath = std::string(pszDir) + "/" + TwoCharName(i);
            t.Write("c/" + sPath, sPath);
            asExpected.push_back(sPath);
        }
    for (const std::string &sDir : asDirs) {
        t.Write("c/" + sDir + "/f", sDir);
        asExpected.push_back(sDir + "/f");
    }
    /* The root's files come last: a few runs of the longest names, which
     * fit a path only there. */
    for (char ch = 'a'; ch < 'a' + 20; ch++) {
        std::string sName = std::string(CCHMAXPATHCOMP - 1, ch);
        t.Write("c/" + sName, "long");
        asExpected.push_back(sName);
    }
    t.Mkdir("cwd");
    t.Mkdir("store/OS2KARVEX");

    struct Mode {
        const char *why;
        const char *threads;
        std::vector<std::string> options;
    };
    const Mode modes[] = {
        {"one thread", "1", {}},
        {"eight threads", "8", {}},
        {"one thread, its folders listed ahead", "1", {"--ahead", "on"}},
    };
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.why);
        fs::remove_all(t.Path("store/OS2KARVEX"));
        t.Mkdir("store/OS2KARVEX");
        Taken taken = TakeCapsule(t, m.options, {}, m.threads, -1);
        ASSERT_EQ(taken.job.exitStatus, 0) << taken.job.err;
        std::vector<std::string> asRecorded, asShown;
        for (const std::string &sLine : karvex_test::Lines(taken.csv))
            if (sLine.size() > 1 && sLine[0] == '"')
                asRecorded.push_back(sLine.substr(1, sLine.find("\",") - 1));
        for (const std::string &sLine : karvex_test::Lines(taken.job.out))
            if (sLine.rfind("C:\\", 0) == 0)
                asShown.push_back(sLine.substr(3));
        EXPECT_EQ(asRecorded, asExpected);
        EXPECT_EQ(asShown, asExpected);
        EXPECT_EQ(MaskTimes(taken.job.err).find("Left out"), std::string::npos) << taken.job.err;
    }
}
