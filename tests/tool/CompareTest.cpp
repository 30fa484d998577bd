// texture2d compare: PSNR per channel and over all four, worked out by hand for a small case.

#include "ToolFixture.h"

using namespace tooltest;

namespace {

class Compare : public ToolTest {};

TEST_F(Compare, GivesThePsnrOfEachChannelAndOfAll) {
    Picture a{2, 1, {{0, 0, 0, 255}, {0, 0, 0, 255}}};
    Picture b = a;
    b.pixels[0] = {10, 0, 0, 255};
    const std::string pa = writePicture("a.png", a), pb = writePicture("b.png", b);
    // R: a squared error of 100 over 2 pixels, 10 log10(255^2 / 50) = 31.14 dB; over all four
    // channels 100 over 8 values, 37.16 dB.
    const Outcome r = run({"compare", pa, pb});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "R: 31.14 dB\nG: inf\nB: inf\nA: inf\nall: 37.16 dB\n");

    const std::string other =
        writePicture("c.png", Picture{1, 2, {{0, 0, 0, 255}, {0, 0, 0, 255}}});
    const Outcome sizes = run({"compare", pa, other});
    EXPECT_EQ(sizes.status, 1);
    EXPECT_EQ(sizes.err, "texture2d compare: " + pa + " is 2x1, " + other + " is 1x2\n");
    const Outcome missing = run({"compare", pa});
    EXPECT_EQ(missing.status, 2);
}

}  // namespace
