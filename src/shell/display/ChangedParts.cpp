/*
 * Finds where two pictures differ, working down one band of tiles at a time. compareBand() flags
 * the changed tiles of a band and refreshes the old copy; takeChangedParts() turns runs of flags
 * into rectangles, or stretches matching ones from the band above. Afterwards the copy equals the
 * picture, so passing the same picture again gives no rectangles.
 */
#include "shell/display/ChangedParts.h"

#include <algorithm>
#include <cstring>

#include "shell/display/Compositor.h"

namespace platform {

namespace {

// Marks the tiles of one band of rows (kChangedPartTile rows or fewer at the bottom) whose pixels
// changed, and copies those pixels into `shown`.
void compareBand(const RgbaImage& picture, std::vector<uint8_t>& shown, int top, int bottom,
                 std::vector<char>& changed) {
    const int columns = static_cast<int>(changed.size());
    std::fill(changed.begin(), changed.end(), 0);
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* now = picture.pixels.data() + rowBytes * static_cast<size_t>(y);
        uint8_t* before = shown.data() + rowBytes * static_cast<size_t>(y);
        // One comparison settles an unchanged row; the tiles are looked at only when it fails.
        if (std::memcmp(now, before, rowBytes) == 0) continue;
        for (int column = 0; column < columns; ++column) {
            const size_t begin = static_cast<size_t>(column) * kChangedPartTile * 4;
            // The last tile may be narrower: in a picture 40 wide, column 2 begins at pixel 32 and
            // has 8 pixels.
            const size_t bytes = std::min(rowBytes - begin, size_t{kChangedPartTile} * 4);
            if (std::memcmp(now + begin, before + begin, bytes) == 0) continue;
            changed[static_cast<size_t>(column)] = 1;
            std::memcpy(before + begin, now + begin, bytes);
        }
    }
}

}  // namespace

std::vector<PixelRect> takeChangedParts(const RgbaImage& picture, std::vector<uint8_t>& shown) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    // An empty copy, as on a first call, ends up here as well.
    if (shown.size() != picture.pixels.size()) {
        shown = picture.pixels;
        return {{0, 0, picture.width, picture.height}};
    }
    // Rounds up so that a partial tile at the right edge gets a column: 40 wide gives 3.
    const int columns = (picture.width + kChangedPartTile - 1) / kChangedPartTile;
    std::vector<char> changed(static_cast<size_t>(columns));
    std::vector<PixelRect> parts;
    // The rectangles that reach down to the band being compared: a run of the same columns there
    // makes them taller instead of starting a rectangle of its own.
    std::vector<size_t> open, stillOpen;
    for (int top = 0; top < picture.height; top += kChangedPartTile) {
        const int bottom = std::min(picture.height, top + kChangedPartTile);
        compareBand(picture, shown, top, bottom, changed);
        stillOpen.clear();
        for (int column = 0; column < columns;) {
            if (!changed[static_cast<size_t>(column)]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns && changed[static_cast<size_t>(end)]) ++end;
            const int x = column * kChangedPartTile;
            // Columns 1 and 2 of a picture 40 wide give x = 16 and width = min(40, 48) - 16 = 24.
            const int width = std::min(picture.width, end * kChangedPartTile) - x;
            // Both edges must match; a run that widens or narrows starts a new rectangle. Indices
            // are kept because parts may reallocate as it grows.
            auto above = std::find_if(open.begin(), open.end(), [&](size_t i) {
                return parts[i].x == x && parts[i].width == width;
            });
            if (above != open.end()) {
                parts[*above].height = bottom - parts[*above].y;
                stillOpen.push_back(*above);
            } else {
                stillOpen.push_back(parts.size());
                parts.push_back({x, top, width, bottom - top});
            }
            column = end;
        }
        // Only rectangles started or extended in this band stay open, so one unchanged band
        // between two changes separates them.
        open.swap(stillOpen);
    }
    return parts;
}

}  // namespace platform
