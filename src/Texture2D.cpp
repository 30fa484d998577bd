#include "Texture2D.h"

#include <GLES/glext.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/core/Bundle.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/PowerOfTwo.h"
#include "platform/gl/CompressedTexture.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/ImageFile.h"
#include "platform/text/Font.h"
#include "platform/text/StringDrawing.h"

namespace {

struct UploadLayout {
    GLenum format;  // also the internal format
    GLenum type;    // 0 for the compressed layouts
};

UploadLayout uploadLayout(Texture2DPixelFormat pixelFormat) {
    static constexpr struct {
        Texture2DPixelFormat pixelFormat;
        UploadLayout layout;
    } kLayouts[] = {
        {kTexture2DPixelFormat_RGBA8888, {GL_RGBA, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_RGBA4444, {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}},
        {kTexture2DPixelFormat_RGBA5551, {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}},
        {kTexture2DPixelFormat_RGB565, {GL_RGB, GL_UNSIGNED_SHORT_5_6_5}},
        {kTexture2DPixelFormat_RGB888, {GL_RGB, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_L8, {GL_LUMINANCE, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_A8, {GL_ALPHA, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_LA88, {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_RGB_PVRTC2, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0}},
        {kTexture2DPixelFormat_RGB_PVRTC4, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0}},
        {kTexture2DPixelFormat_RGBA_PVRTC2, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0}},
        {kTexture2DPixelFormat_RGBA_PVRTC4, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0}},
    };
    for (const auto& entry : kLayouts)
        if (entry.pixelFormat == pixelFormat) return entry.layout;
    // No reason on purpose: no caller passes another format, and none is given.
    throw platform::InternalInconsistencyException("");
}

// Level 0 of the bound texture; GL's own errors are left for the caller to read.
void uploadLevelZero(const void* data, Texture2DPixelFormat pixelFormat, uint32_t width,
                     uint32_t height) {
    const UploadLayout layout = uploadLayout(pixelFormat);  // throws before any upload
    if (layout.type == 0) {
        // 32-bit unsigned arithmetic, as the byte count of these layouts is defined.
        const uint32_t pixels = width * height;
        const uint32_t bytes = (pixelFormat == kTexture2DPixelFormat_RGB_PVRTC2 ||
                                pixelFormat == kTexture2DPixelFormat_RGBA_PVRTC2)
                                   ? pixels >> 2
                                   : pixels >> 1;
        platform::compressedTexImage2D(GL_TEXTURE_2D, 0, layout.format, static_cast<GLsizei>(width),
                                       static_cast<GLsizei>(height), 0, static_cast<GLsizei>(bytes),
                                       data);
    } else {
        // Rows are tightly packed: read exactly them, whatever the row length.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(layout.format),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, layout.format,
                     layout.type, data);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
}

// The texture class's own lines on standard output: one for a failed call, one for a GL error.
void reportFailure(const char* method, const char* message) {
    std::printf("%s: %s\n", method, message);
}

void reportGLError(GLenum error, const char* method) {
    std::printf("OpenGL error 0x%04X in %s\n", error, method);
}

}  // namespace

const char* texture2DPixelFormatName(Texture2DPixelFormat format) {
    static const char* const names[] = {
        "Automatic", "RGBA8888", "RGBA4444",   "RGBA5551",   "RGB565",      "RGB888",     "L8",
        "A8",        "LA88",     "RGB_PVRTC2", "RGB_PVRTC4", "RGBA_PVRTC2", "RGBA_PVRTC4"};
    if (format < 0 || format > kTexture2DPixelFormat_RGBA_PVRTC4) return nullptr;
    return names[format];
}

std::shared_ptr<Texture2D> Texture2D::initWithData(const void* data,
                                                   Texture2DPixelFormat pixelFormat,
                                                   platform::UInteger width,
                                                   platform::UInteger height, platform::Size size) {
    std::shared_ptr<Texture2D> self(new Texture2D());

    glGenTextures(1, &self->_name);
    GLint saveName = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saveName);
    glBindTexture(GL_TEXTURE_2D, self->_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // A bad format throws here with this texture still bound: no caller passes one.
    uploadLevelZero(data, pixelFormat, width, height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saveName));

    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        reportGLError(err,
                      "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]");
        return nullptr;  // releasing the object deletes its name
    }

    self->_size = size;
    self->_width = width;
    self->_height = height;
    self->_format = pixelFormat;
    self->_maxS = size.width / static_cast<float>(width);
    self->_maxT = size.height / static_cast<float>(height);
    return self;
}

Texture2D::~Texture2D() {
    if (_name) glDeleteTextures(1, &_name);
}

std::string Texture2D::description() const {
    return platform::format(
        "<%s = %08llX | Name = %i | Dimensions = %ix%i | Coordinates = (%.2f, %.2f)>", "Texture2D",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), _name, _width, _height,
        static_cast<double>(_maxS), static_cast<double>(_maxT));
}

// ---------------------------------------------------------------------------------------------
// Image

namespace {

using platform::AffineTransform;
using platform::ImageOrientation;

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalvesPi = 4.712389f;

// The transform that turns an image of W x H upright, in the drawing space (y up). Each call puts
// its operation in front of the transform so far. The quarter turns Left and Right turn the way
// their names say (Left: the stored picture is turned a quarter counter-clockwise from upright).
AffineTransform orientationTransform(ImageOrientation orientation, float W, float H) {
    switch (orientation) {
        case ImageOrientation::Up:
            return AffineTransform::identity();
        case ImageOrientation::Down:
            return AffineTransform::rotate(AffineTransform::makeTranslation(W, H), kPi);
        case ImageOrientation::Left:
            return AffineTransform::rotate(AffineTransform::makeTranslation(H, 0), kHalfPi);
        case ImageOrientation::Right:
            return AffineTransform::rotate(AffineTransform::makeTranslation(0, W), kThreeHalvesPi);
        case ImageOrientation::UpMirrored:
            return AffineTransform::scale(AffineTransform::makeTranslation(W, 0), -1, 1);
        case ImageOrientation::DownMirrored:
            return AffineTransform::scale(AffineTransform::makeTranslation(0, H), 1, -1);
        case ImageOrientation::LeftMirrored:
            return AffineTransform::rotate(
                AffineTransform::scale(AffineTransform::makeTranslation(H, W), -1, 1),
                kThreeHalvesPi);
        case ImageOrientation::RightMirrored:
            return AffineTransform::rotate(AffineTransform::makeScale(-1, 1), kHalfPi);
    }
    throw platform::InternalInconsistencyException("Invalid image orientation");
}

bool swapsSides(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right ||
           o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
}

// A power of two for `side`: the smallest above it, or with roundDown the largest below it. 0
// and the powers of two stay as they are; nothing rounds past 2^31.
uint32_t powerOfTwoSide(uint32_t side, bool roundDown) {
    if (side == 0 || platform::isPowerOfTwo(side)) return side;
    uint32_t i = 1;
    while ((roundDown ? 2 * i : i) < side && i < 0x80000000u) i *= 2;
    return i;
}

bool hasAlpha(platform::ImageAlphaInfo info) {
    using platform::ImageAlphaInfo;
    return info == ImageAlphaInfo::PremultipliedLast ||
           info == ImageAlphaInfo::PremultipliedFirst || info == ImageAlphaInfo::Last ||
           info == ImageAlphaInfo::First;
}

Texture2DPixelFormat chooseLayout(const platform::Image& image) {
    const bool alpha = hasAlpha(image.alphaInfo());
    const platform::ColorSpace* space = image.colorSpace();
    if (!space) return kTexture2DPixelFormat_A8;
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
        default:
            throw platform::InternalInconsistencyException("Invalid pixel format");
    }
}

// A new buffer of native 16-bit words, one a pixel, each packed from the pixel's four drawn bytes.
// Channels are cut by shifting, never rounded.
template <typename Pack>
std::unique_ptr<uint8_t[]> packWords(const uint8_t* in, size_t pixels, Pack pack) {
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[pixels * 2]);
    if (!out) return nullptr;
    auto* words = reinterpret_cast<uint16_t*>(out.get());
    for (size_t i = 0; i < pixels; ++i, in += 4) words[i] = pack(in);
    return out;
}

// A new buffer of the chosen bytes of each pixel's four drawn bytes, in the order given.
template <size_t N>
std::unique_ptr<uint8_t[]> keepBytes(const uint8_t* in, size_t pixels, const int (&chosen)[N]) {
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[pixels * N]);
    if (!out) return nullptr;
    uint8_t* o = out.get();
    for (size_t i = 0; i < pixels; ++i, in += 4)
        for (size_t k = 0; k < N; ++k) *o++ = in[chosen[k]];
    return out;
}

// Repacks the drawn bitmap into the texture's layout; answers the buffer to upload (the drawn one
// itself where no repacking is needed), null when memory is short.
std::unique_ptr<uint8_t[]> repack(Texture2DPixelFormat pixelFormat, std::unique_ptr<uint8_t[]> data,
                                  size_t pixels) {
    const uint8_t* in = data.get();
    switch (pixelFormat) {
        case kTexture2DPixelFormat_RGBA5551: {
            // In place; the drawn words have no alpha, so every texel comes out opaque.
            auto* words = reinterpret_cast<uint16_t*>(data.get());
            for (size_t i = 0; i < pixels; ++i)
                words[i] = static_cast<uint16_t>((words[i] << 1) | 1);
            return data;
        }
        case kTexture2DPixelFormat_RGB565:
            return packWords(in, pixels, [](const uint8_t* p) {
                return static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) |
                                             (p[2] >> 3));
            });
        case kTexture2DPixelFormat_RGBA4444:
            return packWords(in, pixels, [](const uint8_t* p) {
                return static_cast<uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) |
                                             ((p[2] >> 4) << 4) | (p[3] >> 4));
            });
        case kTexture2DPixelFormat_RGB888:
            return keepBytes(in, pixels, {0, 1, 2});
        case kTexture2DPixelFormat_LA88:
            // Luminance is the red byte, not a weighted sum: what a gray image drawn in RGB gives.
            return keepBytes(in, pixels, {0, 3});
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
    std::optional<std::string> resolved = path;
    if (!platform::isAbsolutePath(path))
        resolved = platform::Bundle::mainBundle().pathForResource(path);

    auto file = resolved ? platform::ImageFile::initWithContentsOfFile(*resolved) : nullptr;
    auto self = initWithImageRef(file ? file->image().get() : nullptr,
                                 file ? file->imageOrientation() : ImageOrientation::Up, sizeToFit,
                                 pixelFormat);
    file.reset();
    if (!self) {
        const std::string message = platform::format("Failed loading image at path \"%s\"",
                                                     resolved ? resolved->c_str() : "(null)");
        reportFailure(kImagePathMethod, message.c_str());
    }
    return self;
}

std::shared_ptr<Texture2D> Texture2D::initWithImageRef(const platform::Image* image,
                                                       ImageOrientation orientation, bool sizeToFit,
                                                       Texture2DPixelFormat pixelFormat) {
    if (!image) return nullptr;
    auto converted = convertImage(*image, orientation, sizeToFit, pixelFormat);
    if (!converted) return nullptr;
    return initWithData(converted->pixels.get(), converted->pixelFormat, converted->pixelsWide,
                        converted->pixelsHigh, converted->contentSize);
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
};

Placement placeImage(const platform::Image& image, ImageOrientation orientation, bool sizeToFit) {
    platform::Size imageSize{static_cast<float>(image.width()), static_cast<float>(image.height())};
    AffineTransform transform =
        orientationTransform(orientation, imageSize.width, imageSize.height);
    if (swapsSides(orientation)) std::swap(imageSize.width, imageSize.height);

    uint32_t width = powerOfTwoSide(static_cast<uint32_t>(imageSize.width), sizeToFit);
    uint32_t height = powerOfTwoSide(static_cast<uint32_t>(imageSize.height), sizeToFit);
    while (width > Texture2D::kMaxTextureSize || height > Texture2D::kMaxTextureSize) {
        width >>= 1;
        height >>= 1;
        imageSize.width *= 0.5f;
        imageSize.height *= 0.5f;
        // The halving acts after the orientation, on its result.
        transform = AffineTransform::concat(transform, AffineTransform::makeScale(0.5f, 0.5f));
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

// The zeroed pixels of the texture with the image drawn in, before repacking; null when no
// bitmap can be made. Zeroed: whatever the picture leaves uncovered is transparent black.
std::unique_ptr<uint8_t[]> drawnPixels(const platform::Image& image, const Placement& placed,
                                       bool sizeToFit, const DrawingFormat& format) {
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

std::optional<Texture2D::ConvertedImage> Texture2D::convertImage(const platform::Image& image,
                                                                 ImageOrientation orientation,
                                                                 bool sizeToFit,
                                                                 Texture2DPixelFormat pixelFormat) {
    if (pixelFormat == kTexture2DPixelFormat_Automatic) pixelFormat = chooseLayout(image);
    const Placement placed = placeImage(image, orientation, sizeToFit);
    const DrawingFormat format = drawingFormat(pixelFormat);  // throws before any buffer exists

    std::unique_ptr<uint8_t[]> data = drawnPixels(image, placed, sizeToFit, format);
    const size_t pixels = static_cast<size_t>(placed.width) * placed.height;
    if (data) data = repack(pixelFormat, std::move(data), pixels);
    if (!data) {
        // A failed repacking is a bitmap that could not be made as well.
        reportFailure(kImageMethod, "Failed creating BitmapContext");
        return std::nullopt;
    }

    // With sizeToFit the picture fills the whole texture, so the content is the whole texture:
    // maxS and maxT are 1 and never point past the texture's edge.
    const platform::Size contentSize = sizeToFit ? placed.textureSize() : placed.imageSize;
    return ConvertedImage{std::move(data), pixelFormat, placed.width, placed.height, contentSize};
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
    return powerOfTwoSide(side, false);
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

std::shared_ptr<Texture2D> Texture2D::initWithString(const std::string* string,
                                                     platform::Size dimensions,
                                                     platform::TextAlignment alignment,
                                                     const std::string& fontName, float fontSize) {
    auto font = platform::Font::fontWithName(fontName, fontSize);
    return initWithString(string, dimensions, alignment, font.get());
}

std::shared_ptr<Texture2D> Texture2D::initWithString(const std::string* string,
                                                     platform::Size dimensions,
                                                     platform::TextAlignment alignment,
                                                     const platform::Font* font) {
    if (!font) {
        reportFailure(kTextMethod, "Invalid font");
        return nullptr;
    }
    const uint32_t width = textTextureSide(dimensions.width);
    const uint32_t height = textTextureSide(dimensions.height);

    // A side GL cannot hold: let GL refuse it (its error line, nil) before any buffer is made,
    // rather than drawing gigabytes it would throw away.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (width && height && maxSide > 0 &&
        (width > static_cast<uint32_t>(maxSide) || height > static_cast<uint32_t>(maxSide)))
        return initWithData(nullptr, kTexture2DPixelFormat_L8, width, height, dimensions);

    const auto text = textPixels(string, dimensions, alignment, *font, width, height);
    if (!text) {
        reportFailure(kTextMethod, "Failed creating BitmapContext");
        return nullptr;
    }
    return initWithData(text.get(), kTexture2DPixelFormat_L8, width, height, dimensions);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Texture2D::drawAtPoint(platform::Point point) const {
    drawAtPoint(point, 0.0f);
}

void Texture2D::drawAtPoint(platform::Point point, GLfloat depth) const {
    const GLfloat width = static_cast<GLfloat>(_width) * _maxS;
    const GLfloat height = static_cast<GLfloat>(_height) * _maxT;
    const GLfloat vertices[] = {
        point.x - width / 2, point.y - height / 2, depth,  //
        point.x + width / 2, point.y - height / 2, depth,  //
        point.x - width / 2, point.y + height / 2, depth,  //
        point.x + width / 2, point.y + height / 2, depth,  //
    };
    draw(vertices);
}

void Texture2D::drawInRect(platform::Rect rect) const {
    drawInRect(rect, 0.0f);
}

void Texture2D::drawInRect(platform::Rect rect, GLfloat depth) const {
    const GLfloat x = rect.origin.x, y = rect.origin.y;
    const GLfloat w = rect.size.width, h = rect.size.height;
    const GLfloat vertices[] = {
        x,     y,     depth,  //
        x + w, y,     depth,  //
        x,     y + h, depth,  //
        x + w, y + h, depth,  //
    };
    draw(vertices);
}

void Texture2D::draw(const GLfloat vertices[12]) const {
    const GLfloat coordinates[] = {0, _maxT, _maxS, _maxT, 0, 0, _maxS, 0};
    glBindTexture(GL_TEXTURE_2D, _name);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void Texture2D::preload() const {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    drawInRect(platform::makeRect(-2.0f, -2.0f, 0.1f, 0.1f));
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}
