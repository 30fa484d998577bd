// texture2d --svg-size: an SVG picture rasterised at the sides asked for, through the texture
// loads and through Image::fromFile (taken with --orientation), and refused with one line when the
// sides make no sense.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ToolFixture.h"

using namespace tooltest;

namespace {

class SvgSize : public ToolTest {
protected:
    // Twice as wide as it is tall: its own size 16 x 8.
    std::string writeSvg() {
        const std::string path = file("p.svg");
        std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" "
                               "height=\"8\"><rect width=\"8\" height=\"8\" fill=\"red\"/></svg>";
        return path;
    }
};

TEST_F(SvgSize, RasterisedAtTheSidesAsked) {
    const std::string svg = writeSvg();
    const struct {
        std::vector<std::string> args;
        int wide, high;
    } cases[] = {
        {{"--json", svg, "--native"}, 16, 8},
        {{"--json", svg, "--native", "--svg-size", "40x0"}, 40, 20},
        {{"--json", svg, "--native", "--svg-size", "0x30"}, 60, 30},
        {{"--json", svg, "--native", "--svg-size", "24x24"}, 24, 24},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["pixelsWide"], c.wide) << r.out;
        EXPECT_EQ(j["pixelsHigh"], c.high) << r.out;
    }
    // Through Image::fromFile.
    const Outcome turned = run({svg, "--native", "--orientation", "0", "--svg-size", "40x0"});
    ASSERT_EQ(turned.status, 0) << turned.err;
    EXPECT_NE(turned.out.find("pixelsWide: 40\npixelsHigh: 20\n"), std::string::npos) << turned.out;
}

TEST_F(SvgSize, SidesThatMakeNoSenseAreRefused) {
    const std::string svg = writeSvg();
    const std::string sides =
        "texture2d: --svg-size needs WxH, each side 0 to 16384 pixels (0: from the picture's "
        "proportions), not both 0";
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{svg, "--svg-size", "0x0"}, sides},
        {{svg, "--svg-size", "16385x1"}, sides},
        {{svg, "--svg-size", "12"}, sides},
        {{"--text", "a", "--dimensions", "8x8", "--svg-size", "8x8"},
         "texture2d: --svg-size is for IMAGE inputs"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line);
    }
}

}  // namespace
