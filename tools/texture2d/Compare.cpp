/*
 * Reads two images into 8-bit RGBA, sums their squared differences by channel and prints the sums
 * as decibels. Both inputs pass through the same reader and leave it in straight colour, so a
 * picture can be measured against a texture file. Results go to standard output and failures to
 * standard error.
 */
#include "Compare.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <string>

#include "ConvertSource.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

constexpr const char* kUsage = "Usage: texture2d compare A B; --help for more\n";

// Peak signal to noise in decibels for a mean squared error of 8-bit values; "inf" for none.
std::string decibels(double squaredError, double count) {
    // Equal data leaves here, before the division. A steady difference of 5 gives a mean of 25, so
    // 65025 / 25 = 2601 and "34.15 dB".
    if (squaredError == 0) return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB",
                  10.0 * std::log10(255.0 * 255.0 / (squaredError / count)));
    return text;
}

std::optional<SourcePixels> straight(const std::string& path) {
    std::string error;
    auto source = readSource(path, std::nullopt, SourceSize{}, false, &error);
    if (!source) {
        std::fprintf(stderr, "texture2d compare: %s: %s\n", path.c_str(), error.c_str());
        return std::nullopt;
    }
    if (source->premultiplied)
        unpremultiplyRgba8(source->level.rgba.data(), source->level.rgba.size() / 4);
    return source;
}

}  // namespace

int runCompare(int argc, char** argv) {
    std::string a, b;
    CLI::App cli{
        "texture2d compare: PSNR between two pictures or texture files of one size, per "
        "channel (R, G, B, A) and over all four, each read in straight colour.",
        "texture2d compare"};
    cli.add_option("A", a, "A picture or texture file")->required();
    cli.add_option("B", b, "Another, of the same size")->required();
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first or --help would exit
        // with 2.
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "texture2d compare: %s\n%s", e.what(), kUsage);
        return 2;
    }
    const auto first = straight(a);
    // B is read only once A has been, so a failed run names one file.
    const auto second = first ? straight(b) : std::nullopt;
    if (!first || !second) return 1;
    const RgbaLevel &x = first->level, &y = second->level;
    // The loop below indexes both buffers by the first one's length, so sizes must match before
    // it.
    if (x.width != y.width || x.height != y.height) {
        std::fprintf(stderr, "texture2d compare: %s is %ux%u, %s is %ux%u\n", a.c_str(), x.width,
                     x.height, b.c_str(), y.width, y.height);
        return 1;
    }
    double squared[4] = {};
    for (size_t i = 0; i < x.rgba.size(); ++i) {
        const double d = double(x.rgba[i]) - double(y.rgba[i]);
        squared[i % 4] += d * d;
    }
    const double pixels = double(x.width) * x.height;
    const char* names[] = {"R", "G", "B", "A"};
    std::string out;
    for (int c = 0; c < 4; ++c)
        out += std::string(names[c]) + ": " + decibels(squared[c], pixels) + "\n";
    // Pools the errors instead of averaging decibels, which "inf" would spoil: a mean of 25 in R
    // alone gives 6.25 over all four, 40.17 dB.
    out += "all: " + decibels(squared[0] + squared[1] + squared[2] + squared[3], 4 * pixels) + "\n";
    std::fputs(out.c_str(), stdout);
    // Flushing here lets a failed write of buffered output reach the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace texture2d_tool
