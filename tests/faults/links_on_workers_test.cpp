/*
 * Links whose absolute targets lie inside the drive, read by the workers.
 * A worker opens in a file table of its own, so a link the kernel will not
 * follow beneath the root is opened as a place and named through the
 * thread's own table; named through the first thread's, every such file
 * would be left out as missing while the walk still listed it.  One folder
 * holds enough entries to be looked at in shares by several threads, and a
 * second folder holds the links' targets, so that the readers, the listers
 * and the walk each meet links.  Every fallback of the open path, with one
 * thread and with several: the capsule records every link as its file, the
 * CSV is the same byte for byte whatever the threads, and the check of the
 * unchanged drive finds nothing.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults.h"

namespace {

using karvex_test::CsvRecord;
using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::FindRecord;
using karvex_test::RunResult;

/* As many links as a large system folder of them holds, and more than one
 * folder's shares. */
const int kLinks = 2000;

const char *const kWithout[] = {"", "openat2", "proc", "openat2,proc", "mntid"};
const char *const kThreads[] = {"1", "8"};

std::string Name(const char *pszStem, int i)
{
    char sz[32];
    snprintf(sz, sizeof sz, "%s%04d.txt", pszStem, i);
    return sz;
}

/* c/wide holds files and links to the files of c/targets, by absolute
 * host paths. */
void PlantLinks(FaultTree &ft)
{
    for (int i = 0; i < kLinks; i++) {
        ft.tree.Write("c/targets/" + Name("t", i), "target " + std::to_string(i) + "\n");
        ft.tree.Write("c/wide/" + Name("f", i), "file " + std::to_string(i) + "\n");
        ASSERT_EQ(symlink(ft.tree.Path("c/targets/" + Name("t", i)).c_str(),
                          ft.tree.Path("c/wide/" + Name("l", i)).c_str()),
                  0);
    }
}

TEST(LinksOnWorkers, AbsoluteTargetsInsideTheDriveAreRecordedAndChecked)
{
    for (const char *pszWithout : kWithout) {
        std::string csvOneThread;
        for (const char *pszThreads : kThreads) {
            SCOPED_TRACE(std::string("without \"") + pszWithout + "\", threads " + pszThreads);
            FaultTree ft;
            PlantLinks(ft);
            ft.moreEnv = {std::string("KARVEX_THREADS=") + pszThreads};
            if (*pszWithout != '\0')
                ft.moreEnv.push_back(std::string("KARVEX_HOST_WITHOUT=") + pszWithout);

            RunResult job = ft.Job({"--ahead", "on"}, 120);
            ASSERT_TRUE(EndedCleanly(job));
            EXPECT_EQ(job.err.find("Left out"), std::string::npos) << job.err;
            std::vector<std::string> names = ft.ListNames();
            ASSERT_EQ(names.size(), 1u);
            std::string csv = ft.Csv(names[0]);
            std::vector<CsvRecord> recs = karvex_test::ParseWholeCsv(csv);
            for (int i = 0; i < kLinks; i += 97) {
                const CsvRecord *pLink = FindRecord(recs, "wide/" + Name("l", i));
                EXPECT_NE(pLink, nullptr) << Name("l", i);
                if (pLink == nullptr)
                    continue;
                std::string content = "target " + std::to_string(i) + "\n";
                EXPECT_EQ(pLink->size, (long long)content.size());
                EXPECT_EQ(pLink->crc, karvex_test::SignedCrc(content));
            }
            EXPECT_EQ(recs.size(), (size_t)(3 * kLinks));
            if (csvOneThread.empty())
                csvOneThread = csv;
            else
                EXPECT_EQ(csv, csvOneThread) << "the threads changed the capsule";

            RunResult check = ft.Analyse(120);
            ASSERT_TRUE(EndedCleanly(check));
            EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>{});
            EXPECT_EQ(check.err.find("Left out"), std::string::npos) << check.err;
        }
    }
}

}  // namespace
