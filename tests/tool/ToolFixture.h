#pragma once
// Runs the built texture2d program on files in a scratch folder and reads what it wrote: its
// output, its dumps (as straight RGBA) and its texture files.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tooltest {

using Rgba = std::array<uint8_t, 4>;

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> pixels;  // straight colour, top row first
    Rgba at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    Outcome run(const std::vector<std::string>& args, const std::string& prefix = "");
    // Writes `picture` as a PNG with the project's own writer.
    std::string writePicture(const std::string& name, const Picture& picture);
    // Every texel of `texture` as the library reads it back in a context of `context`'s kind.
    Picture dumpTexels(const std::string& texture, const std::string& context = "gles1");

    std::filesystem::path dir_;
};

// The PNG's pixels as stored: straight colour, nothing premultiplied.
Picture readStraightPng(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path);
// Pixels with a spread of values in every channel, from a seed.
Picture noisePicture(uint32_t width, uint32_t height, uint32_t seed, bool opaque);

}  // namespace tooltest
