#pragma once
// Writes 8-bit or 16-bit RGBA pixels (straight alpha, rows top first) as a PNG file: screenshots
// and texture dumps.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// False, with a one-line reason in *error, when the arguments are unusable or the file cannot be
// written. The file is written under a temporary name beside `path` and renamed over it only when
// whole, so a failed write leaves whatever `path` held before.
bool writePng(const std::string& path, const uint8_t* rgba, size_t width, size_t height,
              size_t bytesPerRow, std::string* error);

// The same for 16-bit samples (R, G, B, A words in the machine's byte order, width * 4 a row,
// rows tightly packed), stored as a 16-bit RGBA PNG.
bool writePng16(const std::string& path, const uint16_t* rgba, size_t width, size_t height,
                std::string* error);

}  // namespace platform
