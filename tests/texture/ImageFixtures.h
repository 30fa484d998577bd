#pragma once
// Image files and pictures for the texture tests, made with the real encoders (libpng, libjpeg).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "GLFixture.h"

namespace texturetest {

// Straight-alpha RGBA rows, top first, as a PNG file's bytes (colour type RGBA, 8 bits).
std::vector<uint8_t> encodePng(int width, int height, const std::vector<Rgba>& pixels);

// Packed RGB rows as a baseline JPEG; `app1`, when given, is written as an APP1 segment.
std::vector<uint8_t> encodeJpeg(int width, int height, const std::vector<uint8_t>& rgb,
                                int quality, const std::vector<uint8_t>& app1 = {});

// An APP1 payload ("Exif\0\0" and a little-endian TIFF block) whose IFD0 holds tag 0x0112.
std::vector<uint8_t> exifOrientationPayload(uint16_t value);

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A fresh directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace texturetest
