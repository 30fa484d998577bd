// The public writing calls: argument checks, and the failure handed back as an error value.
#include "texture2d/TextureWriting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/ReplaceFile.h"
#include "formats/layouts/TextureLayouts.h"
#include "texture2d/write/KtxWriter.h"
#include "texture2d/write/Mipmaps.h"
#include "texture2d/write/PixelPacking.h"

namespace texture2d {
namespace {

// Runs a call's body with an error value of its own, so the body never checks for null, and lets
// nothing be thrown across the library: running out of memory is a failure like any other.
template <typename Body>
auto reporting(Error* out, Body&& body) noexcept -> decltype(body(out)) {
    Error local;
    try {
        auto answer = body(&local);
        if (local && out) *out = std::move(local);
        return answer;
    } catch (...) {
        if (out) {
            out->kind = ErrorKind::OutOfMemory;
            // Assigning a literal to a string may itself need memory: leave the message then.
            try {
                out->message = "out of memory";
            } catch (...) {
            }
        }
    }
    return {};
}

void setError(Error* error, ErrorKind kind, std::string message) {
    error->kind = kind;
    error->message = std::move(message);
}

// Width x height pixels of `bytesEach`, or 0 when there are none or they would not fit in memory.
size_t pixelBytes(uint32_t width, uint32_t height, size_t bytesEach) {
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels == 0 || pixels > std::numeric_limits<size_t>::max() / 8) return 0;
    return size_t(pixels) * bytesEach;
}

}  // namespace

std::vector<uint8_t> ktx1FileBytes(const TextureToWrite& texture, Error* error) {
    return reporting(error, [&](Error* why) {
        auto bytes = platform::ktx1Bytes(texture, why);
        return bytes ? std::move(*bytes) : std::vector<uint8_t>{};
    });
}

std::vector<uint8_t> ktx2FileBytes(const TextureToWrite& texture,
                                   KtxSupercompression supercompression, Error* error) {
    return reporting(error, [&](Error* why) {
        auto bytes =
            platform::ktx2Bytes(texture, supercompression == KtxSupercompression::Zstd, why);
        return bytes ? std::move(*bytes) : std::vector<uint8_t>{};
    });
}

bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, Error* error) {
    return reporting(error, [&](Error* why) {
        std::string reason;
        const bool written = platform::replaceFile(
            path,
            [&](std::FILE* file, std::string* failure) {
                if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
                *failure = std::strerror(errno);
                return false;
            },
            &reason);
        if (!written) setError(why, ErrorKind::Unreadable, reason);
        return written;
    });
}

std::vector<RgbaLevel> makeMipmapChain(RgbaLevel level0, bool srgb, bool premultiplied,
                                       Error* error) {
    return reporting(error, [&](Error* why) {
        const size_t size = pixelBytes(level0.width, level0.height, 4);
        if (size == 0 || level0.rgba.size() != size) {
            setError(why, ErrorKind::InvalidArgument,
                     "level 0 is " + std::to_string(level0.width) + "x" +
                         std::to_string(level0.height) + " with " +
                         std::to_string(level0.rgba.size()) + " bytes, not 4 a pixel");
            return std::vector<RgbaLevel>{};
        }
        return platform::mipChain(std::move(level0), srgb, premultiplied);
    });
}

std::vector<uint8_t> packRgba8(Texture2DPixelFormat layout, const uint8_t* rgba, uint32_t width,
                               uint32_t height, Error* error) {
    return reporting(error, [&](Error* why) {
        const platform::TextureLayoutFacts* facts =
            platform::textureLayoutFacts(static_cast<int32_t>(layout));
        if (!facts || facts->compressed()) {
            setError(why, ErrorKind::InvalidArgument,
                     std::string("cannot pack pixels into ") + (facts ? facts->name : "no layout"));
            return std::vector<uint8_t>{};
        }
        if (!rgba || pixelBytes(width, height, 4) == 0) {
            setError(why, ErrorKind::InvalidArgument, "no pixels to pack");
            return std::vector<uint8_t>{};
        }
        return platform::packPixels(facts->layout, rgba, width, height);
    });
}

}  // namespace texture2d
