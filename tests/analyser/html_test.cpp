/*
 * The HTML escape of outside text.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "analyser.h"

namespace {

std::string Escaped(const char *text)
{
    char *buf = nullptr;
    size_t cb = 0;
    FILE *pf = open_memstream(&buf, &cb);
    HtmlWriteEscaped(pf, text);
    // The stream has to be closed before buf and cb are read, as closing flushes the text and sets
    // both. The buffer then belongs to the caller, hence the free.
    fclose(pf);
    std::string s(buf, cb);
    free(buf);
    return s;
}

TEST(AnalyserHtml, EscapesTheFiveMarkupCharacters)
{
    // An ampersand is escaped even where it already begins an entity, so text must pass through
    // only once. UTF-8 bytes stay unchanged.
    static const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"c:\\OS2/DLL/DOSCALL1.DLL", "c:\\OS2/DLL/DOSCALL1.DLL"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a&b", "a&amp;b"},
        {"&amp;", "&amp;amp;"},
        {"'\"", "&#39;&quot;"},
        {"&", "&amp;"},
        {"", ""},
        {"\xD0\xA0\xD0\xB0 100%", "\xD0\xA0\xD0\xB0 100%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Escaped(c.in), c.out);
    }
}

}  // namespace
