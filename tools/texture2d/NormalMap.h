#pragma once
// Normal maps for texture2d convert: RGB read as a unit vector (each channel 2 c / 255 - 1), each
// smaller level the average of the vectors it covers made unit length again, and how far the
// vectors written turn from the ones they were made from.

#include <cstdint>
#include <vector>

#include "texture2d/Enums.h"
#include "texture2d/TextureWriting.h"

namespace texture2d_tool {

struct NormalLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> xyz;  // three a pixel, each vector of unit length
};

// Whether `layout` holds two channels only, so that z is rebuilt from x and y when it is read.
bool twoChannelNormals(texture2d::Texture2DPixelFormat layout);
// Whether `layout` holds at least the two channels a normal map needs.
bool holdsNormals(texture2d::Texture2DPixelFormat layout);

// The vectors of `rgba`, each made unit length (a vector of no length points straight out: 0,0,1).
NormalLevel normalsOf(const texture2d::RgbaLevel& rgba);
// The level below `level`: each side half (never below 1), each vector the area average of those
// it covers, made unit length.
NormalLevel halvedNormals(const NormalLevel& level);
// The vectors as 8-bit RGBA, each channel (v + 1) / 2 * 255 rounded, alpha opaque.
texture2d::RgbaLevel rgbaOf(const NormalLevel& normals);

// The angle between each vector written and the one it stands for, over every pixel of every
// level added.
class NormalError {
public:
    // `decoded`: the level read back as 8-bit RGBA; z rebuilt when `rebuildZ`.
    void add(const NormalLevel& reference, const std::vector<uint8_t>& decoded, bool rebuildZ);
    double meanDegrees() const { return count_ ? sum_ / double(count_) : 0; }
    double maxDegrees() const { return max_; }

private:
    double sum_ = 0, max_ = 0;
    uint64_t count_ = 0;
};

}  // namespace texture2d_tool
