/*
 * The set of a capsule's names: a walked path is found when the file system
 * would take it for a name the CSV holds, and only then, however large the
 * set has grown.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "nameset.h"

namespace {

struct SetHolder {
    NAMESET set;
    SetHolder() { NameSetInit(&set); }
    ~SetHolder() { NameSetFree(&set); }
};

TEST(AnalyserNameSet, FoundAsTheFileSystemComparesPaths)
{
    /* The CSV's name, then a path as the walk gives it. */
    static const struct {
        const char *csv;
        const char *walked;
        bool found;
        const char *why;
    } cases[] = {
        {"OS2/DLL/DOSCALL1.DLL", "OS2/DLL/DOSCALL1.DLL", true, "as written"},
        {"OS2/DLL/DOSCALL1.DLL", "os2/dll/doscall1.dll", true, "other case"},
        {"os2/Dll/MixEd.dll", "OS2/dLL/mIXeD.DLL", true, "mixed case both sides"},
        {"OS2\\DLL\\X.DLL", "OS2/DLL/X.DLL", true, "backslashes in the CSV"},
        {"OS2//DLL///X.DLL", "OS2/DLL/X.DLL", true, "repeated separators"},
        {"/CONFIG.SYS", "CONFIG.SYS", true, "a separator at the start"},
        {"OS2/DLL/X.DLL", "OS2/DLL/X.DL", false, "shorter"},
        {"OS2/DLL/X.DL", "OS2/DLL/X.DLL", false, "longer"},
        {"OS2/DLLX.DLL", "OS2/DLL/X.DLL", false, "a separator is no letter"},
        {"a_b", "a\x7f" "b", false, "_ (0x5F) is not the fold of DEL"},
        {"a[b", "a{b", false, "only letters fold: [ and { differ"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", false, "bytes beyond ASCII do not fold"},
        {"name with, comma", "NAME WITH, COMMA", true, "blanks and commas are bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        SetHolder h;
        ASSERT_TRUE(NameSetAdd(&h.set, c.csv));
        EXPECT_EQ(NameSetHas(&h.set, c.walked) != FALSE, c.found);
        EXPECT_FALSE(h.set.fFailed);
    }
}

TEST(AnalyserNameSet, NamesOfOneFileAreKeptOnce)
{
    SetHolder h;
    for (const char *name : {"OS2/X.DLL", "os2/x.dll", "OS2\\X.DLL", "OS2//x.DLL"})
        ASSERT_TRUE(NameSetAdd(&h.set, name));
    EXPECT_EQ(h.set.cNames, 1u);
    EXPECT_EQ(h.set.cbText, sizeof "OS2/X.DLL");
}

/* Enough names to grow the table and the text many times: every one stays
 * found, and names that differ from one in a single place are not. */
TEST(AnalyserNameSet, EveryNameFoundAfterGrowing)
{
    SetHolder h;
    const int cNames = 20000;
    char name[64];
    for (int i = 0; i < cNames; i++) {
        snprintf(name, sizeof name, "Dir%03d/Sub/File%05d.dll", i % 200, i);
        ASSERT_TRUE(NameSetAdd(&h.set, name)) << name;
    }
    EXPECT_EQ(h.set.cNames, (ULONG)cNames);
    EXPECT_LE(h.set.cNames * 2, h.set.cSlots);
    for (int i = 0; i < cNames; i++) {
        snprintf(name, sizeof name, "dir%03d/sub/file%05d.DLL", i % 200, i);
        ASSERT_TRUE(NameSetHas(&h.set, name)) << name;
        snprintf(name, sizeof name, "Dir%03d/Sub/File%05d.dll", (i + 1) % 200, i);
        ASSERT_FALSE(NameSetHas(&h.set, name)) << name;
    }
    EXPECT_FALSE(h.set.fFailed);
}

TEST(AnalyserNameSet, EmptySetHoldsNothing)
{
    SetHolder h;
    EXPECT_FALSE(NameSetHas(&h.set, ""));
    EXPECT_FALSE(NameSetHas(&h.set, "CONFIG.SYS"));
    EXPECT_EQ(NameSetBytes(&h.set), 0u);
}

/* The longest CSV field is kept; a longer name cannot come from a CSV and
 * marks the set as not whole rather than being cut to another name. */
TEST(AnalyserNameSet, LongestFieldKeptLongerRefused)
{
    SetHolder h;
    std::string longest(NAMESET_KEY_MAX - 1, 'a');
    ASSERT_TRUE(NameSetAdd(&h.set, longest.c_str()));
    EXPECT_TRUE(NameSetHas(&h.set, std::string(NAMESET_KEY_MAX - 1, 'A').c_str()));
    EXPECT_FALSE(h.set.fFailed);
    EXPECT_FALSE(NameSetAdd(&h.set, (longest + "b").c_str()));
    EXPECT_TRUE(h.set.fFailed);
    EXPECT_FALSE(NameSetHas(&h.set, (longest + "b").c_str()));
}

}  // namespace
