#pragma once
// The command line of texture2d: what to load and how, checked before any GL work starts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "texture2d/Texture2D.h"

namespace texture2d_tool {

enum class Source { Image, Raw, Text };

struct Options {
    Source source = Source::Image;
    std::string path;                 // the image file (Image) or the raw pixel file (Raw)
    std::vector<std::string> inputs;  // Image: every input given (path is the first)
    bool json = false;                // one JSON line per input instead of the report
    texture2d::Texture2DPixelFormat format = texture2d::kTexture2DPixelFormat_Automatic;
    bool fit = false;
    bool mipmaps = false;   // every level: a texture file's own, else generated ones
    bool native = false;    // pictures at their own size
    uint32_t maxSide = 0;   // with native: the largest side (0: GL's)
    bool padEdges = false;  // padded pictures: edge texels into the padding
    bool srgb = false;      // pictures and RGBA8888/RGB888 raw pixels sampled as sRGB
    bool straight = false;  // pictures and text in straight colour
    bool dither = false;    // pictures reduced to 16-bit layouts dithered
    std::optional<texture2d::ImageOrientation> orientation;  // else the file's own
    texture2d::VectorSize svgSize{};                         // SVG pictures: 0 x 0 their own
    uint32_t pixelsWide = 0, pixelsHigh = 0;                 // Raw
    std::string text;                                        // Text
    texture2d::Size dimensions{};
    std::string fontName = "sans-serif";
    float pointSize = 17;
    texture2d::TextAlignment alignment = texture2d::TextAlignment::Left;
    std::optional<texture2d::TextStyle>
        style;             // Text: the styled call, when any styled option is given
    bool measure = false;  // Text: measure only, within dimensions.width
    std::string dumpPath;  // empty: no dump
    // A cube map's face, or an array's layer or a volume's slice, that --dump writes.
    std::optional<uint32_t> face, layer;
    std::string context = "gles1";  // the kind of GL context to load (and dump) in
};

// Whether the run goes through the batch: several inputs, or --json.
bool isBatch(const Options& options);

// Parsed options, or the exit status to end with at once: 0 after --help, 2 after a usage error
// (the reason and the help text are on standard error by then).
struct ParseResult {
    std::optional<Options> options;
    int exitStatus = 0;
};
ParseResult parseCommandLine(int argc, char** argv);

// "RGB565" and the like, as texture2DPixelFormatName spells them, in any case.
std::optional<texture2d::Texture2DPixelFormat> pixelFormatNamed(const std::string& name);

}  // namespace texture2d_tool
