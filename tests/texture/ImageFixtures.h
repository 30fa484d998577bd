#pragma once
// Image files and pictures for the texture tests, made with the real encoders (libpng, libjpeg).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "GLFixture.h"
#include "support/EncodedImages.h"

namespace texturetest {

// Straight-alpha RGBA rows, top first, as a PNG file's bytes (colour type RGBA, 8 bits).
std::vector<uint8_t> encodePng(int width, int height, const std::vector<Rgba>& pixels);

// Packed RGB rows as a baseline JPEG without chroma subsampling; `app1`, when given, is written as
// an APP1 segment.
std::vector<uint8_t> encodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality,
                                const std::vector<uint8_t>& app1 = {});

// An APP1 payload ("Exif\0\0" and a little-endian TIFF block) whose IFD0 holds tag 0x0112.
std::vector<uint8_t> exifOrientationPayload(uint16_t value);

// A picture of four flat blocks, one colour per quarter: top-left, top-right, bottom-left,
// bottom-right. Every turn and mirror of it looks different.
std::vector<Rgba> quarters(int width, int height, const std::array<Rgba, 4>& colours);

// The stored form of an upright picture under EXIF orientation 1..8: the pixels a camera writes
// so that a viewer applying the tag shows `upright`. Sides swap for 5..8.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // rows top first
};
Picture storedForExif(const Picture& upright, int exifValue);

using imagetest::TempDir;
using imagetest::writeFile;

}  // namespace texturetest
