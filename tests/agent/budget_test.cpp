/*
 * The thread budget holds for the whole snapshot job: the file sums'
 * readers, the walk's folder listers and the shares of a wide folder's
 * listing together never run more threads at once than KARVEX_THREADS
 * says, every thread goes through the host layer's one start (none is made
 * for a wide folder), and the capsule is the one a single thread records.
 *
 * The job runs in snapshot_driver_counted, which counts every thread the
 * process creates, and how many of the layer's ran at once.  Every thread
 * taken from the budget goes back to it: the jobs after the first in one
 * process (the agent's window runs one per press) have their workers too.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support.h"

using karvex_test::BinPath;
using karvex_test::ReadFile;
using karvex_test::RunOptions;
using karvex_test::RunResult;
using karvex_test::TempTree;

namespace {

namespace fs = std::filesystem;

/*
 * The boot drive under c/: a folder wide enough to be listed in shares,
 * folders nested for the listers to run ahead in, and two files large
 * enough to be read in pieces (sparse, so the fixture stays small on disk).
 */
void BuildDrive(const TempTree &t)
{
    for (int i = 0; i < 1100; i++)
        t.Write("c/Wide/w" + std::to_string(i) + ".txt", std::to_string(i * 7919));
    for (int a = 0; a < 6; a++)
        for (int b = 0; b < 5; b++)
            t.Write("c/Tree" + std::to_string(a) + "/sub" + std::to_string(b) + "/f.txt",
                    std::string((size_t)(a * 31 + b), 'x'));
    for (const char *big : {"c/Big/one.bin", "c/Big/two.bin"}) {
        t.Write(big, "head");
        ASSERT_EQ(truncate(t.Path(big).c_str(), (off_t)(40 << 20) + 17), 0);
    }
    t.Write("c/CONFIG.SYS", "REM\r\n");
    t.Mkdir("cwd");
    t.Mkdir("store/OS2KARVEX");
}

/* One job's console and capsule, and the driver's thread counts. */
struct Job {
    RunResult run;
    std::string csv;
    unsigned long cCreated = 0, cThroughLayer = 0, cMostAtOnce = 0;
    bool fCounted = false;
};

/* cJobs capsules one after the other in one process, the last one's CSV
 * kept. */
Job TakeCapsule(const TempTree &t, const std::string &threads, int cJobs = 1)
{
    RunOptions opt;
    opt.argv = {BinPath("snapshot_driver_counted"), "--thread", "--jobs", std::to_string(cJobs),
                "--next-second"};
    opt.env = {"OS2_DRIVE_C=" + t.Path("c"), "OS2_BOOT_DRIVE=C", "OS2_DRIVE_S=" + t.Path("store"),
               "HOME=S:", "KARVEX_THREADS=" + threads};
    opt.cwd = t.Path("cwd");
    opt.timeoutSeconds = 120;
    Job job;
    job.run = karvex_test::Run(opt);
    size_t o = job.run.err.rfind("threads: ");
    if (o != std::string::npos)
        job.fCounted = sscanf(job.run.err.c_str() + o,
                              "threads: %lu started, %lu through the layer, %lu at most at once",
                              &job.cCreated, &job.cThroughLayer, &job.cMostAtOnce) == 3;
    for (const auto &e : fs::directory_iterator(t.Path("store/OS2KARVEX")))
        if (e.is_directory()) {
            job.csv = ReadFile(e.path().string() + "/crcdata.csv");
            fs::remove_all(e.path());
        }
    return job;
}

}  // namespace

TEST(ThreadBudget, NoMoreThreadsThanTheBudgetAndTheCapsuleOfOne)
{
    TempTree t;
    BuildDrive(t);
    Job one = TakeCapsule(t, "1");
    ASSERT_EQ(one.run.exitStatus, 0) << one.run.err;
    ASSERT_TRUE(one.fCounted) << one.run.err;
    /* Not vacuous: the wide folder, the nested ones and the large files. */
    ASSERT_NE(one.csv.find("\"Wide/w1099.txt\","), std::string::npos);
    ASSERT_NE(one.csv.find("\"Tree5/sub4/f.txt\","), std::string::npos);
    ASSERT_NE(one.csv.find("\"Big/two.bin\",\"41943057\","), std::string::npos) << one.csv;
    /* One thread: the job's own, nothing beside it. */
    EXPECT_EQ(one.cThroughLayer, 1u);
    EXPECT_EQ(one.cMostAtOnce, 1u);

    /* The job's own thread comes on top of the budget. */
    const struct {
        const char *threads;
        unsigned long cBudget;
    } cases[] = {{"2", 2}, {"3", 3}, {"16", 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("KARVEX_THREADS=") + c.threads);
        Job job = TakeCapsule(t, c.threads);
        ASSERT_EQ(job.run.exitStatus, 0) << job.run.err;
        ASSERT_TRUE(job.fCounted) << job.run.err;
        EXPECT_EQ(job.cCreated, job.cThroughLayer);
        EXPECT_LE(job.cMostAtOnce, c.cBudget + 1);
        /* Workers ran: a reader and a lister at least beside the job. */
        EXPECT_GE(job.cMostAtOnce, 3u);
        EXPECT_EQ(job.csv, one.csv);
    }
}

TEST(ThreadBudget, EveryJobOfAProcessHasItsWorkers)
{
    TempTree t;
    BuildDrive(t);
    Job one = TakeCapsule(t, "1");
    ASSERT_EQ(one.run.exitStatus, 0) << one.run.err;
    Job jobs = TakeCapsule(t, "2", 3);
    ASSERT_EQ(jobs.run.exitStatus, 0) << jobs.run.err;
    ASSERT_TRUE(jobs.fCounted) << jobs.run.err;
    /* Each job: its own thread, one reader and one lister at least. */
    EXPECT_GE(jobs.cThroughLayer, 3u * 3u);
    EXPECT_LE(jobs.cMostAtOnce, 3u);
    EXPECT_EQ(jobs.csv, one.csv);
}
