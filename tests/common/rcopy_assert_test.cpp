/*
 * The walker's record allocations stay asserted in every build: a failed
 * allocation stops the program with the standard assertion message naming
 * the expression, the module rcopy and the line.
 *
 * This program replaces malloc so that a chosen allocation of a pending-list
 * record fails; that cannot coexist with the sanitizers' own allocator.
 */
#include <gtest/gtest.h>

#include <stddef.h>

#include "drives.h"
#include "rcopy.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

extern "C" void *__libc_malloc(size_t cb);

namespace {
/* Counts down the record-sized allocations; the one at 0 fails. */
int g_cRecordsBeforeFailure = -1;
}

extern "C" void *malloc(size_t cb) noexcept
{
    if (cb == sizeof(DIRLIST) && g_cRecordsBeforeFailure >= 0 && g_cRecordsBeforeFailure-- == 0)
        return nullptr;
    return __libc_malloc(cb);
}

namespace {

USHORT NoAction(PSZ, PSZ)
{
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

}  // namespace

#else

TEST(RCopyAssertTest, FailedRecordAllocationStopsWithTheAssertion)
{
    GTEST_SKIP() << "malloc cannot be replaced under the sanitizers; the release build runs this test";
}

#endif
