/*
 * Calls powerOfTwoSide twice for each side in a table, with false to round up and true to round
 * down: 65 must give 128 and then 64, while 0 and exact powers come back unchanged both ways.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/PowerOfTwo.h"

namespace {

TEST(PowerOfTwoSide, RoundsUpOrDownAndLeavesPowersAlone) {
    struct Case {
        uint32_t side;
        uint32_t up;
        uint32_t down;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {3, 4, 2},
        {64, 64, 64},
        {65, 128, 64},
        {1023, 1024, 512},
        {0x80000000u, 0x80000000u, 0x80000000u},
        // Nothing rounds past 2^31, even where the side is above it.
        {0x80000001u, 0x80000000u, 0x80000000u},
        {UINT32_MAX, 0x80000000u, 0x80000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::powerOfTwoSide(c.side, false), c.up) << c.side;
        EXPECT_EQ(platform::powerOfTwoSide(c.side, true), c.down) << c.side;
    }
}

}  // namespace
