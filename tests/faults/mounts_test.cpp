/*
 * A drive is one mount: a folder inside the drive on which another file
 * system is mounted (a small tmpfs), or a folder of elsewhere bind-mounted
 * (which keeps its device number), is left out of the walk and named; a
 * link inside the drive to a file on such a mount, and a capsule record
 * naming one, are a missing file.  The job runs through fault_driver and
 * the check through os2karvex, in both thread modes and with each of the
 * host's fallbacks forced (KARVEX_HOST_WITHOUT).  Without the kernel's
 * mount ids ("mntid") only a device number can tell, so there the bind
 * mount is not told apart and only the tmpfs is held to it.
 *
 * The mounts need root; the test skips itself where they cannot be made.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults.h"
#include "modes.h"

namespace {

class MountsInsideDrive : public karvex_test::BothModes {};
KARVEX_BOTH_MODES(MountsInsideDrive);

using karvex_test::CsvRecord;
using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::FindRecord;
using karvex_test::Record;
using karvex_test::RecordOf;
using karvex_test::RunResult;

/* A mount made for one case, unmounted when the case ends. */
class Mounted {
public:
    Mounted(const std::string &sSource, const std::string &sTarget, const char *pszType,
            unsigned long flMount, const char *pszData)
        : m_sTarget(sTarget)
    {
        m_fOn = mount(sSource.c_str(), sTarget.c_str(), pszType, flMount, pszData) == 0;
        m_iErr = errno;
    }
    ~Mounted()
    {
        if (m_fOn)
            umount2(m_sTarget.c_str(), MNT_DETACH);
    }
    bool On() const { return m_fOn; }
    int Errno() const { return m_iErr; }

private:
    std::string m_sTarget;
    bool m_fOn = false;
    int m_iErr = 0;
};

struct Way {
    const char *pszWithout;     /* KARVEX_HOST_WITHOUT, "" for none */
    bool fBindTold;             /* the bind mount can be told from the drive */
};

const Way kWays[] = {
    {"", true},
    {"openat2", true},
    {"proc", true},
    {"openat2,proc", true},
    {"mntid", false},
};

bool HasLine(const std::string &err, const std::string &line)
{
    return err.find(line) != std::string::npos;
}

TEST_P(MountsInsideDrive, OtherMountsAreLeftOutNamedAndMissing)
{
    for (const Way &way : kWays) {
        SCOPED_TRACE(std::string("without \"") + way.pszWithout + "\"");
        FaultTree ft;
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
        ft.tree.Write("c/d/mine.txt", "mine");
        ft.tree.Write("outside/secret.txt", "secret");
        ft.tree.Write("c/bound/.keep", "");
        ft.tree.Write("c/small/.keep", "");
        Mounted bind(ft.tree.Path("outside"), ft.tree.Path("c/bound"), nullptr, MS_BIND, nullptr);
        if (!bind.On())
            GTEST_SKIP() << "no bind mount here: " << strerror(bind.Errno());
        Mounted tmpfs("karvex-test", ft.tree.Path("c/small"), "tmpfs", 0, "size=1m");
        if (!tmpfs.On())
            GTEST_SKIP() << "no tmpfs mount here: " << strerror(tmpfs.Errno());
        ft.tree.Write("c/small/inner.txt", "inner");
        ASSERT_EQ(symlink("../bound/secret.txt", ft.tree.Path("c/d/tobound.txt").c_str()), 0);
        ASSERT_EQ(symlink("../small/inner.txt", ft.tree.Path("c/d/tosmall.txt").c_str()), 0);
        if (*way.pszWithout != '\0')
            ft.moreEnv.push_back(std::string("KARVEX_HOST_WITHOUT=") + way.pszWithout);

        RunResult job = ft.Job({}, 60);
        ASSERT_TRUE(EndedCleanly(job));
        std::vector<std::string> names = ft.ListNames();
        ASSERT_EQ(names.size(), 1u);
        std::vector<CsvRecord> recs = karvex_test::ParseWholeCsv(ft.Csv(names[0]));
        EXPECT_NE(FindRecord(recs, "d/mine.txt"), nullptr);
        EXPECT_EQ(FindRecord(recs, "small/inner.txt"), nullptr);
        EXPECT_EQ(FindRecord(recs, "d/tosmall.txt"), nullptr);
        EXPECT_TRUE(HasLine(job.err, " Left out (another file system): C:\\small\r\n")) << job.err;
        if (way.fBindTold) {
            EXPECT_EQ(FindRecord(recs, "bound/secret.txt"), nullptr);
            EXPECT_EQ(FindRecord(recs, "d/tobound.txt"), nullptr);
            EXPECT_TRUE(HasLine(job.err, " Left out (another file system): C:\\bound\r\n"))
                << job.err;
        }

        /* A capsule that names files on those mounts: each is missing. */
        std::string csv = Record("CONFIG.SYS", 5, karvex_test::SignedCrc("REM\r\n")) +
                          RecordOf("small/inner.txt", "inner") + RecordOf("d/tosmall.txt", "inner");
        std::vector<std::string> want = {"MISSING: c:\\small/inner.txt", "MISSING: c:\\d/tosmall.txt"};
        if (way.fBindTold) {
            csv += RecordOf("bound/secret.txt", "secret") + RecordOf("d/tobound.txt", "secret");
            want.push_back("MISSING: c:\\bound/secret.txt");
            want.push_back("MISSING: c:\\d/tobound.txt");
        }
        ft.WriteCapsule("20270101-000000", csv + "[END]\r\n");
        ASSERT_TRUE(EndedCleanly(ft.Analyse(60)));
        EXPECT_EQ(ft.ChangedLines(), want);
    }
}

}  // namespace
