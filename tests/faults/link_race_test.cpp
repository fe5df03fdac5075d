/*
 * Links turned while the programs run: a process of the test turns links on
 * drive C:, as fast as it can, between a file on the drive, a file off it
 * (by absolute and by relative target), /proc/self/pagemap, /dev/zero and a
 * named pipe, while karvex-agent --collect takes capsules (one thread and
 * four) and while os2karvex checks one, each way the host layer can open
 * (its fallbacks forced through KARVEX_HOST_WITHOUT).  No record may hold
 * anything but the drive's file's CRC or the 0 of a file not read, no
 * report line may say a link's file changed (it never does on the drive),
 * and every run ends on its own.  The turning stops with each run, and the
 * runs are few and bounded.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "adversary.h"
#include "faults.h"

namespace {

using karvex_test::CsvRecord;
using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::ParseWholeCsv;
using karvex_test::RunOptions;
using karvex_test::RunResult;
using karvex_test::SignedCrc;

const int kLinks = 48;                  /* c/L/k0..: half turned each, half through c/L/hub */
const char kInside[] = "inside";
const int kRounds = 12;                 /* runs of each kind */

/* A drive with kLinks links in c/L beside the file they may name (the odd
 * ones through the link c/L/hub, so that one turn turns them all), a store,
 * a file and a named pipe off the drive, and other files for the walk. */
void MakeDrive(const FaultTree &ft)
{
    ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
    ft.tree.Write("c/L/inside.txt", kInside);
    for (int i = 0; i < 40; i++)
        ft.tree.Write("c/F" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt",
                      std::string((size_t)i * 97, 'a' + (char)(i % 26)));
    ASSERT_EQ(symlink("inside.txt", ft.tree.Path("c/L/hub").c_str()), 0);
    for (int i = 0; i < kLinks; i++)
        ASSERT_EQ(symlink(i % 2 ? "hub" : "inside.txt",
                          ft.tree.Path("c/L/k" + std::to_string(i)).c_str()), 0);
    ft.tree.Write("outside.txt", "OUTSIDE");
    ASSERT_EQ(mkfifo(ft.tree.Path("fifo").c_str(), 0600), 0);
}

/* Turns c/L/hub, and each even link of c/L in turn, through the targets
 * until stopped (an Adversary: a process of its own). */
class Turner {
public:
    explicit Turner(const FaultTree &ft)
        : m_sNew(ft.tree.Path("c/L.new")), m_adversary(Step(ft, m_sNew))
    {
    }
    ~Turner()
    {
        m_adversary.Stop();
        unlink(m_sNew.c_str());
    }

private:
    static std::function<void(unsigned long)> Step(const FaultTree &ft, const std::string &sNew)
    {
        std::vector<std::string> targets = {"inside.txt", ft.tree.Path("outside.txt"),
                                            "../../outside.txt", "/proc/self/pagemap", "/dev/zero",
                                            ft.tree.Path("fifo")};
        std::vector<std::string> links;
        for (int i = 0; i < kLinks; i += 2)
            links.push_back(ft.tree.Path("c/L/k" + std::to_string(i)));
        std::string sHub = ft.tree.Path("c/L/hub");
        return [targets, links, sHub, sNew](unsigned long i) {
            size_t j = i / 2;
            const std::string &sTarget = targets[j % targets.size()];
            const std::string &sLink = i % 2 ? sHub : links[(j / targets.size()) % links.size()];
            karvex_test::TurnLink(sNew, sTarget, sLink);
        };
    }

    std::string m_sNew;
    karvex_test::Adversary m_adversary;
};

/* The ways of opening, as KARVEX_HOST_WITHOUT names the fallbacks forced. */
const char *const kWays[] = {"", "openat2", "proc", "openat2,proc"};

TEST(LinkRace, CapsulesRecordOnlyTheDrivesFile)
{
    const long crcInside = SignedCrc(kInside);
    for (const char *pszThreads : {"1", "4"}) {
        for (const char *pszWay : kWays) {
            SCOPED_TRACE(std::string("threads ") + pszThreads + ", without \"" + pszWay + "\"");
            for (int iRound = 0; iRound < kRounds; iRound++) {
                FaultTree ft;
                MakeDrive(ft);
                RunResult r;
                {
                    Turner turner(ft);
                    RunOptions opt;
                    opt.argv = {karvex_test::BinPath("karvex-agent"), "--collect"};
                    opt.env = {"DISPLAY", "OS2_DRIVE_C=" + ft.tree.Path("c"), "OS2_BOOT_DRIVE=C",
                               "HOME=C:\\HOME", std::string("KARVEX_THREADS=") + pszThreads,
                               std::string("KARVEX_HOST_WITHOUT=") + pszWay};
                    opt.cwd = ft.tree.Path("work");
                    opt.timeoutSeconds = 60;
                    r = karvex_test::Run(opt);
                }
                ASSERT_TRUE(EndedCleanly(r));
                std::vector<std::string> names = ft.ListNames();
                ASSERT_EQ(names.size(), 1u);
                for (const CsvRecord &rec : ParseWholeCsv(ft.Csv(names[0]))) {
                    if (rec.path.rfind("L/", 0) != 0 || rec.path == "L/inside.txt")
                        continue;
                    SCOPED_TRACE(rec.path);
                    EXPECT_TRUE(rec.crc == crcInside || rec.crc == 0) << "CRC " << rec.crc;
                }
            }
        }
    }
}

TEST(LinkRace, CheckReadsOnlyTheDrivesFile)
{
    std::string csv;
    for (int i = 0; i < kLinks; i++)
        csv += karvex_test::RecordOf("L/k" + std::to_string(i), kInside);
    csv += "[END]\r\n";
    for (const char *pszWay : kWays) {
        SCOPED_TRACE(std::string("without \"") + pszWay + "\"");
        for (int iRound = 0; iRound < kRounds; iRound++) {
            FaultTree ft;
            MakeDrive(ft);
            ft.WriteCapsule("20261226-020000", csv);
            RunResult r;
            setenv("KARVEX_HOST_WITHOUT", pszWay, 1);
            {
                Turner turner(ft);
                r = ft.Analyse();
            }
            unsetenv("KARVEX_HOST_WITHOUT");
            ASSERT_TRUE(EndedCleanly(r));
            for (const std::string &line : ft.ChangedLines())
                EXPECT_EQ(line.rfind("CRC changed: ", 0), std::string::npos) << line;
        }
    }
}

}  // namespace
