/*
 * CrtSyncPath: a file's data or a directory's entries put on the disk, on
 * OS/2 paths.  Whether the bytes reached the platter cannot be seen from
 * here; what can is that every path the kit syncs resolves like any other
 * and that a path that names nothing is a failure, not a silent success.
 */
#include "crt.h"

#include <errno.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "host_fixture.h"

using karvex_test::HostFixture;

namespace {

class CrtSyncTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Write("d/Store/Capsule/crcdata.csv", "");
        MapDrive('D', "d");
    }
};

TEST_F(CrtSyncTest, SyncsWhatTheJobWrote)
{
    FILE *pf = CrtFopen("D:\\Store\\Capsule\\crcdata.csv", "w");
    ASSERT_NE(pf, nullptr);
    ASSERT_GT(fprintf(pf, "\"CONFIG.SYS\",\"9\",\"-873187034\"\n[END]\n"), 0);
    ASSERT_EQ(fflush(pf), 0);

    const char *apszPaths[] = {
        "D:\\Store\\Capsule\\crcdata.csv",      /* a file, with its stream still open */
        "d:/store/capsule/CRCDATA.CSV",         /* any separator, any case */
        "D:\\Store\\Capsule",                   /* a directory's entries */
        "D:\\Store\\Capsule\\",
        "D:\\",                                 /* a drive's root */
    };
    for (const char *psz : apszPaths) {
        SCOPED_TRACE(psz);
        EXPECT_EQ(CrtSyncPath(psz), 0) << strerror(errno);
    }
    EXPECT_EQ(fclose(pf), 0);
}

TEST_F(CrtSyncTest, PathThatNamesNothingFails)
{
    struct Case {
        std::string path;
        int iErrno;
        const char *why;
    } cases[] = {
        {"D:\\Store\\Capsule\\missing.csv", ENOENT, "no such file"},
        {"D:\\Store\\Gone\\crcdata.csv", ENOENT, "no such folder on the way"},
        {"Q:\\Store", 0, "a drive that is not mapped"},
        {"D:\\" + std::string(CCHMAXPATH, 'a'), 0, "longer than the path limit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        errno = 0;
        EXPECT_EQ(CrtSyncPath(c.path.c_str()), -1);
        if (c.iErrno != 0)
            EXPECT_EQ(errno, c.iErrno);
        else
            EXPECT_NE(errno, 0);
    }
}

}  // namespace
