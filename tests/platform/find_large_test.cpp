/*
 * Directory search of a large folder of every kind of entry: each listed
 * entry comes with its own attributes and size, in name order, nothing lost
 * or doubled, search after search.
 */
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doscalls.h"
#include "host.h"
#include "host_fixture.h"

using karvex_test::HostFixture;

namespace {

// Builds one folder of 300 mixed entries, lists it again and again through a drive mapped onto it,
// and compares each listing with one computed separately. The creation loop and the expectation
// loop share no list. Both derive name, kind, size and attributes from the same index arithmetic,
// so a change to one must be mirrored in the other. The flag recording whether extended attributes
// could be stored is the only result passed from setup to expectation.
struct Entry {
    std::string sName;
    ULONG attr;
    ULONG cbFile;
    bool operator==(const Entry &o) const
    {
        return sName == o.sName && attr == o.attr && cbFile == o.cbFile;
    }
};

// Asks for one entry per call on a handle of its own and copies each out before the next call
// refills the buffer. Any code other than NO_ERROR ends the loop.
std::vector<Entry> FindAll(const std::string &spec, ULONG flAttr)
{
    std::vector<Entry> a;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG c = 1;
    APIRET rc = DosFindFirst(spec.c_str(), &hdir, flAttr, &buf, sizeof buf, &c, FIL_STANDARD);
    while (rc == NO_ERROR) {
        a.push_back({buf.achName, buf.attrFile, buf.cbFile});
        rc = DosFindNext(hdir, &buf, sizeof buf, &c);
    }
    // A non-fatal check, so a search that stopped early is reported while the handle is still
    // closed and the entries so far are returned.
    EXPECT_EQ(rc, (APIRET)ERROR_NO_MORE_FILES);
    DosFindClose(hdir);
    return a;
}

// One line per entry, so that a failed comparison of two long listings shows the lines that
// differ.
std::string PrintEntries(const std::vector<Entry> &a)
{
    std::string s;
    for (const Entry &e : a)
        s += e.sName + " attr " + std::to_string(e.attr) + " size " + std::to_string(e.cbFile) + "\n";
    return s;
}

class FindLargeTest : public HostFixture {
protected:
    /* 300 names of every kind the search meets: files of growing size
     * (every third read-only), hidden files, folders and hidden folders,
     * links to files, dangling links, FIFOs, and, where the file system
     * keeps them, DOS attributes. */
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Mkdir("big");
        MapDrive('P', "big");
        bool fXattr = true;
        for (int i = 0; i < 300; i++) {
            char szName[32];
            std::string rel;
            switch (i % 6) {
            case 0:
            case 1:
                snprintf(szName, sizeof szName, "File%03d.dat", i);
                rel = std::string("big/") + szName;
                // The size follows the index, 7 bytes for File001.dat and 42 for File006.dat, so a
                // size taken from another file shows up.
                m_tree.Write(rel, std::string((size_t)i * 7, 'x'));
                if (i % 3 == 0)
                    chmod(P(rel).c_str(), 0444);
                // Within this case only indexes 1, 13, 25 and so on qualify, never a read-only
                // file. The first failure clears the flag and ends further attempts. The length 3
                // leaves out the terminator.
                if (fXattr && i % 4 == 1)
                    fXattr = setxattr(P(rel).c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0;
                break;
            case 2:
                snprintf(szName, sizeof szName, ".hidden%03d", i);
                m_tree.Write(std::string("big/") + szName, "h");
                break;
            case 3:
                snprintf(szName, sizeof szName, "%s%03d", i % 12 == 3 ? ".dir" : "Dir", i);
                m_tree.Mkdir(std::string("big/") + szName);
                break;
            case 4:
                snprintf(szName, sizeof szName, "link%03d", i);
                // The target was made at index 0, so the link resolves to an empty read-only file.
                ASSERT_EQ(symlink((P("big") + "/File000.dat").c_str(),
                                  (P("big") + "/" + szName).c_str()), 0);
                break;
            case 5:
                snprintf(szName, sizeof szName, "%s%03d", i % 12 == 5 ? "dangling" : "fifo", i);
                if (i % 12 == 5)
                    ASSERT_EQ(symlink("nowhere", (P("big") + "/" + szName).c_str()), 0);
                else
                    ASSERT_EQ(mkfifo((P("big") + "/" + szName).c_str(), 0644), 0);
                break;
            }
        }
        m_fXattr = fXattr;
    }

    /* What the search must list, from the fixture's own rules. */
    std::vector<Entry> Expected(bool fDirs) const
    {
        std::vector<Entry> a;
        for (int i = 0; i < 300; i++) {
            char szName[32];
            // Remainder 5 has no case here: dangling links and FIFOs must not be listed. That
            // leaves 200 entries for the file pass and 50 for the folder pass.
            switch (i % 6) {
            case 0:
            case 1:
                if (fDirs)
                    break;
                snprintf(szName, sizeof szName, "File%03d.dat", i);
                // Index 12 gives read-only and 84 bytes, index 13 system and 91 bytes if
                // attributes were kept, index 7 no bits and 49 bytes.
                a.push_back({szName, (ULONG)((i % 3 == 0 ? FILE_READONLY : 0) |
                                             (m_fXattr && i % 4 == 1 ? FILE_SYSTEM : 0)),
                             (ULONG)i * 7});
                break;
            case 2:
                if (fDirs)
                    break;
                snprintf(szName, sizeof szName, ".hidden%03d", i);
                a.push_back({szName, FILE_HIDDEN, 1});
                break;
            case 3:
                if (!fDirs)
                    break;
                snprintf(szName, sizeof szName, "%s%03d", i % 12 == 3 ? ".dir" : "Dir", i);
                a.push_back({szName, (ULONG)(FILE_DIRECTORY | (i % 12 == 3 ? FILE_HIDDEN : 0)), 0});
                break;
            case 4:
                if (fDirs)
                    break;
                snprintf(szName, sizeof szName, "link%03d", i);
                a.push_back({szName, FILE_READONLY, 0});   /* File000.dat: empty, read-only */
                break;
            }
        }
        // Entries were added by index, which mixes the name prefixes, so they are put into the
        // host's name order. No two names are equal.
        std::sort(a.begin(), a.end(), [](const Entry &x, const Entry &y) {
            return HostNameCompare(x.sName.c_str(), y.sName.c_str()) < 0;
        });
        return a;
    }

    // Stays false if setup stops at a failed assertion; otherwise set once the whole folder
    // exists.
    bool m_fXattr = false;
};

}  // namespace

TEST_F(FindLargeTest, LargeFolderListsEveryEntryWithItsOwnAttributes)
{
    // The first mask omits the directory bit and so leaves folders out; the second requires it and
    // so leaves files out.
    struct { const char *pszWhy; ULONG flAttr; bool fDirs; } cases[] = {
        {"files, hidden and system included", FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM, false},
        {"folders, hidden included", MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhy);
        /* The folder is a drive's root, so there is no "." or "..". */
        std::vector<Entry> expected = Expected(c.fDirs);
        /* Again and again: the search state of one must not leak into the next. */
        for (int iRound = 0; iRound < 25; iRound++) {
            std::vector<Entry> got = FindAll("P:\\*", c.flAttr);
            ASSERT_EQ(PrintEntries(got), PrintEntries(expected)) << "round " << iRound;
        }
    }
}
