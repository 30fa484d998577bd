// texture2d --dump of the deep layouts: a 16-bit PNG for 16-bit unsigned normalised, an OpenEXR
// file of halves or floats for the float layouts, each read back with the library's own readers
// to the values the texture holds.

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "formats/layouts/DeepPixels.h"
#include "formats/pictures/DeepPictures.h"

using namespace tooltest;

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, uint16_t(v)), put16(b, uint16_t(v >> 16));
}
Bytes halves(const std::vector<float>& values) {
    Bytes b;
    for (float v : values) put16(b, platform::floatToHalf(v));
    return b;
}
Bytes floats(const std::vector<float>& values) {
    Bytes b;
    for (float v : values) {
        uint32_t w = 0;
        std::memcpy(&w, &v, 4);
        put32(b, w);
    }
    return b;
}

class DeepDump : public ToolTest {
protected:
    // The raw pixels uploaded as `format` (two pixels, 2x1) in a context of `context`'s kind and
    // dumped to `name`; the dump read back keeping its depth.
    platform::DeepImage dump(const Bytes& raw, const std::string& format, const std::string& name,
                             const std::string& context = "gl") {
        const std::string rawPath = file("pixels.raw");
        std::ofstream(rawPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
        const Outcome r = run({"--raw", rawPath, "--format", format, "--size", "2x1", "--context",
                               context, "--dump", file(name)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("format: " + format + "\n"), std::string::npos) << r.out;
        platform::DeepImage deep;
        std::string error;
        platform::ImageOrientation orientation{};
        EXPECT_FALSE(platform::decodeFileKeepingDepth(file(name), &deep, &error, &orientation));
        EXPECT_TRUE(deep) << error;
        EXPECT_EQ(deep.width, 2u);
        EXPECT_EQ(deep.height, 1u);
        return deep;
    }
};

std::vector<uint16_t> words(const platform::DeepImage& deep) {
    std::vector<uint16_t> out(deep.bytes() / 2);
    if (deep) std::memcpy(out.data(), deep.pixels.get(), deep.bytes());
    return out;
}
std::vector<float> values(const platform::DeepImage& deep) {
    std::vector<float> out(deep.bytes() / 4);
    if (deep) std::memcpy(out.data(), deep.pixels.get(), deep.bytes());
    return out;
}

// 16-bit words whose two bytes differ, so a swapped byte order shows; opaque, as the reader hands
// back premultiplied colour. RGB16's missing alpha comes out whole.
TEST_F(DeepDump, SixteenBitLayoutsDumpToSixteenBitPngs) {
    for (const std::string context : {"gl", "gles3"}) {
        SCOPED_TRACE(context);
        const std::vector<uint16_t> rgba = {0x1234, 0xFEDC, 0x0001, 0xFFFF,
                                            0x8001, 0x7FFF, 0x4321, 0xFFFF};
        Bytes raw;
        for (uint16_t v : rgba) put16(raw, v);
        EXPECT_EQ(words(dump(raw, "RGBA16", "rgba16.png", context)), rgba);

        Bytes rgb;
        for (uint16_t v : std::vector<uint16_t>{0x1234, 0xFEDC, 0x0001, 0x8001, 0x7FFF, 0x4321})
            put16(rgb, v);
        EXPECT_EQ(words(dump(rgb, "RGB16", "rgb16.png", context)),
                  (std::vector<uint16_t>{0x1234, 0xFEDC, 0x0001, 0xFFFF, 0x8001, 0x7FFF, 0x4321,
                                         0xFFFF}));
    }
}

// Each float layout's values come back exactly: the half ones through halves, the others through
// floats, which keep what no half holds (a third, beyond the largest half). Channels in order.
TEST_F(DeepDump, FloatLayoutsDumpToOpenExrFiles) {
    struct Case {
        const char* format;
        Bytes raw;
        std::vector<float> expected;
    };
    const float third = 1.0f / 3;
    const std::vector<Case> cases = {
        {"RGBA16F",
         halves({1, 0.5f, 0.25f, 1, 2, -1, 0.75f, 0.5f}),
         {1, 0.5f, 0.25f, 1, 2, -1, 0.75f, 0.5f}},
        {"RGB16F", halves({0.5f, 1, 0.25f, 2, 0, 0.75f}), {0.5f, 1, 0.25f, 1, 2, 0, 0.75f, 1}},
        {"RGBA32F",
         floats({third, 0.1f, 1e-6f, 1, 131072, 0, 0.75f, 0.5f}),
         {third, 0.1f, 1e-6f, 1, 131072, 0, 0.75f, 0.5f}},
        // Red in the low 11 bits, green the next 11, blue the top 10.
        {"R11F_G11F_B10F",
         [] {
             Bytes b;
             put32(b, 0x3C0u | (0x380u << 11) | (0x1A0u << 22));
             put32(b, 0x400u | (0x1D0u << 22));
             return b;
         }(),
         {1, 0.5f, 0.25f, 1, 2, 0, 0.75f, 1}},
    };
    for (const std::string context : {"gl", "gles3"})
        for (const Case& c : cases) {
            SCOPED_TRACE(context + " " + c.format);
            EXPECT_EQ(values(dump(c.raw, c.format, std::string(c.format) + ".exr", context)),
                      c.expected);
        }
}

// A context that renders into no float framebuffer refuses a deep dump in one line, leaving no
// file; a file that cannot be written says why.
TEST_F(DeepDump, RefusalsAreOneLine) {
    const std::string rawPath = file("pixels.raw");
    const Bytes raw = halves({1, 0.5f, 0.25f, 1, 2, -1, 0.75f, 0.5f});
    std::ofstream(rawPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
    const std::vector<std::string> args = {"--raw", rawPath,     "--format", "RGBA16F", "--size",
                                           "2x1",   "--context", "gles3",    "--dump"};
    auto with = [&](std::vector<std::string> a, const std::string& path) {
        a.push_back(path);
        return a;
    };
    const std::string exr = file("refused.exr");
    Outcome r = run(with(args, exr), "MESA_EXTENSION_OVERRIDE=-GL_EXT_color_buffer_float ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "texture2d: cannot dump the texels to " + exr +
                         ": this GLES3 context renders into no float framebuffer: texels are "
                         "read back in 8 bits alone\n");
    EXPECT_FALSE(std::filesystem::exists(exr));

    const std::string nowhere = file("no/such/folder.exr");
    r = run(with(args, nowhere));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "texture2d: cannot dump the texels to " + nowhere + ": No such file or directory\n");
}

}  // namespace
