/*
 * The set of a capsule's names: a walked path is found as written when the
 * CSV holds it so (separators aside), as a twin when it holds it only in
 * another case, and not at all otherwise, however large the set has grown;
 * a twin is told from a case-only rename by which recorded names were met.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "nameset.h"

namespace {

struct SetHolder {
    NAMESET set;
    SetHolder() { NameSetInit(&set); }
    ~SetHolder() { NameSetFree(&set); }
};

TEST(AnalyserNameSet, FoundAsWrittenOrInAnotherCase)
{
    /* The CSV's name, then a path as the walk gives it. */
    static const struct {
        const char *csv;
        const char *walked;
        ULONG found;
        const char *why;
    } cases[] = {
        {"OS2/DLL/DOSCALL1.DLL", "OS2/DLL/DOSCALL1.DLL", NAMESET_EXACT, "as written"},
        {"OS2/DLL/DOSCALL1.DLL", "os2/dll/doscall1.dll", NAMESET_TWIN, "other case"},
        {"os2/Dll/MixEd.dll", "OS2/dLL/mIXeD.DLL", NAMESET_TWIN, "mixed case both sides"},
        {"OS2\\DLL\\X.DLL", "OS2/DLL/X.DLL", NAMESET_EXACT, "backslashes in the CSV"},
        {"OS2//DLL///X.DLL", "OS2/DLL/X.DLL", NAMESET_EXACT, "repeated separators"},
        {"/CONFIG.SYS", "CONFIG.SYS", NAMESET_EXACT, "a separator at the start"},
        {"\\os2\\x.dll", "OS2/X.DLL", NAMESET_TWIN, "separators folded, then case"},
        {"OS2/DLL/X.DLL", "OS2/DLL/X.DL", NAMESET_ABSENT, "shorter"},
        {"OS2/DLL/X.DL", "OS2/DLL/X.DLL", NAMESET_ABSENT, "longer"},
        {"OS2/DLLX.DLL", "OS2/DLL/X.DLL", NAMESET_ABSENT, "a separator is no letter"},
        {"a_b", "a\x7f" "b", NAMESET_ABSENT, "_ (0x5F) is not the fold of DEL"},
        {"a[b", "a{b", NAMESET_ABSENT, "only letters fold: [ and { differ"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", NAMESET_ABSENT, "bytes beyond ASCII do not fold"},
        {"name with, comma", "NAME WITH, COMMA", NAMESET_TWIN, "blanks and commas are bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        SetHolder h;
        ASSERT_TRUE(NameSetAdd(&h.set, c.csv));
        EXPECT_EQ(NameSetMeet(&h.set, c.walked), c.found);
        EXPECT_FALSE(h.set.fFailed);
    }
}

TEST(AnalyserNameSet, SpellingsOfOneNameKeptOnceCaseTwinsApart)
{
    SetHolder h;
    for (const char *name : {"OS2/X.DLL", "OS2\\X.DLL", "OS2//X.DLL", "/OS2/X.DLL"})
        ASSERT_TRUE(NameSetAdd(&h.set, name));
    EXPECT_EQ(h.set.cNames, 1u);
    EXPECT_EQ(h.set.cbText, sizeof "OS2/X.DLL");
    ASSERT_TRUE(NameSetAdd(&h.set, "os2/x.dll"));
    ASSERT_TRUE(NameSetAdd(&h.set, "OS2/x.DLL"));
    EXPECT_EQ(h.set.cNames, 3u);
    for (const char *name : {"OS2/X.DLL", "os2/x.dll", "OS2/x.DLL"})
        EXPECT_EQ(NameSetMeet(&h.set, name), (ULONG)NAMESET_EXACT) << name;
    EXPECT_EQ(NameSetMeet(&h.set, "Os2/X.dll"), (ULONG)NAMESET_TWIN);
}

/* A name met only in another case is a file beside the recorded ones when
 * every recorded spelling was met too, and one of them renamed when not;
 * the order the walk meets them in makes no difference. */
TEST(AnalyserNameSet, TwinsMetTellsABesideFromARename)
{
    static const struct {
        std::vector<const char *> csv;
        std::vector<const char *> met;     /* in walk order, the twin among them */
        const char *twin;
        bool allMet;
        const char *why;
    } cases[] = {
        {{"DOSCALL1.DLL"}, {"DOSCALL1.DLL", "doscall1.dll"}, "doscall1.dll", true, "beside, met first"},
        {{"DOSCALL1.DLL"}, {"doscall1.dll", "DOSCALL1.DLL"}, "doscall1.dll", true, "beside, met after"},
        {{"DOSCALL1.DLL"}, {"doscall1.dll"}, "doscall1.dll", false, "renamed in case"},
        {{"DOSCALL1.DLL", "DosCall1.Dll"}, {"DOSCALL1.DLL", "doscall1.dll"}, "doscall1.dll", false,
         "one of two recorded spellings gone: the rename of it"},
        {{"DOSCALL1.DLL", "DosCall1.Dll"}, {"DosCall1.Dll", "doscall1.dll", "DOSCALL1.DLL"}, "doscall1.dll",
         true, "both recorded spellings met"},
        {{"DOSCALL1.DLL", "OTHER.DLL"}, {"OTHER.DLL", "doscall1.dll"}, "doscall1.dll", false,
         "another name met is no twin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        SetHolder h;
        for (const char *name : c.csv)
            ASSERT_TRUE(NameSetAdd(&h.set, name));
        for (const char *name : c.met)
            NameSetMeet(&h.set, name);
        EXPECT_EQ(NameSetTwinsMet(&h.set, c.twin) != FALSE, c.allMet);
    }
}

TEST(AnalyserNameSet, NamesReadBackInTheOrderAdded)
{
    SetHolder h;
    for (const char *name : {"b/ONE", "a\\two", "b/one", "//three", "a/two"})
        ASSERT_TRUE(NameSetAdd(&h.set, name));
    std::vector<std::string> names;
    ULONG ib = 0;
    for (PCSZ psz; (psz = NameSetNext(&h.set, &ib)) != NULL;)
        names.push_back(psz);
    EXPECT_EQ(names, (std::vector<std::string>{"b/ONE", "a/two", "b/one", "three"}));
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
        snprintf(name, sizeof name, "Dir%03d/Sub/File%05d.dll", i % 200, i);
        ASSERT_EQ(NameSetMeet(&h.set, name), (ULONG)NAMESET_EXACT) << name;
        snprintf(name, sizeof name, "dir%03d/sub/file%05d.DLL", i % 200, i);
        ASSERT_EQ(NameSetMeet(&h.set, name), (ULONG)NAMESET_TWIN) << name;
        snprintf(name, sizeof name, "Dir%03d/Sub/File%05d.dll", (i + 1) % 200, i);
        ASSERT_EQ(NameSetMeet(&h.set, name), (ULONG)NAMESET_ABSENT) << name;
    }
    EXPECT_FALSE(h.set.fFailed);
}

TEST(AnalyserNameSet, EmptySetHoldsNothing)
{
    SetHolder h;
    EXPECT_EQ(NameSetMeet(&h.set, ""), (ULONG)NAMESET_ABSENT);
    EXPECT_EQ(NameSetMeet(&h.set, "CONFIG.SYS"), (ULONG)NAMESET_ABSENT);
    EXPECT_EQ(NameSetBytes(&h.set), 0u);
}

/* The longest CSV field is kept; a longer name cannot come from a CSV and
 * marks the set as not whole rather than being cut to another name. */
TEST(AnalyserNameSet, LongestFieldKeptLongerRefused)
{
    SetHolder h;
    std::string longest(NAMESET_KEY_MAX - 1, 'a');
    ASSERT_TRUE(NameSetAdd(&h.set, longest.c_str()));
    EXPECT_EQ(NameSetMeet(&h.set, std::string(NAMESET_KEY_MAX - 1, 'A').c_str()), (ULONG)NAMESET_TWIN);
    EXPECT_FALSE(h.set.fFailed);
    EXPECT_FALSE(NameSetAdd(&h.set, (longest + "b").c_str()));
    EXPECT_TRUE(h.set.fFailed);
    EXPECT_EQ(NameSetMeet(&h.set, (longest + "b").c_str()), (ULONG)NAMESET_ABSENT);
}

}  // namespace
