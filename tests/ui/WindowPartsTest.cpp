// Redrawing only what changed: the parts found between two pictures, and the window pixels drawn
// and sent for them, must leave the window as drawing the whole picture would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/display/ChangedParts.h"
#include "shell/display/Compositor.h"
#include "shell/display/Letterbox.h"

using namespace platform;

namespace {

RgbaImage patterned() {
    RgbaImage picture;
    picture.width = 320;
    picture.height = 480;
    picture.pixels.resize(size_t{320} * 480 * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<uint8_t>(i * 7 % 251);
    return picture;
}

void invert(RgbaImage& picture, const PixelRect& r) {
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            picture.pixels[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4 + 1] ^= 0xff;
}

bool inside(const std::vector<PixelRect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) {
        return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
    });
}

// Two sprites apart on the board: one starting on a tile's corner, so bilinear samples from
// outside its rectangle reach into it; the other a single pixel at the last row and column.
const PixelRect kChanges[] = {{96, 192, 34, 48}, {319, 479, 1, 1}};

TEST(WindowParts, ChangedPartsCoverEveryChangeAndNotTheStillBoardBetween) {
    const RgbaImage before = patterned();
    std::vector<uint8_t> shown;
    // Nothing shown yet: all of it.
    const auto first = takeChangedParts(before, shown);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].width, 320);
    EXPECT_EQ(first[0].height, 480);
    EXPECT_TRUE(takeChangedParts(before, shown).empty());

    RgbaImage after = before;
    for (const PixelRect& r : kChanges) invert(after, r);
    const auto parts = takeChangedParts(after, shown);
    EXPECT_EQ(shown, after.pixels);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x) {
            const size_t i = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4;
            if (before.pixels[i + 1] != after.pixels[i + 1]) {
                ASSERT_TRUE(inside(parts, x, y)) << x << "," << y;
            }
        }
    // Whole tiles at most: the board between the two changes and beside them is left alone.
    EXPECT_FALSE(inside(parts, 200, 300));
    EXPECT_FALSE(inside(parts, 100 - kChangedPartTile - 1, 210));
    EXPECT_FALSE(inside(parts, 130 + kChangedPartTile, 210));
    EXPECT_FALSE(inside(parts, 110, 240 + kChangedPartTile));
    // The first change spans three tile columns and three tile rows: one rectangle, not nine.
    EXPECT_EQ(parts.size(), 2u);
    EXPECT_TRUE(takeChangedParts(after, shown).empty());
}

// At whole scales (row copies), between them (bilinear samples reach past a part), and in a window
// with bars.
TEST(WindowParts, DrawingTheChangedPartsEqualsDrawingAllAndSendsEveryChangedPixel) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{640, 960}, Case{400, 1000}, Case{1440, 2160}, Case{700, 960}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int pitch = c.width * 4;
        const RgbaImage before = patterned();
        std::vector<uint8_t> shown;
        takeChangedParts(before, shown);
        std::vector<uint8_t> partly(static_cast<size_t>(pitch) * static_cast<size_t>(c.height));
        // One scratch buffer for every call, as a screen keeps its own.
        std::vector<uint32_t> scratch;
        drawLetterboxed(before, {partly.data(), c.width, c.height, pitch}, scratch);
        const std::vector<uint8_t> old = partly;

        RgbaImage after = before;
        for (const PixelRect& r : kChanges) invert(after, r);
        const auto parts = takeChangedParts(after, shown);
        {
            // Another picture drawn in between leaves nothing of this one behind to reuse.
            RgbaImage other = before;
            std::fill(other.pixels.begin(), other.pixels.end(), uint8_t{0x33});
            std::vector<uint8_t> elsewhere(partly.size());
            drawLetterboxed(other, {elsewhere.data(), c.width, c.height, pitch}, scratch);
        }
        const auto sent = drawLetterboxed(after, {partly.data(), c.width, c.height, pitch}, scratch,
                                          false, &parts);
        std::vector<uint8_t> whole(partly.size());
        drawLetterboxed(after, {whole.data(), c.width, c.height, pitch}, scratch);
        // Exact at whole scales; between them pixman steps its sample positions from where it
        // starts, which may round a channel the other way.
        const bool wholeScale =
            Letterbox::fit({320, 480}, static_cast<float>(c.width), static_cast<float>(c.height))
                .isWholeNumberScale();
        int largest = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            largest = std::max(largest, std::abs(int{partly[i]} - int{whole[i]}));
            if (partly[i] != old[i]) {
                const int x = static_cast<int>(i % static_cast<size_t>(pitch)) / 4;
                const int y = static_cast<int>(i / static_cast<size_t>(pitch));
                ASSERT_TRUE(inside(sent, x, y)) << "drawn but not sent: " << x << "," << y;
            }
        }
        EXPECT_LE(largest, wholeScale ? 0 : 1);
    }
}

}  // namespace
