/*
 * Both modes of the file sums for a table of tests: one thread (the
 * design's sequential path) and four, through KARVEX_THREADS in the test's
 * own environment, which every program the test runs inherits.
 *
 *   class Fixture : public karvex_test::BothModes { ... };
 *   TEST_P(Fixture, Case) { ... }
 *   KARVEX_BOTH_MODES(Fixture);
 */
#ifndef KARVEX_TESTS_MODES_H
#define KARVEX_TESTS_MODES_H

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

namespace karvex_test {

class BothModes : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { setenv("KARVEX_THREADS", GetParam(), 1); }
    void TearDown() override { unsetenv("KARVEX_THREADS"); }
};

/* "Threads1", "Threads4": the mode in the test's name. */
inline std::string ModeName(const ::testing::TestParamInfo<const char *> &info)
{
    return std::string("Threads") + info.param;
}

}  // namespace karvex_test

#define KARVEX_BOTH_MODES(fixture) \
    INSTANTIATE_TEST_SUITE_P(Modes, fixture, ::testing::Values("1", "4"), karvex_test::ModeName)

#endif
