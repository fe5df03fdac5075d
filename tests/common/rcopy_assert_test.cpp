/*
 * The walker's record allocations stay asserted in every build: a failed
 * allocation stops the program with the standard assertion message naming
 * the expression, the module rcopy and the line.
 *
 * The walk's buffer for runs of search entries is not asserted: without it
 * the walk asks one entry a call, and gives the same walk.
 *
 * This program replaces malloc so that a chosen allocation of a pending-list
 * record, or the run buffer, fails; that cannot coexist with the sanitizers'
 * own allocator.
 */
#include <gtest/gtest.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "drives.h"
#include "kittune.h"
#include "rcopy.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

extern "C" void *__libc_malloc(size_t cb);

namespace {
/* Counts down the record-sized allocations; the one at 0 fails. */
int g_cRecordsBeforeFailure = -1;
/* The walk's run buffer cannot be had. */
bool g_fNoRunBuffer = false;
}

extern "C" void *malloc(size_t cb) noexcept
{
    if (cb == sizeof(DIRLIST) && g_cRecordsBeforeFailure >= 0 && g_cRecordsBeforeFailure-- == 0)
        return nullptr;
    if (cb == RCOPY_FIND_BUFFER && g_fNoRunBuffer)
        return nullptr;
    return __libc_malloc(cb);
}

namespace {

USHORT NoAction(PSZ, PSZ)
{
    return 0;
}

/* The files the walk handed over, in order. */
std::vector<std::string> g_asVisited;

USHORT NoteVisit(PSZ pszSource, PSZ)
{
    g_asVisited.push_back(pszSource);
    return 0;
}

class RCopyAssertTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        treeT.Mkdir("a");
        treeT.Mkdir("b");
        static const RCOPYVARIANT var = {NoAction, nullptr, FALSE, FALSE, nullptr};
        RCopySetVariant(&var);
    }

    static void WalkFailingRecord(int iRecord)
    {
        CHAR szSource[CCHMAXPATH] = "T:\\";
        CHAR szTarget[CCHMAXPATH] = "U:\\";
        g_cRecordsBeforeFailure = iRecord;
        RCopy(szSource, szTarget);
    }
};

TEST_F(RCopyAssertTest, FailedRecordAllocationStopsWithTheAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(WalkFailingRecord(0), "rcopy\\.cpp:[0-9]+: .*Assertion `pDirList != NULL' failed");
    EXPECT_DEATH(WalkFailingRecord(1), "rcopy\\.cpp:[0-9]+: .*Assertion `pDirList->next != NULL' failed");
}

/* Without its run buffer the walk visits the same files in the same order,
 * one search entry a call. */
TEST_F(RCopyAssertTest, WalkWithoutItsRunBufferIsTheSameWalk)
{
    for (int i = 0; i < 40; i++)
        treeT.Write("a/f" + std::to_string(i), "x");
    treeT.Write("b/c/deep", "x");
    treeT.Write("root", "x");
    static const RCOPYVARIANT varNote = {NoteVisit, nullptr, FALSE, FALSE, nullptr};
    RCopySetVariant(&varNote);
    std::vector<std::string> aas[2];
    for (bool fNoBuffer : {false, true}) {
        CHAR szSource[CCHMAXPATH] = "T:\\";
        CHAR szTarget[CCHMAXPATH] = "U:\\";
        g_asVisited.clear();
        g_fNoRunBuffer = fNoBuffer;
        EXPECT_EQ(RCopy(szSource, szTarget), 0);
        g_fNoRunBuffer = false;
        aas[fNoBuffer] = g_asVisited;
    }
    EXPECT_EQ(aas[0].size(), 42u);
    EXPECT_EQ(aas[1], aas[0]);
}

}  // namespace

#else

TEST(RCopyAssertTest, FailedRecordAllocationStopsWithTheAssertion)
{
    GTEST_SKIP() << "malloc cannot be replaced under the sanitizers; the release build runs this test";
}

#endif
