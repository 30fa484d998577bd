// Animated PNG frames, in files assembled here around frames libpng wrote: each frame replaces or
// is drawn over the canvas as its frame control says, is disposed of as it asks, and shows for
// its stated time.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "formats/pictures/PictureFrames.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<uint8_t, 4>;

// Assembles animated PNGs in memory and checks the canvases, delays and error texts the decoder
// returns for them. Each frame is a solid colour encoded as a PNG of its own, whose compressed
// data is lifted out and wrapped again in the animation's chunks. Integers go in high byte first,
// as PNG requires, and every chunk passes through one helper that adds its length and checksum.
// The tests then read single pixels from the decoded frames to see how blending and disposal
// acted.
void put32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v));
}

// PNG's CRC-32, worked bit by bit from the low end. It covers the chunk's type and data but not
// its length, so callers pass those two joined.
uint32_t crc(const Bytes& typeAndData) {
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t byte : typeAndData) {
        c ^= byte;
        // The subtraction yields all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
    put32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc(body));
}

// The compressed image data of a PNG libpng wrote.
Bytes imageData(const Bytes& png) {
    Bytes out;
    // Starts after the 8-byte signature. Each chunk takes 12 bytes besides its data: length, type
    // and CRC.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                                uint32_t(png[at + 2]) << 8 | png[at + 3];
        // An encoder may split the stream over several IDAT chunks, so their data is joined in
        // file order.
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            out.insert(out.end(), png.begin() + long(at) + 8, png.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    return out;
}

struct Frame {
    uint32_t width, height, left, top;
    Rgba colour;  // straight
    // The delay is a fraction of a second; a zero denominator means hundredths.
    uint16_t delayNumerator, delayDenominator;
    // Dispose: 0 keeps the canvas, 1 clears the frame's area, 2 restores what was there before.
    // Blend: 0 replaces, 1 draws over.
    uint8_t dispose, blend;
};

Bytes encodeApng(uint32_t width, uint32_t height, const std::vector<Frame>& frames) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, width), put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    Bytes actl;
    put32(actl, uint32_t(frames.size())), put32(actl, 0);
    chunk(png, "acTL", actl);
    // One counter serves both fcTL and fdAT, while IDAT carries no number. Three frames give fcTL
    // 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    uint32_t sequence = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        Bytes fctl;
        put32(fctl, sequence++), put32(fctl, f.width), put32(fctl, f.height);
        put32(fctl, f.left), put32(fctl, f.top);
        put16(fctl, f.delayNumerator), put16(fctl, f.delayDenominator);
        fctl.push_back(f.dispose), fctl.push_back(f.blend);
        chunk(png, "fcTL", fctl);
        Bytes rows;
        for (uint32_t p = 0; p < f.width * f.height; ++p)
            rows.insert(rows.end(), f.colour.begin(), f.colour.end());
        imagetest::PngOptions options;
        options.width = int(f.width), options.height = int(f.height);
        const Bytes data = imageData(imagetest::encodePng(options, rows));
        if (i == 0) {
            chunk(png, "IDAT", data);
        } else {
            Bytes fdat;
            put32(fdat, sequence++);
            fdat.insert(fdat.end(), data.begin(), data.end());
            chunk(png, "fdAT", fdat);
        }
    }
    chunk(png, "IEND", {});
    return png;
}

TEST(ApngFrames, EachFrameIsDrawnAndDisposedOfAsItsFrameControlSays) {
    const std::vector<Frame> frames = {
        {4, 4, 0, 0, {200, 0, 0, 255}, 1, 10, 0, 0},    // replaces the canvas, stays
        {2, 2, 1, 1, {0, 0, 255, 128}, 25, 100, 1, 1},  // drawn over, then cleared
        {1, 1, 0, 0, {0, 255, 0, 255}, 3, 0, 2, 0},     // replaces, then put back as it was
        {1, 1, 3, 3, {9, 9, 9, 255}, 0, 0, 0, 0},
    };
    const Bytes apng = encodeApng(4, 4, frames);
    std::string error;
    const auto decoded = decodePictureFrames(apng.data(), apng.size(), &error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->count(), 4u);
    // In milliseconds: 1/10 s is 100, 25/100 s is 250, 3 over 0 is read as 3/100 s or 30, and 0
    // over 0 is 0.
    EXPECT_EQ(decoded->delaysMs, (std::vector<uint32_t>{100, 250, 30, 0}));
    const auto at = [&](uint32_t frame, int x, int y) {
        // Frames lie one below another, 4 rows each: pixel (1, 1) of frame 1 starts at ((4 + 1) *
        // 4 + 1) * 4 = byte 84.
        const uint8_t* p = decoded->pixels.get() + ((frame * 4 + y) * 4 + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    const Rgba red{200, 0, 0, 255}, clear{0, 0, 0, 0};
    EXPECT_EQ(at(0, 1, 1), red);
    // Red is 200 * 127 / 255, about 100, and blue is 255 * 128 / 255 = 128.
    EXPECT_EQ(at(1, 1, 1), (Rgba{100, 0, 128, 255}));  // half-transparent blue over red
    EXPECT_EQ(at(1, 0, 0), red);
    EXPECT_EQ(at(2, 1, 1), clear);
    EXPECT_EQ(at(2, 0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(2, 3, 3), red);
    EXPECT_EQ(at(3, 0, 0), red);
    // Restoring after frame 2 goes back to the canvas as frame 1's disposal left it, so the
    // cleared square stays clear.
    EXPECT_EQ(at(3, 2, 2), clear);
    EXPECT_EQ(at(3, 3, 3), (Rgba{9, 9, 9, 255}));
}

// A frame outside the canvas, a count that is not the frames held, and a still PNG (one frame).
TEST(ApngFrames, BadFramesAreOneLineAndAStillPictureIsOneFrame) {
    const Frame whole{2, 2, 0, 0, {1, 2, 3, 255}, 0, 0, 0, 0};
    Frame outside = whole;
    // Left 1 plus width 2 reaches column 3 of a canvas 2 wide.
    outside.left = 1;
    Bytes miscounted = encodeApng(2, 2, {whole, whole});
    miscounted[8 + 25 + 8 + 3] = 3;  // acTL's frame count, after the signature and IHDR
    const struct {
        Bytes bytes;
        const char* reason;
    } kCases[] = {
        {encodeApng(2, 2, {whole, outside}), "PNG: frame 1 lies outside the canvas"},
        {miscounted, "PNG: the animation says 3 frames, and holds 2"},
    };
    for (const auto& c : kCases) {
        std::string error;
        EXPECT_FALSE(decodePictureFrames(c.bytes.data(), c.bytes.size(), &error));
        EXPECT_EQ(error, c.reason);
    }
    imagetest::PngOptions options;
    options.width = options.height = 2;
    const Bytes still = imagetest::encodePng(options, Bytes(16, 128));
    std::string error;
    const auto one = decodePictureFrames(still.data(), still.size(), &error);
    ASSERT_TRUE(one) << error;
    EXPECT_EQ(one->count(), 1u);
    EXPECT_EQ(one->delaysMs, std::vector<uint32_t>{0});
}

}  // namespace
