/*
 * Fixture drives for the common library's tests: drive T: is an empty
 * temporary tree to walk or query, drive U: another one for target paths.
 * The host layer reads OS2_DRIVE_<L> on every call, so each test gets its
 * own trees.
 */
#ifndef KARVEX_TESTS_COMMON_DRIVES_H
#define KARVEX_TESTS_COMMON_DRIVES_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "support.h"

class DriveTest : public ::testing::Test {
protected:
    karvex_test::TempTree treeT;    /* drive T: */
    karvex_test::TempTree treeU;    /* drive U: */

    void SetUp() override
    {
        setenv("OS2_DRIVE_T", treeT.Root().c_str(), 1);
        setenv("OS2_DRIVE_U", treeU.Root().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("OS2_DRIVE_T");
        unsetenv("OS2_DRIVE_U");
    }

    static bool SetDosAttrib(const std::string &hostPath, const char *pszBits)
    {
        return karvex_test::SetDosAttrib(hostPath, pszBits);
    }
};

#endif
