#pragma once
// OpenEXR pictures written through OpenEXR's C library, loaded the first time a picture is
// written (as ExrDecoder.cpp loads it to read them): one scanline part, ZIP-compressed, R, G, B
// and A channels of half or full floats. Colour in OpenEXR is premultiplied: the values are
// written as given.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class ExrSamples : uint8_t { Half, Float };

// The file's bytes for width x height pixels of four floats each (R, G, B, A, rows top first),
// each channel stored as `samples` (halves rounded to nearest, past the largest half infinity).
// False, with a one-line reason in *error, when the library cannot be loaded or refuses.
bool encodeExr(const float* rgba, uint32_t width, uint32_t height, ExrSamples samples,
               std::vector<uint8_t>* bytes, std::string* error);

}  // namespace platform
