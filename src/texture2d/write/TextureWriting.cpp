// The public writing calls: argument checks, and the failure handed back as an error value.
#include "texture2d/TextureWriting.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "Texture2DColour.h"
#include "core/ReplaceFile.h"
#include "formats/layouts/DeepPixels.h"
#include "formats/layouts/TextureLayouts.h"
#include "formats/pictures/ExrWriter.h"
#include "formats/pictures/PngWriter.h"
#include "texture2d/QuietCalls.h"
#include "texture2d/write/BlockEncoders.h"
#include "texture2d/write/KtxWriter.h"
#include "texture2d/write/MipmapFilters.h"
#include "texture2d/write/Mipmaps.h"
#include "texture2d/write/PixelPacking.h"

namespace texture2d {
namespace {

using quiet::reporting;
using quiet::setError;

// Width x height pixels of `bytesEach`, or 0 when there are none or they would not fit in memory.
size_t pixelBytes(uint32_t width, uint32_t height, size_t bytesEach) {
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32.
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels == 0 || pixels > std::numeric_limits<size_t>::max() / 8) return 0;
    return size_t(pixels) * bytesEach;
}

}  // namespace

// Returns an empty vector on failure, with the reason left in `error`. The bytes are moved out of
// the result, so a large file is not copied.
std::vector<uint8_t> ktx1FileBytes(const TextureToWrite& texture, Error* error) {
    return reporting(error, [&](Error* why) {
        auto bytes = platform::ktx1Bytes(texture, why);
        return bytes ? std::move(*bytes) : std::vector<uint8_t>{};
    });
}

// Works as ktx1FileBytes does. The choice of supercompression shrinks to a flag here: Zstd passes
// true and every other value false.
std::vector<uint8_t> ktx2FileBytes(const TextureToWrite& texture,
                                   KtxSupercompression supercompression, Error* error) {
    return reporting(error, [&](Error* why) {
        auto bytes =
            platform::ktx2Bytes(texture, supercompression == KtxSupercompression::Zstd, why);
        return bytes ? std::move(*bytes) : std::vector<uint8_t>{};
    });
}

// Holds the open stream and whether finish() has been called. `finished` only ever goes from false
// to true, which makes a writer good for one file.
struct KtxFileWriter::Impl {
    std::unique_ptr<platform::KtxLevelStream> stream;
    bool finished = false;
};

KtxFileWriter::KtxFileWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because Impl is complete only in this file, and deleting it needs the complete
// type. Destruction does not call finish(), so the caller must do that to complete a file.
KtxFileWriter::~KtxFileWriter() = default;

// Opens the stream first and builds the writer around it only on success, so a writer returned
// from here has a stream for add() and finish() to use. Returns null on failure. The lambda names
// its return type because its two returns, nullptr and a unique_ptr, would not deduce to one.
std::unique_ptr<KtxFileWriter> KtxFileWriter::begin(const std::string& path, Container container,
                                                    Texture2DPixelFormat layout, bool premultiplied,
                                                    KtxSupercompression supercompression,
                                                    Error* error) {
    return reporting(error, [&](Error* why) -> std::unique_ptr<KtxFileWriter> {
        auto stream = platform::KtxLevelStream::open(
            path, container == Container::Ktx2, layout, premultiplied,
            supercompression == KtxSupercompression::Zstd, why);
        if (!stream) return nullptr;
        auto impl = std::make_unique<Impl>();
        impl->stream = std::move(stream);
        return std::unique_ptr<KtxFileWriter>(new KtxFileWriter(std::move(impl)));
    });
}

// Passes the level on to the stream and returns its answer. A failed add does not mark the writer
// finished, so later calls still reach the stream.
bool KtxFileWriter::add(const TextureLevel& level, Error* error) {
    return reporting(error, [&](Error* why) {
        if (impl_->finished) {
            setError(why, ErrorKind::InvalidArgument, "the file is already finished");
            return false;
        }
        return impl_->stream->add(level, why);
    });
}

bool KtxFileWriter::finish(Error* error) {
    return reporting(error, [&](Error* why) {
        if (impl_->finished) {
            setError(why, ErrorKind::InvalidArgument, "the file is already finished");
            return false;
        }
        // Set before the stream is finished, so that a failed finish counts as well: a second call
        // is refused instead of running the stream's ending twice.
        impl_->finished = true;
        return impl_->stream->finish(why);
    });
}

// Hands replaceFile a callback that writes the whole vector in one call. An empty vector succeeds,
// since 0 bytes written equals the 0 asked for. A failure passes through two strings: the callback
// fills `failure`, and what replaceFile leaves in `reason` becomes the error's text.
bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, Error* error) {
    return reporting(error, [&](Error* why) {
        std::string reason;
        const bool written = platform::replaceFile(
            path,
            [&](std::FILE* file, std::string* failure) {
                // A short count is a failure even if some bytes went out. errno is read at once,
                // before another library call can change it.
                if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
                *failure = std::strerror(errno);
                return false;
            },
            &reason);
        if (!written) setError(why, ErrorKind::Unreadable, reason);
        return written;
    });
}

// Shorthand for the overload that takes MipmapOptions; the options not named here keep their
// defaults. That overload checks level 0.
std::vector<RgbaLevel> makeMipmapChain(RgbaLevel level0, bool srgb, bool premultiplied,
                                       Error* error) {
    MipmapOptions options;
    options.srgb = srgb;
    options.premultiplied = premultiplied;
    return makeMipmapChain(std::move(level0), options, error);
}

namespace {

// Why level 0 cannot be filtered, or empty.
std::string badLevel(const RgbaLevel& level) {
    // The test for 0 is needed beside the comparison: a 0x0 level with an empty vector would
    // otherwise match. A 4x4 level must hold exactly 64 bytes; a longer buffer is refused as well.
    const size_t size = pixelBytes(level.width, level.height, 4);
    if (size != 0 && level.rgba.size() == size) return {};
    return "level 0 is " + std::to_string(level.width) + "x" + std::to_string(level.height) +
           " with " + std::to_string(level.rgba.size()) + " bytes, not 4 a pixel";
}

// The same for float pixels.
std::string badLevel(const RgbaFloatLevel& level) {
    // Here the 4 counts floats, not bytes, because it is compared with the vector's element count:
    // a 4x4 level holds 64 floats.
    const size_t size = pixelBytes(level.width, level.height, 4);
    if (size != 0 && level.rgba.size() == size) return {};
    return "level 0 is " + std::to_string(level.width) + "x" + std::to_string(level.height) +
           " with " + std::to_string(level.rgba.size()) + " floats, not 4 a pixel";
}

// Checks the level before the target size, so a malformed level is reported first. An empty Level,
// with no pixels, stands for failure.
template <typename Level>
Level reduced(const Level& level, uint32_t width, uint32_t height, const MipmapOptions& options,
              Error* why) {
    if (const std::string bad = badLevel(level); !bad.empty()) {
        setError(why, ErrorKind::InvalidArgument, bad);
        return Level{};
    }
    // Each side is held to its own limit: 8x8 may become 4x8 or stay 8x8, but 16x4 is refused
    // although it has no more pixels.
    if (width == 0 || height == 0 || width > level.width || height > level.height) {
        setError(why, ErrorKind::InvalidArgument,
                 "cannot reduce " + std::to_string(level.width) + "x" +
                     std::to_string(level.height) + " to " + std::to_string(width) + "x" +
                     std::to_string(height));
        return Level{};
    }
    return platform::filterTo(level, width, height, options);
}

// Takes level 0 by value and moves it into the filter, so a caller that moves its picture in pays
// for no copy here. The check must come before the move, while the pixels are still in place.
template <typename Level>
std::vector<Level> chain(Level level0, const MipmapOptions& options, Error* why) {
    if (const std::string bad = badLevel(level0); !bad.empty()) {
        setError(why, ErrorKind::InvalidArgument, bad);
        return std::vector<Level>{};
    }
    return platform::filteredChain(std::move(level0), options);
}

}  // namespace

// Gives the levels to `each` instead of returning them in a vector. With a bad level 0 it returns
// false and `each` is never called; otherwise the result is whatever eachFilteredLevel returns.
bool forEachMipmapLevel(RgbaLevel level0, const MipmapOptions& options,
                        const std::function<bool(const RgbaLevel&)>& each, Error* error) {
    return reporting(error, [&](Error* why) {
        if (const std::string bad = badLevel(level0); !bad.empty()) {
            setError(why, ErrorKind::InvalidArgument, bad);
            return false;
        }
        return platform::eachFilteredLevel(std::move(level0), options, each);
    });
}

// The float twin of the call above; the overload of badLevel it picks counts floats.
bool forEachMipmapLevel(RgbaFloatLevel level0, const MipmapOptions& options,
                        const std::function<bool(const RgbaFloatLevel&)>& each, Error* error) {
    return reporting(error, [&](Error* why) {
        if (const std::string bad = badLevel(level0); !bad.empty()) {
            setError(why, ErrorKind::InvalidArgument, bad);
            return false;
        }
        return platform::eachFilteredLevel(std::move(level0), options, each);
    });
}

std::vector<RgbaFloatLevel> makeMipmapChain(RgbaFloatLevel level0, const MipmapOptions& options,
                                            Error* error) {
    return reporting(error, [&](Error* why) { return chain(std::move(level0), options, why); });
}

// Reads the level through a reference and leaves it as it was, so the caller can reduce the same
// picture to several sizes.
RgbaFloatLevel reduceRgbaFloat(const RgbaFloatLevel& level, uint32_t width, uint32_t height,
                               const MipmapOptions& options, Error* error) {
    return reporting(error,
                     [&](Error* why) { return reduced(level, width, height, options, why); });
}

// Packs four floats a pixel into one of the deep layouts; any other is refused. Only a pointer
// comes in, so the length cannot be checked: `rgba` must hold width * height * 4 floats.
std::vector<uint8_t> packRgbaFloat(Texture2DPixelFormat layout, const float* rgba, uint32_t width,
                                   uint32_t height, Error* error) {
    return reporting(error, [&](Error* why) {
        const platform::TextureLayoutFacts* facts =
            platform::textureLayoutFacts(static_cast<int32_t>(layout));
        // `facts` is null for a number that names no layout, so it is tested before deep() and
        // again before its name is used.
        if (!facts || !facts->deep()) {
            setError(why, ErrorKind::InvalidArgument,
                     std::string("packRgbaFloat writes the deep layouts, not ") +
                         (facts ? facts->name : "that layout"));
            return std::vector<uint8_t>{};
        }
        if (!rgba || pixelBytes(width, height, 16) == 0) {
            setError(why, ErrorKind::InvalidArgument, "no pixels to pack");
            return std::vector<uint8_t>{};
        }
        std::vector<uint8_t> out(size_t(platform::textureLevelBytes(*facts, width, height)));
        const size_t pixels = size_t(width) * height;
        // The source moves on four floats a pixel and the output bytesPerBlock bytes, a block
        // being one pixel here. At 8 bytes each, pixel 3 is read from float 12 and written at byte
        // 24.
        for (size_t i = 0; i < pixels; ++i)
            platform::writePixel(*facts, rgba + i * 4, out.data() + i * facts->bytesPerBlock);
        return out;
    });
}

// The 8-bit chain, where the overload with the two flags ends up too. On a bad level 0 it returns
// an empty vector, never a partial chain.
std::vector<RgbaLevel> makeMipmapChain(RgbaLevel level0, const MipmapOptions& options,
                                       Error* error) {
    return reporting(error, [&](Error* why) {
        if (const std::string bad = badLevel(level0); !bad.empty()) {
            setError(why, ErrorKind::InvalidArgument, bad);
            return std::vector<RgbaLevel>{};
        }
        return platform::filteredChain(std::move(level0), options);
    });
}

// Makes the same checks, in the same order, as the float version does through reduced(). Equal
// sizes are allowed and still go through the filter.
RgbaLevel reduceRgba8(const RgbaLevel& level, uint32_t width, uint32_t height,
                      const MipmapOptions& options, Error* error) {
    return reporting(error, [&](Error* why) {
        if (const std::string bad = badLevel(level); !bad.empty()) {
            setError(why, ErrorKind::InvalidArgument, bad);
            return RgbaLevel{};
        }
        if (width == 0 || height == 0 || width > level.width || height > level.height) {
            setError(why, ErrorKind::InvalidArgument,
                     "cannot reduce " + std::to_string(level.width) + "x" +
                         std::to_string(level.height) + " to " + std::to_string(width) + "x" +
                         std::to_string(height));
            return RgbaLevel{};
        }
        return platform::filterTo(level, width, height, options);
    });
}

// Takes the layouts that are not compressed; the block layouts belong to encodeBlocks. `rgba` must
// hold width * height * 4 bytes, as only null and an empty size can be caught here.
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

// Dithers for the three 16-bit layouts named below and hands every other layout to packRgba8, so a
// caller can use it without knowing which layouts dither.
std::vector<uint8_t> packRgba8Dithered(Texture2DPixelFormat layout, const uint8_t* rgba,
                                       uint32_t width, uint32_t height, Error* error) {
    const bool reduced = layout == kTexture2DPixelFormat_RGB565 ||
                         layout == kTexture2DPixelFormat_RGBA4444 ||
                         layout == kTexture2DPixelFormat_RGBA5551;
    // Missing pixels take this way too, so that packRgba8 reports them and the ditherer is never
    // called with null or an empty picture.
    if (!reduced || !rgba || pixelBytes(width, height, 4) == 0)
        return packRgba8(layout, rgba, width, height, error);
    return reporting(error, [&](Error* why) {
        const auto words = colour::ditherToWords(
            rgba, width, height, *platform::textureLayoutFacts(layout)->channels, false);
        if (!words) {
            setError(why, ErrorKind::OutOfMemory, "out of memory");
            return std::vector<uint8_t>{};
        }
        // Two bytes a pixel: a 4x4 picture gives 32.
        return std::vector<uint8_t>(words.get(), words.get() + size_t(width) * height * 2);
    });
}

// The order of the tests matters: `facts` may be null for an unknown layout and is used only after
// the first one. encodeBlocks asks this before anything else.
bool canEncodeBlocks(Texture2DPixelFormat layout) {
    const platform::TextureLayoutFacts* facts = platform::textureLayoutFacts(layout);
    return facts && facts->compressed() && platform::canEncode(facts->layout);
}

namespace {

bool encodeOptionsHold(const EncodeOptions& options) {
    // An enum can hold a number outside its named values after a cast, so each accepted quality is
    // compared by name.
    if (options.quality != EncodeQuality::Fast && options.quality != EncodeQuality::Normal &&
        options.quality != EncodeQuality::Best)
        return false;
    float sum = 0;
    for (const float w : options.channelWeights) {
        // NaN has to be caught by isfinite, because NaN < 0 is false. Single zeros are fine:
        // weights 0, 0, 0, 1 pass, while four zeros fail on the sum.
        if (!std::isfinite(w) || w < 0) return false;
        sum += w;
    }
    return sum > 0;
}

}  // namespace

// Checks the layout, then the pixels, then the options, and reports the first that fails: an
// unsupported layout with null pixels is Unsupported, not InvalidArgument. Refusals by the encoder
// itself, such as a size it cannot take, come back through `reason`.
std::vector<uint8_t> encodeBlocks(Texture2DPixelFormat layout, const uint8_t* rgba, uint32_t width,
                                  uint32_t height, const EncodeOptions& options, Error* error) {
    return reporting(error, [&](Error* why) {
        if (!canEncodeBlocks(layout)) {
            const char* name = texture2DPixelFormatName(layout);
            setError(why, ErrorKind::Unsupported,
                     std::string("no encoder writes ") + (name ? name : "that layout"));
            return std::vector<uint8_t>{};
        }
        if (!rgba || pixelBytes(width, height, 4) == 0) {
            setError(why, ErrorKind::InvalidArgument, "no pixels to encode");
            return std::vector<uint8_t>{};
        }
        if (!encodeOptionsHold(options)) {
            setError(why, ErrorKind::InvalidArgument,
                     "encoder options out of range: quality Fast, Normal or Best; weights finite, "
                     "at least 0, not all 0");
            return std::vector<uint8_t>{};
        }
        std::string reason;
        // The cast relies on both enums giving a layout the same number.
        auto blocks = platform::encodeBlocks(static_cast<platform::TextureLayout>(layout), rgba,
                                             width, height, options, &reason);
        if (!blocks) {
            setError(why, ErrorKind::InvalidArgument, reason);
            return std::vector<uint8_t>{};
        }
        // *blocks is not a local variable but the content of one, so without the move the return
        // would copy it.
        return std::move(*blocks);
    });
}

std::vector<uint8_t> encodeBlocks(Texture2DPixelFormat layout, const uint8_t* rgba, uint32_t width,
                                  uint32_t height, Error* error) {
    return encodeBlocks(layout, rgba, width, height, EncodeOptions{}, error);
}

// A null pointer is ignored, whatever the count. The pixels are changed in place.
void premultiplyRgba8(uint8_t* rgba, size_t pixels) {
    if (rgba) platform::premultiply(rgba, pixels);
}

void unpremultiplyRgba8(uint8_t* rgba, size_t pixels) {
    if (rgba) platform::unpremultiply(rgba, pixels);
}

bool writePngFile(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height,
                  Error* error) {
    return reporting(error, [&](Error* why) {
        // The sides need a test of their own: a picture one pixel high and very wide has few
        // enough pixels for pixelBytes but may still pass the limit.
        if (!rgba || pixelBytes(width, height, 4) == 0 || width > kTexture2DMaxSide ||
            height > kTexture2DMaxSide) {
            setError(why, ErrorKind::InvalidArgument,
                     "a PNG takes 1 to " + std::to_string(kTexture2DMaxSide) +
                         " pixels a side, not " + std::to_string(width) + "x" +
                         std::to_string(height));
            return false;
        }
        std::string reason;
        // The rows are taken as tightly packed, width * 4 bytes from one to the next.
        if (platform::writePng(path, rgba, width, height, size_t(width) * 4, &reason)) return true;
        setError(why, ErrorKind::Unreadable, reason);
        return false;
    });
}

namespace {

// Why a picture of width x height cannot be written, or empty.
std::string badPicture(const char* kind, const void* pixels, uint32_t width, uint32_t height) {
    // The pointer is only compared with null, never read, so 16-bit and float pixels share this
    // check. The 4 is not their true size; what counts is whether the result is 0.
    if (pixels && pixelBytes(width, height, 4) != 0 && width <= kTexture2DMaxSide &&
        height <= kTexture2DMaxSide)
        return {};
    return std::string(kind) + " takes 1 to " + std::to_string(kTexture2DMaxSide) +
           " pixels a side, not " + std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Refuses a bad picture before writePng16 sees the path, so such a call leaves the file alone.
bool writePng16File(const std::string& path, const uint16_t* rgba, uint32_t width, uint32_t height,
                    Error* error) {
    return reporting(error, [&](Error* why) {
        if (const std::string bad = badPicture("a PNG", rgba, width, height); !bad.empty()) {
            setError(why, ErrorKind::InvalidArgument, bad);
            return false;
        }
        std::string reason;
        if (platform::writePng16(path, rgba, width, height, &reason)) return true;
        setError(why, ErrorKind::Unreadable, reason);
        return false;
    });
}

// Encodes the whole file in memory first and only then writes it, so a failed encoding never
// touches `path`. The two failures differ in kind: Unsupported from the encoder, Unreadable from
// the write.
bool writeExrFile(const std::string& path, const float* rgba, uint32_t width, uint32_t height,
                  ExrSamples samples, Error* error) {
    return reporting(error, [&](Error* why) {
        if (const std::string bad = badPicture("an OpenEXR file", rgba, width, height);
            !bad.empty()) {
            setError(why, ErrorKind::InvalidArgument, bad);
            return false;
        }
        std::vector<uint8_t> bytes;
        std::string reason;
        // The public sample type is translated to the platform's own: Half stays Half and any
        // other value becomes Float.
        if (!platform::encodeExr(rgba, width, height,
                                 samples == ExrSamples::Half ? platform::ExrSamples::Half
                                                             : platform::ExrSamples::Float,
                                 &bytes, &reason)) {
            setError(why, ErrorKind::Unsupported, reason);
            return false;
        }
        // Passes `why` on, so the inner call fills in the same error the caller sees.
        return writeFileWhole(path, bytes, why);
    });
}

// None of the writing calls above runs this; a program that wants these three protections has to
// call it, and before its first write if that write is to be covered.
void protectFileWrites() {
    platform::holdClosedStandardStreams();
    platform::failWritesPastTheFileSizeLimit();
    platform::removeTemporaryFilesOnSignals();
}

}  // namespace texture2d
