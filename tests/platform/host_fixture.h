/*
 * host_fixture.h - a fixture for the host layer's tests: a temporary tree,
 * the drive settings cleared (and put back afterwards), helpers to map a
 * drive onto a folder of the tree and to change the working directory.
 */
#ifndef KARVEX_TESTS_HOST_FIXTURE_H
#define KARVEX_TESTS_HOST_FIXTURE_H

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support.h"

namespace karvex_test {

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char *pszReal = realpath(m_tree.Root().c_str(), nullptr);
        ASSERT_NE(pszReal, nullptr);
        m_root = pszReal;
        free(pszReal);
        char szCwd[PATH_MAX];
        ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
        m_cwd = szCwd;
        for (char ch = 'A'; ch <= 'Z'; ch++)
            Save(std::string("OS2_DRIVE_") + ch);
        Save("OS2_BOOT_DRIVE");
    }

    void TearDown() override
    {
        for (auto &[name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        if (chdir(m_cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_cwd;
    }

    /* Host path of a name in the tree ("" is the tree's root). */
    std::string P(const std::string &rel) const { return rel.empty() ? m_root : m_root + "/" + rel; }

    void MapDrive(char chDrive, const std::string &rel)
    {
        setenv((std::string("OS2_DRIVE_") + chDrive).c_str(), P(rel).c_str(), 1);
    }

    void Chdir(const std::string &rel)
    {
        m_tree.Mkdir(rel);
        ASSERT_EQ(chdir(P(rel).c_str()), 0) << rel;
    }

    TempTree m_tree;
    std::string m_root;

private:
    void Save(const std::string &name)
    {
        const char *pszValue = getenv(name.c_str());
        m_saved[name] = pszValue ? std::optional<std::string>(pszValue) : std::nullopt;
        unsetenv(name.c_str());
    }

    std::string m_cwd;
    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace karvex_test

#endif
