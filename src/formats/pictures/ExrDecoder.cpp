#include "formats/pictures/ExrDecoder.h"

#include <Iex.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

constexpr size_t kMaxDeepPixels = size_t{16} << 20;

// The file's bytes as the library reads a stream: running past the end is its own input error.
class MemoryStream : public Imf::IStream {
public:
    MemoryStream(const uint8_t* bytes, size_t size)
        : Imf::IStream("memory"), bytes_(bytes), size_(size) {}
    bool read(char c[], int n) override {
        if (n < 0 || size_t(n) > size_ - at_) throw Iex::InputExc("truncated file");
        std::memcpy(c, bytes_ + at_, size_t(n));
        at_ += size_t(n);
        return at_ < size_;
    }
    uint64_t tellg() override { return at_; }
    void seekg(uint64_t pos) override {
        if (pos > size_) throw Iex::InputExc("seek past the end");
        at_ = size_t(pos);
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

struct Refusal {
    std::string why;
    FailureKind kind = FailureKind::Corrupt;
};

// The library's message, its first line only and not too long.
std::string firstLine(const char* what) {
    std::string s(what ? what : "");
    s = s.substr(0, s.find('\n'));
    if (s.size() > 160) s.resize(160);
    return s.empty() ? "cannot decode" : s;
}

bool decodeFloats(const uint8_t* bytes, size_t size, DeepImage* out, Refusal* why) {
    if (!hasExrSignature(bytes, size)) return (why->why = "not an OpenEXR file", false);
    // The library refuses larger headers itself, before it allocates for them.
    Imf::Header::setMaxImageSize(int(kMaxImageSide), int(kMaxImageSide));
    Imf::Header::setMaxTileSize(int(kMaxImageSide), int(kMaxImageSide));
    try {
        MemoryStream stream(bytes, size);
        Imf::RgbaInputFile file(stream, 1);
        const Imath::Box2i window = file.dataWindow();
        const int64_t w = int64_t{window.max.x} - window.min.x + 1;
        const int64_t h = int64_t{window.max.y} - window.min.y + 1;
        if (w <= 0 || h <= 0) return (why->why = "an empty data window", false);
        if (w > int64_t(kMaxImageSide) || h > int64_t(kMaxImageSide) ||
            uint64_t(w) * uint64_t(h) > kMaxDeepPixels) {
            why->why = format(
                "image too large: %lld x %lld pixels (at most %zu a side and %zu "
                "pixels of floats)",
                static_cast<long long>(w), static_cast<long long>(h), kMaxImageSide,
                kMaxDeepPixels);
            why->kind = FailureKind::TooLarge;
            return false;
        }
        std::vector<Imf::Rgba> halves(size_t(w * h));
        // The frame buffer is addressed by the data window's own coordinates.
        Imf::Rgba* origin = halves.data() - window.min.x - int64_t{window.min.y} * w;
        file.setFrameBuffer(origin, 1, size_t(w));
        file.readPixels(window.min.y, window.max.y);
        auto pixels = pixelrows::allocate(size_t(w * h) * 16);
        if (!pixels) {
            why->why = "out of memory";
            why->kind = FailureKind::OutOfMemory;
            return false;
        }
        for (size_t i = 0; i < halves.size(); ++i) {
            const float rgba[4] = {float(halves[i].r), float(halves[i].g), float(halves[i].b),
                                   float(halves[i].a)};
            std::memcpy(pixels.get() + i * 16, rgba, 16);
        }
        *out = DeepImage{DeepSamples::Float, uint32_t(w), uint32_t(h), true, std::move(pixels)};
        return true;
    } catch (const std::bad_alloc&) {
        why->why = "out of memory";
        why->kind = FailureKind::OutOfMemory;
    } catch (const std::exception& e) {
        why->why = firstLine(e.what());
    } catch (...) {
        why->why = "cannot decode";
    }
    return false;
}

}  // namespace

bool hasExrSignature(const uint8_t* bytes, size_t size) {
    return size >= 4 && bytes[0] == 0x76 && bytes[1] == 0x2F && bytes[2] == 0x31 &&
           bytes[3] == 0x01;
}

bool decodeExrDeep(const uint8_t* bytes, size_t size, DeepImage* deep, std::string* error,
                   FailureKind* kind) {
    *deep = DeepImage{};
    Refusal why;
    if (decodeFloats(bytes, size, deep, &why)) return true;
    DecoderReport("OpenEXR", error, nullptr, kind).refuse(why.why, why.kind);
    return false;
}

std::shared_ptr<Image> decodeExr(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("OpenEXR", error, orientation, kind);
    DeepImage deep;
    Refusal why;
    if (!decodeFloats(bytes, size, &deep, &why)) return report.refuse(why.why, why.kind);
    const size_t stride = Image::paddedBytesPerRow(RawPixelLayout::RGBA8888, deep.width);
    auto rgba = pixelrows::allocate(stride * deep.height);
    if (!rgba) return report.refuse("out of memory", FailureKind::OutOfMemory);
    for (uint32_t y = 0; y < deep.height; ++y) {
        uint8_t* row = rgba.get() + y * stride;
        std::memset(row, 0, stride);
        for (size_t i = 0; i < size_t(deep.width) * 4; ++i) {
            float v = 0;
            std::memcpy(&v, deep.pixels.get() + (size_t(y) * deep.width * 4 + i) * 4, 4);
            row[i] = static_cast<uint8_t>(std::lround((v > 1 ? 1 : v > 0 ? v : 0) * 255));
        }
        // Premultiplied colour stays within its alpha once both are clamped.
        for (size_t x = 0; x < deep.width; ++x)
            for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::min(row[x * 4 + c], row[x * 4 + 3]);
    }
    return Image::adopt(RawPixelLayout::RGBA8888, deep.width, deep.height, std::move(rgba), stride);
}

}  // namespace platform
