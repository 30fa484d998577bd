#pragma once
// The page texture2d convert --report writes: one self-contained HTML file with a row for each
// texture written (its name, layout, size, levels, bytes in and out, PSNR against its source) and
// every level shown as the file holds it, decoded back, in PNG data URIs.

#include <cstdint>
#include <string>
#include <vector>

namespace texture2d_tool {

struct ReportTexture {
    std::string input, output, layout;
    uint32_t width = 0, height = 0;
    uint64_t bytesIn = 0, bytesOut = 0;
    double psnr = 0;                  // level 0 against the pixels it was made from; inf: the same
    std::vector<std::string> levels;  // each a PNG file's bytes, level 0 first
};

// A PNG file of 8-bit straight RGBA pixels, in memory.
std::string pngBytes(const uint8_t* rgba, uint32_t width, uint32_t height);

// PSNR in decibels between two sets of 8-bit values of one size; infinity when they are the same.
double psnrOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The whole page.
std::string reportPage(const std::vector<ReportTexture>& textures);

}  // namespace texture2d_tool
