// The software driver's worker threads by clock: none on the wall clock, the driver's own on the
// virtual one, and whatever the user set on either.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/app/DriverThreads.h"

namespace {

std::optional<std::string> variable() {
    const char* value = std::getenv("LP_NUM_THREADS");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(DriverThreads, WallClockRunsTheDriverOnTheCallersThreadUnlessTheUserSaid) {
    struct Case {
        bool virtualClock;
        std::optional<std::string> userSet, expected;
    };
    const Case cases[] = {
        {false, std::nullopt, "0"},
        {true, std::nullopt, std::nullopt},
        {false, "6", "6"},
        {true, "3", "3"},
    };
    const std::optional<std::string> before = variable();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.virtualClock ? "virtual" : "wall") + " clock, user set " +
                     c.userSet.value_or("nothing"));
        if (c.userSet)
            setenv("LP_NUM_THREADS", c.userSet->c_str(), 1);
        else
            unsetenv("LP_NUM_THREADS");
        platform::chooseDriverThreads(c.virtualClock);
        EXPECT_EQ(variable(), c.expected);
    }
    if (before)
        setenv("LP_NUM_THREADS", before->c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}

}  // namespace
