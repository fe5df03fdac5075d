/*
 * The CSV line parser over buffers: which fields a line yields, and that no
 * line can make a record hold more than it has room for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyser.h"

namespace {

std::vector<std::string> Fields(const CSVRECORD &rec)
{
    std::vector<std::string> v;
    for (LONG i = 0; i < rec.cFields && i < CSV_MAX_FIELDS; i++)
        v.push_back(rec.apszField[i]);
    return v;
}

TEST(AnalyserCsvParser, FieldsOfALine)
{
    static const struct {
        std::string line;
        std::vector<std::string> fields;
        const char *why;
        bool marked = false;        /* fOverrun: the record cannot be compared */
    } cases[] = {
        {"\"OS2/DLL/DOSCALL1.DLL\",\"9\",\"-873187034\"\n", {"OS2/DLL/DOSCALL1.DLL", "9", "-873187034"},
         "the agent's record"},
        {"\"a,b\",\"1\",\"2\"\n", {"a,b", "1", "2"}, "comma inside quotes"},
        {"\"a\"junk,\"1\"  x  ,\"2\"tail\n", {"a", "1", "2"}, "text after a field up to the comma"},
        {"  x \"a\",\"1\"\n", {"a", "1"}, "text before the first quote"},
        {"\"a\",\"open\n", {"a"}, "open field at the end is dropped"},
        {"\"a\"\"b\",\"1\"\n", {"a", "1"}, "doubled quote ends the field"},
        {"\"\",\"\",\"\"\n", {"", "", ""}, "empty fields"},
        {"\"a\",,\"b\"\n", {"a", "b"}, "two commas: the second is skipped between fields"},
        {"[END]\n", {}, "end line"},
        {"\n", {}, "blank line"},
        {"", {}, "nothing"},
        /* No name holds a NUL: kept as a C string the field would name another
         * file, so the record is marked as one that cannot be compared. */
        {std::string("\"a\0b\",\"1\"\n", 11), {std::string("a\0b", 3), "1"}, "NUL inside a field",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        CSVRECORD rec;
        LONG n = ParseCsvLine(c.line.data(), c.line.size(), &rec);
        EXPECT_EQ(n, (LONG)c.fields.size());
        EXPECT_EQ(rec.fOverrun, c.marked ? TRUE : FALSE);
        /* The NUL case: the kept text ends at the NUL, as every C string does. */
        std::vector<std::string> expect = c.fields;
        for (auto &f : expect)
            f = f.c_str();
        EXPECT_EQ(Fields(rec), expect);
    }
}

TEST(AnalyserCsvParser, RecordsBeyondTheRoomAreCountedAndMarked)
{
    {
        SCOPED_TRACE("130 fields: 128 kept, all counted");
        std::string line;
        for (int i = 0; i < 130; i++)
            line += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
        CSVRECORD rec;
        EXPECT_EQ(ParseCsvLine(line.data(), line.size(), &rec), 130);
        EXPECT_TRUE(rec.fOverrun);
        EXPECT_STREQ(rec.apszField[127], "127");
    }
    {
        SCOPED_TRACE("exactly 128 fields fit");
        std::string line;
        for (int i = 0; i < 128; i++)
            line += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
        CSVRECORD rec;
        EXPECT_EQ(ParseCsvLine(line.data(), line.size(), &rec), 128);
        EXPECT_FALSE(rec.fOverrun);
    }
    {
        /* The reader never passes more than a read's 1023 characters, but the
         * parser is also fed raw buffers: text past the room is not kept. */
        SCOPED_TRACE("a buffer longer than a read");
        std::string line = "\"a\",\"" + std::string(3000, 'x') + "\",\"c\"\n";
        CSVRECORD rec;
        EXPECT_EQ(ParseCsvLine(line.data(), line.size(), &rec), 3);
        EXPECT_TRUE(rec.fOverrun);
        EXPECT_STREQ(rec.apszField[0], "a");
        EXPECT_STREQ(rec.apszField[1], "");
        EXPECT_STREQ(rec.apszField[2], "c");
    }
    {
        SCOPED_TRACE("a full read of one field fits");
        std::string line = "\"" + std::string(CSV_READ_LIMIT - 3, 'x') + "\"";
        ASSERT_EQ(line.size(), (size_t)CSV_READ_LIMIT - 1);
        CSVRECORD rec;
        EXPECT_EQ(ParseCsvLine(line.data(), line.size(), &rec), 1);
        EXPECT_FALSE(rec.fOverrun);
        EXPECT_EQ(std::string(rec.apszField[0]).size(), (size_t)CSV_READ_LIMIT - 3);
    }
}

TEST(AnalyserCsvParser, AParseStartsAfresh)
{
    CSVRECORD rec;
    std::string first = "\"a\",\"b\",\"c\",\"d\"\n", second = "\"x\"\n";
    ParseCsvLine(first.data(), first.size(), &rec);
    EXPECT_EQ(ParseCsvLine(second.data(), second.size(), &rec), 1);
    EXPECT_EQ(Fields(rec), std::vector<std::string>{"x"});
}

}  // namespace
