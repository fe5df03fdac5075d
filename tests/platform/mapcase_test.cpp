/*
 * DosMapCase against the layer's own name comparison: two names map to the
 * same bytes exactly when the file systems take them for one name, for
 * every pair of bytes; and the map refuses what it does not know.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "doscalls.h"
#include "dosnls.h"
#include "host.h"

namespace {

TEST(MapCase, SameBytesExactlyWhenTheNamesFold)
{
    for (int a = 1; a < 256; a++) {
        for (int b = 1; b < 256; b++) {
            char szA[2] = {(char)a, 0}, szB[2] = {(char)b, 0};
            bool fFold = HostNameEqualFold(szA, szB);
            ASSERT_EQ(DosMapCase(1, NULL, szA), NO_ERROR);
            ASSERT_EQ(DosMapCase(1, NULL, szB), NO_ERROR);
            ASSERT_EQ(szA[0] == szB[0], fFold) << "bytes " << a << " and " << b;
        }
    }
}

TEST(MapCase, MapsInPlaceWithinTheCount)
{
    char sz[] = "os2/Dll/x.dll";
    ASSERT_EQ(DosMapCase(7, NULL, sz), NO_ERROR);
    EXPECT_STREQ(sz, "OS2/DLL/x.dll");
}

TEST(MapCase, OnlyTheProcessOwnCountryAndCodePage)
{
    static const struct {
        ULONG country, codepage;
        APIRET rc;
    } cases[] = {{0, 0, NO_ERROR}, {7, 0, ERROR_INVALID_PARAMETER}, {0, 866, ERROR_INVALID_PARAMETER}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.country) + "/" + std::to_string(c.codepage));
        COUNTRYCODE cc = {c.country, c.codepage};
        char sz[] = "abc";
        EXPECT_EQ(DosMapCase(3, &cc, sz), c.rc);
        EXPECT_STREQ(sz, c.rc == NO_ERROR ? "ABC" : "abc");
    }
}

}  // namespace
