#pragma once
// ImageMagick, as the maintained decoder our own readers are held to: what it writes from a
// picture, and how it decodes a file, each pixel straight R, G, B, A as the file stores the rows,
// with the orientation the file names.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "raster/Image.h"
#include "support/ShellWords.h"

namespace imagetest {

// Called by its full path: a wrapper of the same name may come first on PATH.
inline const char* kConvert = "/usr/bin/convert";

// What a shell command printed, and whether it succeeded.
inline bool commandOutput(const std::string& command, std::string* out) {
    out->clear();
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out->append(buffer, n);
    return ::pclose(pipe) == 0;
}

// `convert SOURCE ARGS... TARGET`; `args` are shell words as they stand.
inline bool convertPicture(const std::string& source, const std::string& args,
                           const std::string& target) {
    std::string ignored;
    return commandOutput(std::string(kConvert) + " " + testsupport::shellQuoted(source) + " " +
                             args + " " + testsupport::shellQuoted(target),
                         &ignored);
}

struct Reference {
    uint32_t width = 0, height = 0;
    // 4 samples a pixel, straight, at 8 or 16 bits.
    std::vector<uint16_t> rgba;
    platform::ImageOrientation orientation = platform::ImageOrientation::Up;
};

inline platform::ImageOrientation orientationNamed(const std::string& name) {
    using O = platform::ImageOrientation;
    if (name == "TopRight") return O::UpMirrored;
    if (name == "BottomRight") return O::Down;
    if (name == "BottomLeft") return O::DownMirrored;
    return O::Up;  // TopLeft, or Undefined
}

// The first picture of `path` decoded at `depth` bits (8 or 16). Empty when it cannot be read.
// A PSD's merged colour is taken as stored, not as if blended over white.
inline Reference referenceDecode(const std::string& path, int depth) {
    Reference r;
    const std::string file =
        "-define psd:alpha-unblend=off " + testsupport::shellQuoted(path + "[0]");
    std::string facts, pixels;
    if (!commandOutput(
            std::string(kConvert) + " " + file + " -format '%w %h %[orientation]\\n' info:-",
            &facts) ||
        !commandOutput(std::string(kConvert) + " " + file + " -endian LSB -depth " +
                           std::to_string(depth) + " rgba:-",
                       &pixels))
        return {};
    char name[32] = {};
    if (std::sscanf(facts.c_str(), "%u %u %31s", &r.width, &r.height, name) != 3) return {};
    r.orientation = orientationNamed(name);
    const size_t bytes = depth == 16 ? 2 : 1;
    if (pixels.size() != size_t(r.width) * r.height * 4 * bytes) return {};
    r.rgba.resize(pixels.size() / bytes);
    for (size_t i = 0; i < r.rgba.size(); ++i)
        r.rgba[i] = depth == 16 ? uint16_t(uint8_t(pixels[2 * i]) | uint8_t(pixels[2 * i + 1]) << 8)
                                : uint8_t(pixels[i]);
    return r;
}

}  // namespace imagetest
