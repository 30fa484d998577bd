#include "texture2d/Texture2D.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "Texture2DColour.h"
#include "Texture2DSupport.h"
#include "Texture2DUpload.h"
#include "core/Log.h"
#include "core/PowerOfTwo.h"
#include "formats/pictures/DeepPictures.h"
#include "formats/pictures/ImageFile.h"
#include "formats/pictures/SvgDecoder.h"
#include "gl/ContextKind.h"
#include "gl/QuadProgram.h"
#include "gl/TextureRelease.h"
#include "raster/AffineTransform.h"
#include "raster/BitmapContext.h"
#include "raster/ColorSpace.h"
#include "raster/DeepImage.h"
#include "raster/PixelRows.h"
#include "text/Font.h"
#include "text/StringDrawing.h"
#include "texture2d/picture/ImageSizing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace texture2d {
namespace {

const char* const kDataMethod =
    "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]";

// The GL error line the upload has always printed, and its words for the error value.
void failGL(Error* error, GLenum code, const char* method) {
    const std::string line = platform::format("OpenGL error 0x%04X in %s\n", code, method);
    const ErrorKind kind = code == GL_OUT_OF_MEMORY ? ErrorKind::OutOfMemory : ErrorKind::GLError;
    detail::failWithLine(
        error, kind, line,
        platform::format("OpenGL error 0x%04X: the driver refused the upload", code));
}

// Options that cannot make a complete texture are refused before anything is made.
const char* invalidOptions(const TextureOptions& o, Texture2DPixelFormat pixelFormat) {
    const auto wrapOk = [](Wrap w) { return w == Wrap::Repeat || w == Wrap::ClampToEdge; };
    if (!wrapOk(o.wrapS) || !wrapOk(o.wrapT)) return "no such wrap mode";
    if (o.magFilter != Filter::Nearest && o.magFilter != Filter::Linear)
        return "the magnification filter is Nearest or Linear";
    if (o.minFilter < Filter::Nearest || o.minFilter > Filter::LinearMipmapLinear)
        return "no such minification filter";
    if (o.minFilter > Filter::Linear && !o.mipmaps)
        return "a mipmap minification filter needs mipmaps";
    if (o.mipmaps && upload::isCompressed(pixelFormat))
        return "compressed pixels cannot be given generated mipmaps";
    return upload::srgbRefusal(o, pixelFormat);
}

}  // namespace

const char* texture2DPixelFormatName(Texture2DPixelFormat format) {
    if (format == kTexture2DPixelFormat_Automatic) return "Automatic";
    const auto* facts = upload::layoutFacts(format);
    return facts ? facts->name : nullptr;
}

std::shared_ptr<Texture2D> Texture2D::initWithData(const void* data,
                                                   Texture2DPixelFormat pixelFormat, UInteger width,
                                                   UInteger height, Size size) {
    return initWithData(data, pixelFormat, width, height, size, TextureOptions{});
}

std::shared_ptr<Texture2D> Texture2D::initWithData(const void* data,
                                                   Texture2DPixelFormat pixelFormat, UInteger width,
                                                   UInteger height, Size size,
                                                   const TextureOptions& options, Error* error) {
    return detail::guarded(kDataMethod, error, [&]() -> std::shared_ptr<Texture2D> {
        const platform::TextureLayoutFacts* layout = upload::layoutFacts(pixelFormat);
        if (!layout) {
            detail::fail(
                error, ErrorKind::InvalidArgument, kDataMethod,
                platform::format("no such pixel format (%d)", static_cast<int>(pixelFormat)));
            return nullptr;
        }
        if (const char* why = invalidOptions(options, pixelFormat)) {
            detail::fail(error, ErrorKind::InvalidArgument, kDataMethod, why);
            return nullptr;
        }
        const auto call = detail::beginGLCall(kDataMethod, error);
        if (!call) return nullptr;
        pixelFormat = upload::srgbForm(options, pixelFormat);
        layout = upload::layoutFacts(pixelFormat);
        if (layout->srgb && !layout->compressed() && !upload::contextTakesSrgbPixels(call->kind)) {
            detail::fail(error, ErrorKind::Unsupported, kDataMethod,
                         platform::format("%s: this context has no sRGB textures (%s without "
                                          "GL_EXT_sRGB)",
                                          layout->name, platform::contextKindName(call->kind)));
            return nullptr;
        }

        std::shared_ptr<Texture2D> self(new (std::nothrow) Texture2D());
        if (!self) {
            detail::fail(error, ErrorKind::OutOfMemory, kDataMethod, "out of memory");
            return nullptr;
        }
        self->context_ = call->context;
        self->kind_ = static_cast<int32_t>(call->kind);

        const platform::TextureLayoutFacts& taken =
            upload::layoutTaken(*layout, call->kind, options);
        glGenTextures(1, &self->name_);
        GLint saveName = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &saveName);
        glBindTexture(GL_TEXTURE_2D, self->name_);
        upload::applyOptions(options, call->kind);
        const bool uploaded =
            upload::uploadLevelAs(0, data, *layout, taken, width, height, call->kind, call->limits);
        if (uploaded && options.mipmaps) upload::generateMipmaps(call->kind);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saveName));
        if (!uploaded) {
            detail::fail(
                error, ErrorKind::OutOfMemory, kDataMethod,
                platform::format("out of memory converting %s to %s", layout->name, taken.name));
            return nullptr;
        }
        if (&taken != layout)
            detail::note(
                kDataMethod,
                platform::format("this %s context does not take %s: uploaded as %s",
                                 platform::contextKindName(call->kind), layout->name, taken.name));

        const GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            failGL(error, err, kDataMethod);
            return nullptr;  // releasing the object deletes its name
        }

        self->size_ = size;
        self->width_ = width;
        self->height_ = height;
        self->format_ = static_cast<Texture2DPixelFormat>(taken.layout);
        self->maxS_ = size.width / static_cast<float>(width);
        self->maxT_ = size.height / static_cast<float>(height);
        self->premultiplied_ = options.premultipliedAlpha;
        self->levels_ = options.mipmaps ? platform::textureChainLevels(width, height) : 1;
        return self;
    });
}

Texture2D::~Texture2D() {
    platform::releaseTextureName(name_, context_);
}

std::string Texture2D::description() const {
    return platform::format(
        "<%s = %08llX | Name = %i | Dimensions = %ix%i | Coordinates = (%.2f, %.2f)>", "Texture2D",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), name_, width_, height_,
        static_cast<double>(maxS_), static_cast<double>(maxT_));
}

// ---------------------------------------------------------------------------------------------
// Image

namespace {

using platform::AffineTransform;
using Orientation = platform::ImageOrientation;

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalvesPi = 4.712389f;

// The transform that turns an image of W x H upright, in the drawing space (y up). Each call puts
// its operation in front of the transform so far. The quarter turns Left and Right turn the way
// their names say (Left: the stored picture is turned a quarter counter-clockwise from upright).
AffineTransform orientationTransform(Orientation orientation, float W, float H) {
    switch (orientation) {
        case Orientation::Up:
            return AffineTransform::identity();
        case Orientation::Down:
            return AffineTransform::rotate(AffineTransform::makeTranslation(W, H), kPi);
        case Orientation::Left:
            return AffineTransform::rotate(AffineTransform::makeTranslation(H, 0), kHalfPi);
        case Orientation::Right:
            return AffineTransform::rotate(AffineTransform::makeTranslation(0, W), kThreeHalvesPi);
        case Orientation::UpMirrored:
            return AffineTransform::scale(AffineTransform::makeTranslation(W, 0), -1, 1);
        case Orientation::DownMirrored:
            return AffineTransform::scale(AffineTransform::makeTranslation(0, H), 1, -1);
        case Orientation::LeftMirrored:
            return AffineTransform::rotate(
                AffineTransform::scale(AffineTransform::makeTranslation(H, W), -1, 1),
                kThreeHalvesPi);
        case Orientation::RightMirrored:
            return AffineTransform::rotate(AffineTransform::makeScale(-1, 1), kHalfPi);
    }
    return AffineTransform::identity();  // callers check the orientation first
}

bool swapsSides(Orientation o) {
    return o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
           o == Orientation::RightMirrored;
}

Texture2DPixelFormat chooseLayout(const platform::Image& image) {
    const platform::ColorSpace* space = image.colorSpace();
    if (!space) return kTexture2DPixelFormat_A8;  // alpha only
    const bool alpha = image.hasAlpha();
    if (space->model() == platform::ColorSpaceModel::Monochrome)
        return alpha ? kTexture2DPixelFormat_LA88 : kTexture2DPixelFormat_L8;
    if (image.bitsPerPixel() == 16 && !alpha) return kTexture2DPixelFormat_RGBA5551;
    return alpha ? kTexture2DPixelFormat_RGBA8888 : kTexture2DPixelFormat_RGB565;
}

// The bitmap that each pixel format is drawn into before repacking.
struct DrawingFormat {
    size_t bytesPerPixel;
    size_t bitsPerComponent;
    std::shared_ptr<platform::ColorSpace> space;
    uint32_t bitmapInfo;
};

DrawingFormat drawingFormat(Texture2DPixelFormat pixelFormat) {
    using platform::ImageAlphaInfo;
    const auto info = [](ImageAlphaInfo a) { return static_cast<uint32_t>(a); };
    switch (pixelFormat) {
        case kTexture2DPixelFormat_RGBA8888:
        case kTexture2DPixelFormat_RGBA4444:
        case kTexture2DPixelFormat_LA88:
            return {4, 8, platform::ColorSpace::createDeviceRGB(),
                    info(ImageAlphaInfo::PremultipliedLast) | platform::kBitmapByteOrder32Big};
        case kTexture2DPixelFormat_RGBA5551:
            return {2, 5, platform::ColorSpace::createDeviceRGB(),
                    info(ImageAlphaInfo::NoneSkipFirst) | platform::kBitmapByteOrder16Little};
        case kTexture2DPixelFormat_RGB565:
        case kTexture2DPixelFormat_RGB888:
            return {4, 8, platform::ColorSpace::createDeviceRGB(),
                    info(ImageAlphaInfo::NoneSkipLast) | platform::kBitmapByteOrder32Big};
        case kTexture2DPixelFormat_L8:
            return {1, 8, platform::ColorSpace::createDeviceGray(), info(ImageAlphaInfo::None)};
        case kTexture2DPixelFormat_A8:
            return {1, 8, nullptr, info(ImageAlphaInfo::Only)};
        default:  // the compressed layouts: callers refuse them first
            return {4, 8, platform::ColorSpace::createDeviceRGB(),
                    info(ImageAlphaInfo::PremultipliedLast) | platform::kBitmapByteOrder32Big};
    }
}

// Drawn pixels are read as little-endian words R | G << 8 | B << 16 | A << 24 by the SSE2 runs
// below; the plain per-pixel code does the pixels left over and answers the same bytes.
static_assert(std::endian::native == std::endian::little);

#if defined(__SSE2__)
inline __m128i loadPixels(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void storeBytes(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Eight 32-bit lanes holding 16-bit values to eight 16-bit words: packs saturates signed, so the
// values are sign-extended first and come back unchanged.
inline __m128i narrowWords(__m128i lo, __m128i hi) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}

inline __m128i bits(__m128i v, uint32_t mask) {
    return _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(mask)));
}

// Four pixels to four RGB565 words, one in each 32-bit lane. Lambdas, so that each layout's
// packWords is its own and inlines its runs.
constexpr auto rgb565x4 = [](__m128i v) {
    return _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(bits(v, 0xF8u), 8), _mm_srli_epi32(bits(v, 0xFC00u), 5)),
        _mm_srli_epi32(bits(v, 0xF80000u), 19));
};

// Four pixels to four RGBA4444 words, one in each 32-bit lane.
constexpr auto rgba4444x4 = [](__m128i v) {
    return _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(bits(v, 0xF0u), 8), _mm_srli_epi32(bits(v, 0xF000u), 4)),
        _mm_or_si128(_mm_srli_epi32(bits(v, 0xF00000u), 16), _mm_srli_epi32(v, 28)));
};

// Four pixels to four LA88 pairs (red, alpha), one in each 32-bit lane.
inline __m128i la88x4(__m128i v) {
    return _mm_or_si128(bits(v, 0xFFu), bits(_mm_srli_epi32(v, 16), 0xFF00u));
}

// Four pixels' red, green and blue bytes, twelve in a row at the bottom of the register: each
// 64-bit half first joins its two pixels into six bytes, then the upper half moves down by two.
inline __m128i rgb888x4(__m128i v) {
    const __m128i lowPixel = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    const __m128i highPixel =
        _mm_set_epi32(0xFFFF, static_cast<int>(0xFF000000u), 0xFFFF, static_cast<int>(0xFF000000u));
    const __m128i pairs =
        _mm_or_si128(_mm_and_si128(v, lowPixel), _mm_and_si128(_mm_srli_epi64(v, 8), highPixel));
    const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
    return _mm_or_si128(_mm_and_si128(pairs, lowHalf),
                        _mm_srli_si128(_mm_andnot_si128(lowHalf, pairs), 2));
}
#else
// Without SSE2 every pixel goes through the per-pixel cut.
constexpr std::nullptr_t rgb565x4 = nullptr, rgba4444x4 = nullptr;
#endif

// How one channel of a drawn pixel goes into a 16-bit word, as the layout table places it: the
// top `bits` of its byte, cut by shifting, never rounded.
struct ChannelCut {
    uint32_t byte;  // 0 to 3: red, green, blue, alpha
    uint32_t bits;
    uint32_t to;  // the field's lowest bit in the word
};
struct WordCuts {
    ChannelCut cuts[4];
    size_t count;
};

WordCuts wordCuts(const platform::PixelChannels& channels) {
    WordCuts w{};
    for (const platform::ChannelBits& f : channels.all())
        w.cuts[w.count++] = {static_cast<uint32_t>(f.channel), f.bits, f.shift};
    return w;
}

uint16_t cutWord(const WordCuts& w, const uint8_t* p) {
    uint32_t word = 0;
    for (size_t k = 0; k < w.count; ++k) {
        const ChannelCut& c = w.cuts[k];
        word |= uint32_t(p[c.byte] >> (8 - c.bits)) << c.to;
    }
    return static_cast<uint16_t>(word);
}

// A new buffer of native 16-bit words, one a pixel, each cut from the pixel's four drawn bytes,
// eight at a time by `packFour` (four pixels to four words in 32-bit lanes) where SSE2 is there.
// The runs spell their masks and shifts as immediates: a loop over the table's fields ran them at
// two thirds the speed. The tests pin both to the same words.
template <typename PackFour>
std::unique_ptr<uint8_t[]> packWords(const uint8_t* in, size_t pixels,
                                     const platform::PixelChannels& channels,
                                     [[maybe_unused]] PackFour packFour) {
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[pixels * 2]);
    if (!out) return nullptr;
    const WordCuts w = wordCuts(channels);
    auto* words = reinterpret_cast<uint16_t*>(out.get());
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= pixels; i += 8, in += 32)
        storeBytes(out.get() + 2 * i,
                   narrowWords(packFour(loadPixels(in)), packFour(loadPixels(in + 16))));
#endif
    for (; i < pixels; ++i, in += 4) words[i] = cutWord(w, in);
    return out;
}

// A new buffer of the chosen bytes of each pixel's four drawn bytes, in the order given: the plain
// per-pixel copy, for whatever the runs leave.
template <size_t N>
void keepBytes(const uint8_t* in, uint8_t* o, size_t pixels, const int (&chosen)[N]) {
    for (size_t i = 0; i < pixels; ++i, in += 4)
        for (size_t k = 0; k < N; ++k) *o++ = in[chosen[k]];
}

// Red, green and blue of each pixel, three bytes a pixel.
std::unique_ptr<uint8_t[]> keepRgb(const uint8_t* in, size_t pixels) {
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[pixels * 3]);
    if (!out) return nullptr;
    uint8_t* o = out.get();
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen pixels fill exactly three registers, so no store reaches past the buffer.
    for (; i + 16 <= pixels; i += 16, in += 64, o += 48) {
        const __m128i a = rgb888x4(loadPixels(in)), b = rgb888x4(loadPixels(in + 16)),
                      c = rgb888x4(loadPixels(in + 32)), d = rgb888x4(loadPixels(in + 48));
        storeBytes(o, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        storeBytes(o + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        storeBytes(o + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
#endif
    keepBytes(in, o, pixels - i, {0, 1, 2});
    return out;
}

// Luminance and alpha of each pixel, two bytes a pixel. Luminance is the red byte, not a weighted
// sum: what a gray image drawn in RGB gives.
std::unique_ptr<uint8_t[]> keepLuminanceAlpha(const uint8_t* in, size_t pixels) {
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[pixels * 2]);
    if (!out) return nullptr;
    uint8_t* o = out.get();
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= pixels; i += 8, in += 32, o += 16)
        storeBytes(o, narrowWords(la88x4(loadPixels(in)), la88x4(loadPixels(in + 16))));
#endif
    keepBytes(in, o, pixels - i, {0, 3});
    return out;
}

// RGBA5551 in place: the drawn RGB555 words move up a bit and take an opaque alpha bit.
void setAlphaBit(uint16_t* words, size_t pixels) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi16(1);
    for (; i + 8 <= pixels; i += 8) {
        auto* p = reinterpret_cast<uint8_t*>(words + i);
        storeBytes(p, _mm_or_si128(_mm_slli_epi16(loadPixels(p), 1), opaque));
    }
#endif
    for (; i < pixels; ++i) words[i] = static_cast<uint16_t>((words[i] << 1) | 1);
}

// Repacks the drawn bitmap into the texture's layout; answers the buffer to upload (the drawn one
// itself where no repacking is needed), null when memory is short.
std::unique_ptr<uint8_t[]> repack(Texture2DPixelFormat pixelFormat, std::unique_ptr<uint8_t[]> data,
                                  size_t pixels) {
    const uint8_t* in = data.get();
    switch (pixelFormat) {
        case kTexture2DPixelFormat_RGBA5551:
            // In place; the drawn words have no alpha, so every texel comes out opaque.
            setAlphaBit(reinterpret_cast<uint16_t*>(data.get()), pixels);
            return data;
        case kTexture2DPixelFormat_RGB565:
            return packWords(in, pixels, *upload::layoutFacts(pixelFormat)->channels, rgb565x4);
        case kTexture2DPixelFormat_RGBA4444:
            return packWords(in, pixels, *upload::layoutFacts(pixelFormat)->channels, rgba4444x4);
        case kTexture2DPixelFormat_RGB888:
            return keepRgb(in, pixels);
        case kTexture2DPixelFormat_LA88:
            return keepLuminanceAlpha(in, pixels);
        default:
            return data;
    }
}

const char* const kImagePathMethod = "-[Texture2D(Image) initWithImagePath:sizeToFit:pixelFormat:]";
const char* const kImageMethod =
    "-[Texture2D(Image) initWithImageRef:orientation:sizeToFit:pixelFormat:]";

}  // namespace

std::shared_ptr<Texture2D> Texture2D::initWithImagePath(const std::string& path) {
    return initWithImagePath(path, false);
}

std::shared_ptr<Texture2D> Texture2D::initWithImagePath(const std::string& path, bool sizeToFit) {
    return initWithImagePath(path, sizeToFit, kTexture2DPixelFormat_Automatic);
}

std::shared_ptr<Texture2D> Texture2D::initWithImagePath(const std::string& path, bool sizeToFit,
                                                        Texture2DPixelFormat pixelFormat) {
    return initWithImagePath(path, sizeToFit, pixelFormat, TextureOptions{});
}

std::shared_ptr<Texture2D> Texture2D::initWithImagePath(const std::string& path, bool sizeToFit,
                                                        Texture2DPixelFormat pixelFormat,
                                                        const TextureOptions& options,
                                                        Error* error) {
    return detail::guarded(kImagePathMethod, error, [&]() -> std::shared_ptr<Texture2D> {
        if (const char* refusal = options.keepDeepColour
                                      ? detail::deepColourRefusal(sizeToFit, pixelFormat)
                                      : nullptr) {
            detail::fail(error, ErrorKind::InvalidArgument, kImagePathMethod, refusal);
            return nullptr;
        }
        // Nothing is decoded without a context to upload to.
        const auto call = detail::beginGLCall(kImagePathMethod, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        const std::string resolved = detail::resolvePath(path);
        std::string reason = "the path holds a NUL byte";
        platform::FailureKind kind = platform::FailureKind::Corrupt;
        float scale = 1.0f, decodedScale = 1.0f;
        Error inner;
        std::shared_ptr<Texture2D> self;
        if (options.keepDeepColour) {
            self = detail::initWithImagePathKeepingDepth(resolved, pixelFormat, options, &inner,
                                                         &reason, &kind);
        } else {
            auto file = resolved.empty() ? nullptr
                                         : detail::openImageFile(resolved, options, &reason, &kind,
                                                                 &decodedScale);
            auto converted =
                file ? detail::convertDecodedImage(*file->image(), file->imageOrientation(),
                                                   sizeToFit, pixelFormat, options, &inner)
                     : std::nullopt;
            // The decoded picture goes before the upload: the driver's copy is the only other one.
            file.reset();
            self = converted ? detail::uploadConvertedImage(*converted, options, &inner) : nullptr;
            if (converted) scale = converted->imageScale;
        }
        if (self) self->imageScale_ = scale * decodedScale;
        if (!self) {
            // The line names the path as the caller gave it; the error value says why as well.
            const std::string message =
                platform::format("Failed loading image at path \"%s\"", path.c_str());
            detail::fail(nullptr, ErrorKind::None, kImagePathMethod, message);
            if (inner)
                detail::setError(error, inner.kind, inner.message);
            else
                detail::setError(
                    error,
                    resolved.empty() ? ErrorKind::InvalidArgument : detail::errorKindOf(kind),
                    path + ": " + reason);
        }
        return self;
    });
}

std::shared_ptr<Texture2D> Texture2D::initWithImageRef(const Image* image,
                                                       ImageOrientation orientation, bool sizeToFit,
                                                       Texture2DPixelFormat pixelFormat) {
    return initWithImageRef(image, orientation, sizeToFit, pixelFormat, TextureOptions{});
}

std::shared_ptr<Texture2D> Texture2D::initWithImageRef(const Image* image,
                                                       ImageOrientation orientation, bool sizeToFit,
                                                       Texture2DPixelFormat pixelFormat,
                                                       const TextureOptions& options,
                                                       Error* error) {
    return detail::guarded(kImageMethod, error, [&]() -> std::shared_ptr<Texture2D> {
        if (!image) {
            detail::setError(error, ErrorKind::InvalidArgument, "no image");
            return nullptr;
        }
        if (const char* refusal = options.keepDeepColour
                                      ? detail::deepColourRefusal(sizeToFit, pixelFormat)
                                      : nullptr) {
            detail::fail(error, ErrorKind::InvalidArgument, kImageMethod, refusal);
            return nullptr;
        }
        const auto call = detail::beginGLCall(kImageMethod, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        float scale = 1.0f;
        auto self =
            options.keepDeepColour && image->impl().deep
                ? detail::initWithDeepImage(*image->impl().deep, detail::toPlatform(orientation),
                                            options, kImageMethod, error, &scale)
                : detail::initWithDecodedImage(*image->impl().image,
                                               detail::toPlatform(orientation), sizeToFit,
                                               pixelFormat, options, error, &scale);
        if (self) self->imageScale_ = scale;
        return self;
    });
}

std::shared_ptr<Texture2D> detail::initWithDecodedImage(const platform::Image& image,
                                                        platform::ImageOrientation orientation,
                                                        bool sizeToFit,
                                                        Texture2DPixelFormat pixelFormat,
                                                        const TextureOptions& options, Error* error,
                                                        float* imageScale) {
    auto converted =
        convertDecodedImage(image, orientation, sizeToFit, pixelFormat, options, error);
    if (!converted) return nullptr;
    if (imageScale) *imageScale = converted->imageScale;
    return uploadConvertedImage(*converted, options, error);
}

std::optional<Texture2D::ConvertedImage> detail::convertDecodedImage(
    const platform::Image& image, platform::ImageOrientation orientation, bool sizeToFit,
    Texture2DPixelFormat pixelFormat, const TextureOptions& options, Error* error) {
    return asksForPictureSizing(options)
               ? convertSizedImage(image, orientation, sizeToFit, pixelFormat, options,
                                   currentPictureSizing(), error)
               : convertImage(image, orientation, sizeToFit, pixelFormat, options, error);
}

std::shared_ptr<Texture2D> detail::uploadConvertedImage(const Texture2D::ConvertedImage& converted,
                                                        const TextureOptions& options,
                                                        Error* error) {
    TextureOptions imageOptions = options;
    // Images hold premultiplied colour, unless the options ask for straight.
    imageOptions.premultipliedAlpha = !options.straightAlpha;
    return Texture2D::initWithData(converted.pixels.get(), converted.pixelFormat,
                                   converted.pixelsWide, converted.pixelsHigh,
                                   converted.contentSize, imageOptions, error);
}

namespace {

// Where the picture lands: the texture's sides, the upright picture's size in texture pixels, and
// the transform that turns it upright (and halves it under the cap).
struct Placement {
    AffineTransform transform;
    platform::Size imageSize;
    uint32_t width;
    uint32_t height;

    platform::Size textureSize() const {
        return {static_cast<float>(width), static_cast<float>(height)};
    }
    // The factor of the stronger reduction from the upright image: 1 when it kept its size.
    float scale(const platform::Image& image, Orientation orientation) const {
        const bool swapped = swapsSides(orientation);
        const auto w = static_cast<float>(swapped ? image.height() : image.width());
        const auto h = static_cast<float>(swapped ? image.width() : image.height());
        return std::min(imageSize.width / w, imageSize.height / h);
    }
};

Placement placeImage(const platform::Image& image, Orientation orientation, bool sizeToFit) {
    platform::Size imageSize{static_cast<float>(image.width()), static_cast<float>(image.height())};
    AffineTransform transform =
        orientationTransform(orientation, imageSize.width, imageSize.height);
    if (swapsSides(orientation)) std::swap(imageSize.width, imageSize.height);

    uint32_t width = platform::powerOfTwoSide(static_cast<uint32_t>(imageSize.width), sizeToFit);
    uint32_t height = platform::powerOfTwoSide(static_cast<uint32_t>(imageSize.height), sizeToFit);
    while (width > Texture2D::kMaxTextureSize || height > Texture2D::kMaxTextureSize) {
        // A side down to one pixel stays one pixel: a long, thin picture is squeezed along its
        // length only, where halving both sides would leave no bitmap to draw into.
        const float scaleX = width > 1 ? 0.5f : 1.0f;
        const float scaleY = height > 1 ? 0.5f : 1.0f;
        if (width > 1) width >>= 1;
        if (height > 1) height >>= 1;
        imageSize.width *= scaleX;
        imageSize.height *= scaleY;
        // The halving acts after the orientation, on its result.
        transform = AffineTransform::concat(transform, AffineTransform::makeScale(scaleX, scaleY));
    }
    return {transform, imageSize, width, height};
}

// Draws the image upright into the context's buffer: stretched over all of it with sizeToFit,
// otherwise at its own size in the top-left corner.
void drawPlaced(platform::BitmapContext& context, const platform::Image& image,
                const Placement& placed, bool sizeToFit) {
    const float width = static_cast<float>(placed.width);
    const float height = static_cast<float>(placed.height);
    if (sizeToFit) {
        context.scaleCTM(width / placed.imageSize.width, height / placed.imageSize.height);
    } else {
        // A no-op on the zeroed buffer; it keeps the uncovered area clear whatever it held.
        context.clearRect(platform::makeRect(0, 0, width, height));
        context.translateCTM(0, height - placed.imageSize.height);
    }
    if (!placed.transform.isIdentity()) context.concatCTM(placed.transform);
    // The image's own size: the orientation and the halving are in the transform.
    context.drawImage(platform::makeRect(0, 0, static_cast<float>(image.width()),
                                         static_cast<float>(image.height())),
                      image);
}

// Whether drawing the image would copy its pixels as they are: upright, at its own size, 8-bit
// RGBA onto 8-bit premultiplied RGBA (drawn over the cleared buffer, a pixel is itself). Stretched
// to fit, a texture is never larger than the picture, so at its own size it fills it exactly.
bool drawsAsItIs(const platform::Image& image, const Placement& placed,
                 const DrawingFormat& format) {
    using platform::RawPixelLayout;
    const uint32_t rgba = static_cast<uint32_t>(platform::ImageAlphaInfo::PremultipliedLast) |
                          platform::kBitmapByteOrder32Big;
    return placed.transform.isIdentity() &&
           placed.imageSize.width == static_cast<float>(image.width()) &&
           placed.imageSize.height == static_cast<float>(image.height()) &&
           image.width() <= placed.width && image.height() <= placed.height &&
           format.bytesPerPixel == 4 && format.bitsPerComponent == 8 && format.bitmapInfo == rgba &&
           (image.pixelLayout() == RawPixelLayout::RGBA8888 ||
            image.pixelLayout() == RawPixelLayout::RGBX8888);
}

// The image's rows in the top-left corner of the texture's pixels, the rest transparent black;
// opaque where the image has no alpha.
std::unique_ptr<uint8_t[]> copiedPixels(const platform::Image& image, const Placement& placed) {
    const size_t row = static_cast<size_t>(placed.width) * 4;
    const size_t used = static_cast<size_t>(image.width()) * 4;
    const bool padded = image.width() != placed.width || image.height() != placed.height;
    std::unique_ptr<uint8_t[]> data(padded ? new (std::nothrow) uint8_t[row * placed.height]()
                                           : new (std::nothrow) uint8_t[row * placed.height]);
    if (!data) return nullptr;
    const bool opaque = image.pixelLayout() == platform::RawPixelLayout::RGBX8888;
    // The alpha byte of a pixel read as one word in the machine's order.
    constexpr uint32_t kAlpha = std::endian::native == std::endian::little ? 0xFF000000u : 0xFFu;
    for (size_t y = 0; y < image.height(); ++y) {
        uint8_t* out = data.get() + y * row;
        const uint8_t* in = image.pixels() + y * image.bytesPerRow();
        if (!opaque) {
            std::memcpy(out, in, used);
            continue;
        }
        for (size_t i = 0; i < used; i += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, in + i, 4);
            pixel |= kAlpha;
            std::memcpy(out + i, &pixel, 4);
        }
    }
    return data;
}

// The zeroed pixels of the texture with the image drawn in, before repacking; null when no
// bitmap can be made. Zeroed: whatever the picture leaves uncovered is transparent black.
std::unique_ptr<uint8_t[]> drawnPixels(const platform::Image& image, const Placement& placed,
                                       bool sizeToFit, const DrawingFormat& format) {
    if (drawsAsItIs(image, placed, format)) return copiedPixels(image, placed);
    const size_t bytes = static_cast<size_t>(placed.width) * placed.height * format.bytesPerPixel;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[bytes]());
    if (!data) return nullptr;
    auto context = platform::BitmapContext::create(
        data.get(), placed.width, placed.height, format.bitsPerComponent,
        placed.width * format.bytesPerPixel, format.space.get(), format.bitmapInfo);
    if (!context) return nullptr;
    drawPlaced(*context, image, placed, sizeToFit);
    return data;
}

}  // namespace

namespace {

// The options' colour choices for an image's layout: the sRGB form of the chosen layout (images
// with alpha SRGB8_ALPHA8, those without SRGB8), or why there is none; null when it will do.
const char* srgbImageLayout(const platform::Image& image, Texture2DPixelFormat* pixelFormat) {
    const auto* facts = upload::layoutFacts(*pixelFormat);
    if (*pixelFormat == kTexture2DPixelFormat_Automatic)
        *pixelFormat = image.hasAlpha() || !image.colorSpace() ? kTexture2DPixelFormat_SRGB8_ALPHA8
                                                               : kTexture2DPixelFormat_SRGB8;
    else if (facts && platform::srgbTwin(*facts))
        *pixelFormat = static_cast<Texture2DPixelFormat>(platform::srgbTwin(*facts)->layout);
    else if (!facts || !facts->srgb || facts->compressed())
        return "sRGB images are uploaded as RGBA8888 or RGB888 (SRGB8_ALPHA8, SRGB8) or Automatic";
    return nullptr;
}

// After drawing, before packing: straight colour where asked for, and the dithered 16-bit words
// (null data when memory is short).
std::unique_ptr<uint8_t[]> finishColour(Texture2DPixelFormat pixelFormat,
                                        std::unique_ptr<uint8_t[]> data, uint32_t width,
                                        uint32_t height, const TextureOptions& options) {
    const size_t pixels = static_cast<size_t>(width) * height;
    const bool drawnPremultiplied = pixelFormat == kTexture2DPixelFormat_RGBA8888 ||
                                    pixelFormat == kTexture2DPixelFormat_RGBA4444 ||
                                    pixelFormat == kTexture2DPixelFormat_LA88;
    if (options.straightAlpha && drawnPremultiplied) colour::unpremultiplyRgba(data.get(), pixels);
    const bool reduced = pixelFormat == kTexture2DPixelFormat_RGB565 ||
                         pixelFormat == kTexture2DPixelFormat_RGBA4444 ||
                         pixelFormat == kTexture2DPixelFormat_RGBA5551;
    if (!options.dither || !reduced) return repack(pixelFormat, std::move(data), pixels);
    return colour::ditherToWords(data.get(), width, height,
                                 *upload::layoutFacts(pixelFormat)->channels,
                                 pixelFormat != kTexture2DPixelFormat_RGBA4444);
}

// The checks every image conversion makes before any buffer exists, in the order it meets them
// (after the failure line: nothing), and the layouts it draws in and uploads as: the sRGB layouts
// are drawn and packed as their linear twins, Automatic is chosen from the picture.
struct ImageLayouts {
    Texture2DPixelFormat drawn;
    Texture2DPixelFormat uploaded;
};
std::optional<ImageLayouts> imageLayouts(const platform::Image& image,
                                         platform::ImageOrientation orientation,
                                         Texture2DPixelFormat pixelFormat,
                                         const TextureOptions& options, Error* error) {
    const auto o = static_cast<int32_t>(orientation);
    if (o < 0 || o > static_cast<int32_t>(Orientation::RightMirrored)) {
        detail::fail(error, ErrorKind::InvalidArgument, kImageMethod, "Invalid image orientation");
        return std::nullopt;
    }
    const bool srgbLayout = pixelFormat == kTexture2DPixelFormat_SRGB8_ALPHA8 ||
                            pixelFormat == kTexture2DPixelFormat_SRGB8;
    if ((pixelFormat < kTexture2DPixelFormat_Automatic ||
         pixelFormat > kTexture2DPixelFormat_LA88) &&
        !srgbLayout) {
        detail::fail(error, ErrorKind::InvalidArgument, kImageMethod, "Invalid pixel format");
        return std::nullopt;
    }
    if (options.srgb || srgbLayout) {
        if (const char* why = srgbImageLayout(image, &pixelFormat)) {
            detail::fail(error, ErrorKind::InvalidArgument, kImageMethod, why);
            return std::nullopt;
        }
    }
    const Texture2DPixelFormat uploaded = pixelFormat;
    if (const auto* twin = platform::linearTwin(*upload::layoutFacts(
            pixelFormat == kTexture2DPixelFormat_Automatic ? kTexture2DPixelFormat_RGBA8888
                                                           : pixelFormat)))
        pixelFormat = static_cast<Texture2DPixelFormat>(twin->layout);
    if (pixelFormat == kTexture2DPixelFormat_Automatic) pixelFormat = chooseLayout(image);
    return ImageLayouts{pixelFormat,
                        uploaded == kTexture2DPixelFormat_Automatic ? pixelFormat : uploaded};
}

// How a layout is drawn: dithered RGBA5551 is cut from 8-bit drawn colour, as RGB565 is.
DrawingFormat drawingFormatFor(Texture2DPixelFormat pixelFormat, const TextureOptions& options) {
    return drawingFormat(options.dither && pixelFormat == kTexture2DPixelFormat_RGBA5551
                             ? kTexture2DPixelFormat_RGB565
                             : pixelFormat);
}

}  // namespace

std::optional<Texture2D::ConvertedImage> detail::convertImage(
    const platform::Image& image, platform::ImageOrientation orientation, bool sizeToFit,
    Texture2DPixelFormat pixelFormat, Error* error) {
    return convertImage(image, orientation, sizeToFit, pixelFormat, TextureOptions{}, error);
}

std::optional<Texture2D::ConvertedImage> detail::convertImage(
    const platform::Image& image, platform::ImageOrientation orientation, bool sizeToFit,
    Texture2DPixelFormat pixelFormat, const TextureOptions& options, Error* error) {
    const auto layouts = imageLayouts(image, orientation, pixelFormat, options, error);
    if (!layouts) return std::nullopt;
    pixelFormat = layouts->drawn;
    const Placement placed = placeImage(image, orientation, sizeToFit);
    const DrawingFormat format = drawingFormatFor(pixelFormat, options);

    std::unique_ptr<uint8_t[]> data = drawnPixels(image, placed, sizeToFit, format);
    if (data)
        data = finishColour(pixelFormat, std::move(data), placed.width, placed.height, options);
    pixelFormat = layouts->uploaded;
    if (!data) {
        // A failed repacking is a bitmap that could not be made as well.
        fail(error, ErrorKind::OutOfMemory, kImageMethod, "Failed creating BitmapContext");
        return std::nullopt;
    }

    // With sizeToFit the picture fills the whole texture, so the content is the whole texture:
    // maxS and maxT are 1 and never point past the texture's edge.
    const platform::Size contentSize = sizeToFit ? placed.textureSize() : placed.imageSize;
    Texture2D::ConvertedImage converted{std::move(data), pixelFormat, placed.width, placed.height,
                                        contentSize};
    converted.imageScale = placed.scale(image, orientation);
    return converted;
}

std::optional<Texture2D::ConvertedImage> Texture2D::convertImage(const Image& image,
                                                                 ImageOrientation orientation,
                                                                 bool sizeToFit,
                                                                 Texture2DPixelFormat pixelFormat,
                                                                 Error* error) {
    return detail::guarded(kImageMethod, error, [&]() -> std::optional<Texture2D::ConvertedImage> {
        return detail::convertImage(*image.impl().image, detail::toPlatform(orientation), sizeToFit,
                                    pixelFormat, error);
    });
}

// ---------------------------------------------------------------------------------------------
// Pictures at their own size, and padding that repeats the edges

bool detail::asksForPictureSizing(const TextureOptions& options) {
    return options.imageSize != TextureOptions::ImageSize::PowerOfTwo ||
           options.padding != TextureOptions::Padding::TransparentBlack;
}

detail::PictureSizing detail::currentPictureSizing() {
    const auto call = beginGLCall(kImageMethod, nullptr);  // the load's own facts
    if (!call) return {};
    const bool npot = call->kind == platform::ContextKind::GLES1 &&
                      platform::currentContextHasExtension("GL_OES_texture_npot");
    return {call->limits.largestSide, platform::takesNonPowerOfTwoSides(call->kind, npot)};
}

namespace {

// A Native picture's largest side: GL's, the options' maxSide, and never past the decode caps.
uint32_t largestNativeSide(const TextureOptions& options, const detail::PictureSizing& sizing) {
    uint32_t largest = std::min(sizing.largestSide, kTexture2DMaxSide);
    if (options.maxSide) largest = std::min(largest, options.maxSide);
    return largest;
}

}  // namespace

std::shared_ptr<platform::ImageFile> detail::openImageFile(const std::string& path,
                                                           const TextureOptions& options,
                                                           std::string* reason,
                                                           platform::FailureKind* kind,
                                                           float* decodedScale) {
    // An SVG picture at the sides asked for, then sized as any other picture.
    if (options.vectorSize.width || options.vectorSize.height) {
        Orientation orientation = Orientation::Up;
        auto image = platform::decodeFileAtVectorSides(
            path, {options.vectorSize.width, options.vectorSize.height}, reason, &orientation,
            kind);
        if (!image) return nullptr;
        return std::make_shared<platform::ImageFile>(std::move(image), orientation);
    }
    const PictureSizing sizing = options.imageSize == TextureOptions::ImageSize::Native
                                     ? currentPictureSizing()
                                     : PictureSizing{};
    // The power-of-two rule, the classic one, takes the whole picture.
    if (!sizing.nonPowerOfTwo)
        return platform::ImageFile::initWithContentsOfFile(path, reason, kind);
    platform::StoredSides stored;
    Orientation orientation = Orientation::Up;
    auto image = platform::Image::decodeFileToFit(path, largestNativeSide(options, sizing), &stored,
                                                  reason, &orientation, kind);
    if (!image) return nullptr;
    *decodedScale = static_cast<float>(std::max(image->width(), image->height())) /
                    static_cast<float>(std::max(stored.width, stored.height));
    return std::make_shared<platform::ImageFile>(std::move(image), orientation);
}

namespace {

// The picture upright at `sides`, reduced first by an area average where they are smaller than
// its own; null when memory is short.
std::unique_ptr<uint8_t[]> nativePixels(const platform::Image& image, Orientation orientation,
                                        const platform::FittedSides& sides,
                                        Texture2DPixelFormat pixelFormat,
                                        const TextureOptions& options) {
    const platform::Image* source = &image;
    std::shared_ptr<platform::Image> reduced;
    if (sides.width != (swapsSides(orientation) ? image.height() : image.width()) ||
        sides.height != (swapsSides(orientation) ? image.width() : image.height())) {
        const bool swapped = swapsSides(orientation);
        reduced = platform::areaAverage(image, swapped ? sides.height : sides.width,
                                        swapped ? sides.width : sides.height);
        if (!reduced) return nullptr;
        source = reduced.get();
    }
    const auto w = static_cast<float>(source->width()), h = static_cast<float>(source->height());
    const platform::Size upright{static_cast<float>(sides.width), static_cast<float>(sides.height)};
    const Placement placed{orientationTransform(orientation, w, h), upright, sides.width,
                           sides.height};
    auto data = drawnPixels(*source, placed, true, drawingFormatFor(pixelFormat, options));
    if (data) data = finishColour(pixelFormat, std::move(data), sides.width, sides.height, options);
    return data;
}

}  // namespace

std::optional<Texture2D::ConvertedImage> detail::convertSizedImage(
    const platform::Image& image, platform::ImageOrientation orientation, bool sizeToFit,
    Texture2DPixelFormat pixelFormat, const TextureOptions& options, const PictureSizing& sizing,
    Error* error) {
    using ImageSize = TextureOptions::ImageSize;
    using Padding = TextureOptions::Padding;
    if (options.imageSize != ImageSize::PowerOfTwo && options.imageSize != ImageSize::Native) {
        fail(error, ErrorKind::InvalidArgument, kImageMethod, "no such image size");
        return std::nullopt;
    }
    if (options.padding != Padding::TransparentBlack && options.padding != Padding::ExtendEdges) {
        fail(error, ErrorKind::InvalidArgument, kImageMethod, "no such padding");
        return std::nullopt;
    }
    bool native = options.imageSize == ImageSize::Native;
    if (native && !sizing.nonPowerOfTwo) {
        fail(nullptr, ErrorKind::None, kImageMethod, platform::kNoNonPowerOfTwoSides);
        native = false;
    }
    if (!native) {
        auto converted = convertImage(image, orientation, sizeToFit, pixelFormat, options, error);
        if (converted && options.padding == Padding::ExtendEdges)
            platform::extendEdges(converted->pixels.get(), converted->pixelsWide,
                                  converted->pixelsHigh,
                                  upload::levelBytes(converted->pixelFormat, 1, 1),
                                  static_cast<uint32_t>(converted->contentSize.width),
                                  static_cast<uint32_t>(converted->contentSize.height));
        return converted;
    }

    const auto layouts = imageLayouts(image, orientation, pixelFormat, options, error);
    if (!layouts) return std::nullopt;
    const bool swapped = swapsSides(orientation);
    const auto width = static_cast<uint32_t>(swapped ? image.height() : image.width());
    const auto height = static_cast<uint32_t>(swapped ? image.width() : image.height());
    const platform::FittedSides sides =
        platform::fitSides(width, height, largestNativeSide(options, sizing));

    auto data = nativePixels(image, orientation, sides, layouts->drawn, options);
    if (!data) {
        fail(error, ErrorKind::OutOfMemory, kImageMethod, "Failed creating BitmapContext");
        return std::nullopt;
    }
    const platform::Size size{static_cast<float>(sides.width), static_cast<float>(sides.height)};
    Texture2D::ConvertedImage converted{std::move(data), layouts->uploaded, sides.width,
                                        sides.height, size};
    converted.imageScale = sides.scale;
    return converted;
}

std::optional<Texture2D::ConvertedImage> Texture2D::convertImage(
    const Image& image, ImageOrientation orientation, bool sizeToFit,
    Texture2DPixelFormat pixelFormat, const TextureOptions& options, Error* error) {
    return detail::guarded(kImageMethod, error, [&]() -> std::optional<Texture2D::ConvertedImage> {
        if (options.keepDeepColour) {
            if (const char* refusal = detail::deepColourRefusal(sizeToFit, pixelFormat)) {
                detail::fail(error, ErrorKind::InvalidArgument, kImageMethod, refusal);
                return std::nullopt;
            }
            if (image.impl().deep)
                return detail::convertDeepImage(*image.impl().deep, detail::toPlatform(orientation),
                                                options, kImageMethod, error);
        }
        return detail::convertSizedImage(*image.impl().image, detail::toPlatform(orientation),
                                         sizeToFit, pixelFormat, options, {kTexture2DMaxSide, true},
                                         error);
    });
}

// ---------------------------------------------------------------------------------------------
// Deep pictures: more than 8 bits a channel kept, placed as the 8-bit path places a picture
// without sizeToFit.

namespace {

// The stored picture turned upright: each pixel's centre through the transform that draws it
// upright (in the drawing space, y up).
platform::DeepImage placedDeepImage(const platform::DeepImage& stored, Orientation orientation) {
    const auto W = static_cast<float>(stored.width), H = static_cast<float>(stored.height);
    const AffineTransform upright = orientationTransform(orientation, W, H);
    const bool swapped = swapsSides(orientation);
    const uint32_t outW = swapped ? stored.height : stored.width;
    const uint32_t outH = swapped ? stored.width : stored.height;
    const size_t pixelBytes = stored.bytesPerPixel();
    platform::DeepImage out{stored.samples, outW, outH, stored.premultiplied,
                            platform::pixelrows::allocate(size_t(outW) * outH * pixelBytes)};
    if (!out.pixels) return {};
    for (uint32_t y = 0; y < stored.height; ++y) {
        for (uint32_t x = 0; x < stored.width; ++x) {
            const platform::Point p =
                upright.apply({static_cast<float>(x) + 0.5f, H - static_cast<float>(y) - 0.5f});
            const auto ox =
                static_cast<uint32_t>(std::clamp(p.x - 0.5f, 0.0f, float(outW - 1)) + 0.25f);
            const auto oy = static_cast<uint32_t>(
                std::clamp(static_cast<float>(outH) - p.y - 0.5f, 0.0f, float(outH - 1)) + 0.25f);
            std::memcpy(out.pixels.get() + (size_t(oy) * outW + ox) * pixelBytes,
                        stored.pixels.get() + (size_t(y) * stored.width + x) * pixelBytes,
                        pixelBytes);
        }
    }
    return out;
}

// Where the 8-bit path halves a picture (placeImage): both power-of-two sides together while
// either is past the largest, a side of one pixel staying one.
struct DeepPlacement {
    uint32_t width, height;    // the texture's sides
    uint32_t shiftX, shiftY;   // halvings along each axis
    float contentW, contentH;  // the picture's size in the texture
};

DeepPlacement placeDeep(uint32_t w, uint32_t h, uint32_t largest) {
    DeepPlacement p{platform::powerOfTwoSide(w, false),
                    platform::powerOfTwoSide(h, false),
                    0,
                    0,
                    static_cast<float>(w),
                    static_cast<float>(h)};
    while (p.width > largest || p.height > largest) {
        if (p.width > 1) p.width >>= 1, ++p.shiftX, p.contentW *= 0.5f;
        if (p.height > 1) p.height >>= 1, ++p.shiftY, p.contentH *= 0.5f;
    }
    return p;
}

// Channel c of pixel i: a 16-bit count, or a float.
double deepChannel(const platform::DeepImage& image, size_t i, int c) {
    const uint8_t* s = image.pixels.get() + i * image.bytesPerPixel();
    if (image.samples == platform::DeepSamples::Float) {
        float v = 0;
        std::memcpy(&v, s + 4 * c, 4);
        return v;
    }
    return uint32_t{s[2 * c]} | uint32_t{s[2 * c + 1]} << 8;
}

void putDeepChannel(const platform::DeepImage& image, uint8_t* o, int c, double mean) {
    if (image.samples == platform::DeepSamples::Float) {
        const auto v = static_cast<float>(mean);
        std::memcpy(o + 4 * c, &v, 4);
        return;
    }
    const auto v = static_cast<uint32_t>(mean + 0.5);
    o[2 * c] = static_cast<uint8_t>(v), o[2 * c + 1] = static_cast<uint8_t>(v >> 8);
}

// The picture in the texture's sides: blocks of 2^shiftX x 2^shiftY pixels, each the mean of the
// pixels of the block the picture has (16-bit counts rounded); the rest zero.
std::unique_ptr<uint8_t[]> deepTexels(const platform::DeepImage& image, const DeepPlacement& p) {
    const size_t pixelBytes = image.bytesPerPixel();
    std::unique_ptr<uint8_t[]> out(new (std::nothrow)
                                       uint8_t[size_t(p.width) * p.height * pixelBytes]());
    if (!out) return nullptr;
    const uint32_t w = std::min(p.width, ((image.width - 1) >> p.shiftX) + 1);
    const uint32_t h = std::min(p.height, ((image.height - 1) >> p.shiftY) + 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t x0 = x << p.shiftX, y0 = y << p.shiftY;
            const uint32_t x1 = std::min(image.width, (x + 1) << p.shiftX);
            const uint32_t y1 = std::min(image.height, (y + 1) << p.shiftY);
            double sum[4] = {};
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += deepChannel(image, size_t(sy) * image.width + sx, c);
            const double n = double(x1 - x0) * (y1 - y0);
            uint8_t* o = out.get() + (size_t(y) * p.width + x) * pixelBytes;
            for (int c = 0; c < 4; ++c) putDeepChannel(image, o, c, sum[c] / n);
        }
    return out;
}

Texture2DPixelFormat deepLayout(const platform::DeepImage& image) {
    return image.samples == platform::DeepSamples::Float ? kTexture2DPixelFormat_RGBA32F
                                                         : kTexture2DPixelFormat_RGBA16;
}

}  // namespace

const char* detail::deepColourRefusal(bool sizeToFit, Texture2DPixelFormat pixelFormat) {
    if (sizeToFit) return "keepDeepColour places a picture at its own size: it cannot be fitted";
    if (pixelFormat != kTexture2DPixelFormat_Automatic)
        return "keepDeepColour chooses the layout: it takes Automatic alone";
    return nullptr;
}

std::optional<Texture2D::ConvertedImage> detail::convertDeepImage(const platform::DeepImage& deep,
                                                                  Orientation orientation,
                                                                  const TextureOptions& options,
                                                                  const char* method,
                                                                  Error* error) {
    platform::DeepImage placed = placedDeepImage(deep, orientation);
    if (!placed) {
        fail(error, ErrorKind::OutOfMemory, method, "out of memory placing the picture");
        return std::nullopt;
    }
    const float w = static_cast<float>(placed.width), h = static_cast<float>(placed.height);
    if (options.imageSize == TextureOptions::ImageSize::Native) {
        const uint32_t largest = options.maxSide ? options.maxSide : kTexture2DMaxSide;
        if (std::max(placed.width, placed.height) > largest) {
            fail(error, ErrorKind::InvalidArgument, method,
                 platform::format("keepDeepColour keeps a Native picture at its own size: %u x %u "
                                  "is past %u a side",
                                  placed.width, placed.height, largest));
            return std::nullopt;
        }
        Texture2D::ConvertedImage out{
            std::move(placed.pixels), deepLayout(placed), placed.width, placed.height, {w, h}};
        return out;
    }
    const DeepPlacement at = placeDeep(placed.width, placed.height, Texture2D::kMaxTextureSize);
    std::unique_ptr<uint8_t[]> texels = deepTexels(placed, at);
    if (!texels) {
        fail(error, ErrorKind::OutOfMemory, method, "out of memory placing the picture");
        return std::nullopt;
    }
    Texture2D::ConvertedImage out{
        std::move(texels), deepLayout(placed), at.width, at.height, {at.contentW, at.contentH}};
    out.imageScale = at.contentW / w;
    return out;
}

std::shared_ptr<Texture2D> detail::initWithDeepImage(const platform::DeepImage& deep,
                                                     Orientation orientation,
                                                     const TextureOptions& options,
                                                     const char* method, Error* error,
                                                     float* imageScale) {
    TextureOptions classic = options;
    classic.imageSize = TextureOptions::ImageSize::PowerOfTwo;
    auto converted = convertDeepImage(deep, orientation, classic, method, error);
    if (!converted) return nullptr;
    TextureOptions deepOptions = options;
    deepOptions.premultipliedAlpha = true;
    auto self = Texture2D::initWithData(converted->pixels.get(), converted->pixelFormat,
                                        converted->pixelsWide, converted->pixelsHigh,
                                        converted->contentSize, deepOptions, error);
    if (self && imageScale) *imageScale = converted->imageScale;
    return self;
}

std::shared_ptr<Texture2D> detail::initWithImagePathKeepingDepth(const std::string& resolved,
                                                                 Texture2DPixelFormat pixelFormat,
                                                                 const TextureOptions& options,
                                                                 Error* error, std::string* reason,
                                                                 platform::FailureKind* kind) {
    if (resolved.empty()) return nullptr;
    platform::DeepImage deep;
    Orientation orientation = Orientation::Up;
    // SVG is 8-bit: it takes the 8-bit path at the vector size asked for.
    auto image =
        platform::decodeFileKeepingDepth(resolved, &deep, reason, &orientation, kind,
                                         {options.vectorSize.width, options.vectorSize.height});
    if (image) return initWithDecodedImage(*image, orientation, false, pixelFormat, options, error);
    if (!deep) return nullptr;
    return initWithDeepImage(deep, orientation, options, kImagePathMethod, error);
}

// ---------------------------------------------------------------------------------------------
// Text

namespace {
const char* const kTextMethod = "-[Texture2D(Text) initWithString:dimensions:alignment:font:]";

// The smallest power of two at or above the dimension cut to a whole number; no cap but 2^31.
uint32_t textTextureSide(float dimension) {
    // Negative and non-numeric dimensions cut to 0, which counts as a power of two.
    const uint32_t side =
        dimension >= 1.0f && dimension < 4294967296.0f ? static_cast<uint32_t>(dimension) : 0u;
    return platform::powerOfTwoSide(side, false);
}

// White text on black in a width x height gray bitmap, the first row at the top; null when no
// bitmap can be made. Bitmaps are capped like decoded images; past the cap no bitmap is made, so
// the text is never silently left out of a texture.
std::unique_ptr<uint8_t[]> textPixels(const std::string* string, platform::Size dimensions,
                                      platform::TextAlignment alignment, const platform::Font& font,
                                      uint32_t width, uint32_t height) {
    auto gray = platform::ColorSpace::createDeviceGray();
    const size_t bytes = static_cast<size_t>(width) * height;
    std::unique_ptr<uint8_t[]> data(platform::Image::sizeAllowed(width, height)
                                        ? new (std::nothrow) uint8_t[bytes]()
                                        : nullptr);
    if (!data) return nullptr;
    auto context =
        platform::BitmapContext::create(data.get(), width, height, 8, width, gray.get(),
                                        static_cast<uint32_t>(platform::ImageAlphaInfo::None));
    if (!context) return nullptr;

    context->setGrayFillColor(1.0f, 1.0f);
    // Text is laid out from the top down: y runs down from the buffer's top-left corner.
    context->translateCTM(0.0f, static_cast<float>(height));
    context->scaleCTM(1.0f, -1.0f);
    if (string)
        platform::drawStringInRect(*context, *string,
                                   platform::makeRect(0, 0, dimensions.width, dimensions.height),
                                   font, platform::LineBreakMode::WordWrap, alignment);
    return data;
}
}  // namespace

std::shared_ptr<Texture2D> Texture2D::initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment,
                                                     const std::string& fontName, float fontSize) {
    return initWithString(string, dimensions, alignment, fontName, fontSize, TextureOptions{});
}

std::shared_ptr<Texture2D> Texture2D::initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment,
                                                     const std::string& fontName, float fontSize,
                                                     const TextureOptions& options, Error* error) {
    return detail::guarded(kTextMethod, error, [&]() -> std::shared_ptr<Texture2D> {
        const auto call = detail::beginGLCall(kTextMethod, error);
        if (!call) return nullptr;
        std::string reason;
        auto font = platform::Font::fontWithName(fontName, fontSize, &reason);
        if (!font) {
            detail::failWithLine(error, ErrorKind::NoSuchFont,
                                 std::string(kTextMethod) + ": Invalid font\n",
                                 "Invalid font: " + reason);
            return nullptr;
        }
        const detail::NestedLoad nested(*call);
        return detail::initWithStringAndFont(string, dimensions, alignment, *font, options, *call,
                                             error);
    });
}

std::shared_ptr<Texture2D> Texture2D::initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment, const Font* font) {
    return initWithString(string, dimensions, alignment, font, TextureOptions{});
}

std::shared_ptr<Texture2D> Texture2D::initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment, const Font* font,
                                                     const TextureOptions& options, Error* error) {
    return detail::guarded(kTextMethod, error, [&]() -> std::shared_ptr<Texture2D> {
        const auto call = detail::beginGLCall(kTextMethod, error);
        if (!call) return nullptr;
        if (!font) {
            detail::fail(error, ErrorKind::NoSuchFont, kTextMethod, "Invalid font");
            return nullptr;
        }
        const detail::NestedLoad nested(*call);
        return detail::initWithStringAndFont(string, dimensions, alignment, *font->impl().font,
                                             options, *call, error);
    });
}

std::shared_ptr<Texture2D> detail::initWithStringAndFont(const std::string* string, Size dimensions,
                                                         TextAlignment alignment,
                                                         const platform::Font& font,
                                                         const TextureOptions& options,
                                                         const GLCall& call, Error* error) {
    const auto textAlignment = static_cast<platform::TextAlignment>(alignment);
    if (alignment < TextAlignment::Left || alignment > TextAlignment::Right) {
        fail(error, ErrorKind::InvalidArgument, kTextMethod, "Invalid text alignment");
        return nullptr;
    }
    const uint32_t width = textTextureSide(dimensions.width);
    const uint32_t height = textTextureSide(dimensions.height);
    TextureOptions textOptions = options;
    // Opaque luminance: the same either way; reported as the options ask.
    textOptions.premultipliedAlpha = !options.straightAlpha;

    // A side GL cannot hold: let GL refuse it (its error line, nil) before any buffer is made,
    // rather than drawing gigabytes it would throw away.
    if (width && height && !call.limits.holds(width, height))
        return Texture2D::initWithData(nullptr, kTexture2DPixelFormat_L8, width, height, dimensions,
                                       textOptions, error);

    const auto text = textPixels(string, dimensions, textAlignment, font, width, height);
    if (!text) {
        fail(error, ErrorKind::OutOfMemory, kTextMethod, "Failed creating BitmapContext");
        return nullptr;
    }
    return Texture2D::initWithData(text.get(), kTexture2DPixelFormat_L8, width, height, dimensions,
                                   textOptions, error);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Texture2D::drawAtPoint(Point point) const {
    drawAtPoint(point, 0.0f);
}

void Texture2D::drawAtPoint(Point point, float depth) const {
    drawAtPoint(point, depth, nullptr);
}

void Texture2D::drawAtPoint(Point point, float depth, const float* transform) const {
    const GLfloat width = static_cast<GLfloat>(width_) * maxS_;
    const GLfloat height = static_cast<GLfloat>(height_) * maxT_;
    const GLfloat vertices[] = {
        point.x - width / 2, point.y - height / 2, depth,  //
        point.x + width / 2, point.y - height / 2, depth,  //
        point.x - width / 2, point.y + height / 2, depth,  //
        point.x + width / 2, point.y + height / 2, depth,  //
    };
    draw(vertices, transform);
}

void Texture2D::drawInRect(Rect rect) const {
    drawInRect(rect, 0.0f);
}

void Texture2D::drawInRect(Rect rect, float depth) const {
    drawInRect(rect, depth, nullptr);
}

void Texture2D::drawInRect(Rect rect, float depth, const float* transform) const {
    const GLfloat x = rect.origin.x, y = rect.origin.y;
    const GLfloat w = rect.size.width, h = rect.size.height;
    const GLfloat vertices[] = {
        x,     y,     depth,  //
        x + w, y,     depth,  //
        x,     y + h, depth,  //
        x + w, y + h, depth,  //
    };
    draw(vertices, transform);
}

void Texture2D::draw(const GLfloat vertices[12], const float* transform) const {
    const GLfloat coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
    platform::deleteQueuedTextureNames();
    if (static_cast<platform::ContextKind>(kind_) != platform::ContextKind::GLES1) {
        static const GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::string why;
        if (!platform::drawTexturedQuad(name_, vertices, coordinates,
                                        transform ? transform : kIdentity, &why))
            detail::fail(nullptr, ErrorKind::GLError, "-[Texture2D(Drawing) draw]", why);
        return;
    }
    GLint matrixMode = GL_MODELVIEW;
    if (transform) {
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(transform);
    }
    glBindTexture(GL_TEXTURE_2D, name_);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (transform) {
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(matrixMode));
    }
}

void Texture2D::preload() const {
    if (static_cast<platform::ContextKind>(kind_) != platform::ContextKind::GLES1) {
        drawInRect(makeRect(-4.0f, -4.0f, 0.1f, 0.1f));  // outside clip space
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    drawInRect(makeRect(-2.0f, -2.0f, 0.1f, 0.1f));
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

}  // namespace texture2d
