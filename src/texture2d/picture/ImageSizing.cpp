/*
 * Answers from the context's kind whether a picture can keep its own sides, and fills the padding
 * around a picture in place, with no GL call and no state shared between the two.
 */
#include "texture2d/picture/ImageSizing.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool takesNonPowerOfTwoSides(ContextKind kind, bool listsOesTextureNpot) {
    switch (kind) {
        case ContextKind::GLES1:
            return listsOesTextureNpot;
        case ContextKind::GLES2:
        case ContextKind::GLES3:
        case ContextKind::DesktopCompatibility:
        case ContextKind::DesktopCore:
            return true;
        case ContextKind::None:
            break;
    }
    return false;
}

void extendEdges(uint8_t* pixels, uint32_t width, uint32_t height, size_t bytesPerPixel,
                 uint32_t coveredWidth, uint32_t coveredHeight) {
    // With nothing covered there is no edge to repeat, and coveredWidth - 1 would wrap around.
    if (coveredWidth == 0 || coveredHeight == 0) return;
    coveredWidth = std::min(coveredWidth, width);
    coveredHeight = std::min(coveredHeight, height);
    const size_t rowBytes = size_t{width} * bytesPerPixel;
    for (uint32_t y = 0; y < coveredHeight; ++y) {
        uint8_t* row = pixels + y * rowBytes;
        const uint8_t* edge = row + (coveredWidth - 1) * bytesPerPixel;
        for (uint32_t x = coveredWidth; x < width; ++x)
            std::memcpy(row + x * bytesPerPixel, edge, bytesPerPixel);
    }
    // Must follow the loop above, as this row is copied with its padding. For 3x2 covered in 4x4,
    // rows 0 and 1 first get column 3 from column 2, then rows 2 and 3 copy row 1 whole.
    const uint8_t* bottom = pixels + (coveredHeight - 1) * rowBytes;
    for (uint32_t y = coveredHeight; y < height; ++y)
        std::memcpy(pixels + y * rowBytes, bottom, rowBytes);
}

}  // namespace platform
