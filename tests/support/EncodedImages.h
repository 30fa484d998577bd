#pragma once
// Image files for the tests, made with the real encoders (libpng, libjpeg).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imagetest {

struct PngOptions {
    int width = 1;
    int height = 1;
    int colorType = 6;  // PNG_COLOR_TYPE_RGB_ALPHA
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette;  // R, G, B triples
    std::vector<uint8_t> paletteAlpha;
    // A transparent colour for gray or RGB: 1 or 3 samples at the bit depth.
    std::vector<uint16_t> transparentColor;
};

// `rows`: height rows of packed samples exactly as PNG stores them (16-bit samples big-endian).
std::vector<uint8_t> encodePng(const PngOptions& options, const std::vector<uint8_t>& rows);

// `png` with one more chunk, `type` (four letters) holding `data`, right after IHDR.
std::vector<uint8_t> withPngChunk(std::vector<uint8_t> png, const char* type,
                                  const std::vector<uint8_t>& data);
// `png` with another width and height in its IHDR (the CRC fixed up to match).
std::vector<uint8_t> withPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height);

// 1 (gray), 3 (RGB) or 4 (CMYK, written with the Adobe marker) components, rows packed.
// `app1`, when given, is written as an APP1 segment right after the start of image.
// `fullChroma` keeps colour at full resolution, so colour edges stay where the picture puts them.
std::vector<uint8_t> encodeJpeg(int width, int height, int components,
                                const std::vector<uint8_t>& pixels, int quality = 95,
                                const std::vector<uint8_t>& app1 = {}, bool fullChroma = false);

// An EXIF APP1 payload whose IFD0 holds the orientation tag.
std::vector<uint8_t> exifPayload(uint16_t orientation, bool bigEndian);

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

}  // namespace imagetest
