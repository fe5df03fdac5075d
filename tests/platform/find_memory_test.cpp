/*
 * What an open search of a wide folder holds: a search that lists files by
 * name holds its names and a few bytes an entry, and a search handed out to
 * its last entry holds nothing of it, though its handle is still open.
 */
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "doscalls.h"
#include "host_fixture.h"
#include "kitext.h"

using karvex_test::HostFixture;

namespace {

/* Files in the wide folder, and the bytes of their names with terminators. */
constexpr int kcFiles = 20000;
constexpr size_t kcbNames = (size_t)kcFiles * 16;

/* The bytes the process's heap hands out now. */
size_t HeapInUse()
{
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

class FindMemoryTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Mkdir("wide");
        m_tree.Mkdir("wide/sub");
        for (int i = 0; i < kcFiles; i++) {
            char szName[32];
            snprintf(szName, sizeof szName, "file%07d.bin", i);   /* 15 bytes */
            int fd = open(P(std::string("wide/") + szName).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        MapDrive('W', "wide");
        /* What the layer sets up once (its drives, its kept folder names)
         * is not the search's. */
        FILEFINDBUF3 buf;
        HDIR hdir = HDIR_CREATE;
        ULONG c = 1;
        ASSERT_EQ(DosFindFirst("W:\\sub\\*", &hdir, FILE_DIRECTORY, &buf, sizeof buf, &c, FIL_STANDARD),
                  NO_ERROR);
        DosFindClose(hdir);
    }

    void TearDown() override
    {
        KitFindFilesByName(FALSE);
        HostFixture::TearDown();
    }
};

/* A search of the folder's files by name holds no more than its names and
 * 24 bytes an entry while it is open, where a string and a whole info for
 * each file held 104. */
TEST_F(FindMemoryTest, SearchByNameHoldsItsNamesAndLittleMore)
{
    KitFindFilesByName(TRUE);
    FILEFINDBUF3 buf;
    HDIR hdir = HDIR_CREATE;
    ULONG c = 1;
    malloc_trim(0);
    size_t cbBefore = HeapInUse();
    ASSERT_EQ(DosFindFirst("W:\\*", &hdir, FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED, &buf, sizeof buf, &c, FIL_STANDARD),
              NO_ERROR);
    size_t cbHeld = HeapInUse() - cbBefore;
    EXPECT_LE(cbHeld, kcbNames + (size_t)kcFiles * 24) << cbHeld / kcFiles << " bytes an entry";
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

/* Handed out to its end, a search frees its listing before it is closed,
 * whether its files were listed by name or whole. */
TEST_F(FindMemoryTest, SearchHandedOutToItsEndHoldsNothingOfIt)
{
    for (BOOL fByName : {TRUE, FALSE}) {
        SCOPED_TRACE(fByName ? "by name" : "whole");
        KitFindFilesByName(fByName);
        FILEFINDBUF3 buf;
        HDIR hdir = HDIR_CREATE;
        ULONG c = 1;
        malloc_trim(0);
        size_t cbBefore = HeapInUse();
        APIRET rc = DosFindFirst("W:\\*", &hdir, FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED, &buf, sizeof buf,
                                 &c, FIL_STANDARD);
        int cFound = 0;
        while (rc == NO_ERROR) {
            cFound++;
            rc = DosFindNext(hdir, &buf, sizeof buf, &c);
        }
        EXPECT_EQ(rc, (APIRET)ERROR_NO_MORE_FILES);
        EXPECT_EQ(cFound, kcFiles + 1);   /* and sub */
        size_t cbNow = HeapInUse();
        EXPECT_LE(cbNow, cbBefore + 64 * 1024) << (cbNow - cbBefore) << " bytes still held";
        /* Still open: asked again, it has no more. */
        EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &c), (APIRET)ERROR_NO_MORE_FILES);
        EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    }
}

}  // namespace
