// Writing the generated images: PNG (RGBA, straight alpha, through the platform's writer) and
// baseline JPEG (RGB).
#pragma once

#include <string>

#include "Raster.h"

namespace art {

// Each writes to a temporary file beside `path` and renames it into place, so a failed run never
// leaves a half-written image that the build would take as up to date. False and `error` on
// failure.
bool writePng(const std::string& path, const Image& image, std::string& error);
bool writeJpeg(const std::string& path, const Image& image, int quality, std::string& error);

}  // namespace art
