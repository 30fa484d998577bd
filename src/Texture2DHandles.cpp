// The opaque handles the library hands out: decoded images and fonts.

#include <new>

#include "Texture2DSupport.h"
#include "formats/pictures/DeepPictures.h"
#include "formats/pictures/ImageFile.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/pictures/SvgDecoder.h"

namespace texture2d {
namespace {

// Gives the decoding calls one statement for a failure: it maps the platform kind through
// errorKindOf, fills the error value and returns a null handle. It goes through setError, so no
// failure line is emitted here.
std::shared_ptr<const Image> refuse(Error* error, platform::FailureKind kind,
                                    const std::string& reason) {
    detail::setError(error, detail::errorKindOf(kind), reason);
    return nullptr;
}

}  // namespace

Image::Image(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined in this file, where Texture2DSupport.h has made Impl a complete type; the unique_ptr
// needs that to delete it.
Image::~Image() = default;

// Builds a handle in two allocations, the Impl and then the Image that owns it, both with nothrow
// new. Either one failing gives a handle that tests false, with no error value set, so the callers
// report OutOfMemory themselves. The shared_ptr's own bookkeeping can still throw bad_alloc, which
// the callers' guarded() catches.
std::shared_ptr<const Image> detail::makeImage(std::shared_ptr<platform::Image> image,
                                               platform::ImageOrientation orientation,
                                               std::shared_ptr<const platform::DeepImage> deep) {
    auto impl = std::unique_ptr<Image::Impl>(new (std::nothrow) Image::Impl{
        std::move(image), fromPlatform(orientation), std::move(deep)});
    if (!impl) return nullptr;
    return std::shared_ptr<const Image>(new (std::nothrow) Image(std::move(impl)));
}

// Passes a value-initialised VectorSize, so both overloads share one body, with its guard and its
// messages.
std::shared_ptr<const Image> Image::fromFile(const std::string& path, Error* error) {
    return fromFile(path, VectorSize{}, error);
}

std::shared_ptr<const Image> Image::fromFile(const std::string& path, VectorSize vectorSize,
                                             Error* error) {
    return detail::guarded(
        "texture2d::Image::fromFile", error, [&]() -> std::shared_ptr<const Image> {
            // A std::string may hold a NUL, but a C file call reads its path only up to the first
            // one: "a.png" followed by a NUL and ".txt" would open "a.png". It is refused before
            // the decoder sees it.
            if (path.find('\0') != std::string::npos) {
                detail::setError(error, ErrorKind::InvalidArgument, "the path holds a NUL byte");
                return nullptr;
            }
            std::string reason;
            // The starting values stand if the decoder leaves them alone: a failure with no kind
            // given is reported as Corrupt, and a picture with no orientation given counts as Up.
            platform::FailureKind kind = platform::FailureKind::Corrupt;
            platform::ImageOrientation orientation = platform::ImageOrientation::Up;
            auto image = platform::decodeFileAtVectorSides(
                path, {vectorSize.width, vectorSize.height}, &reason, &orientation, &kind);
            if (!image) return refuse(error, kind, path + ": " + reason);
            auto handle = detail::makeImage(std::move(image), orientation);
            // makeImage gives no reason of its own, so the kind and the text are supplied here.
            if (!handle) return refuse(error, platform::FailureKind::OutOfMemory, "out of memory");
            return handle;
        });
}

std::shared_ptr<const Image> Image::fromFileKeepingDepth(const std::string& path, Error* error) {
    return detail::guarded(
        "texture2d::Image::fromFileKeepingDepth", error, [&]() -> std::shared_ptr<const Image> {
            if (path.find('\0') != std::string::npos) {
                detail::setError(error, ErrorKind::InvalidArgument, "the path holds a NUL byte");
                return nullptr;
            }
            std::string reason;
            platform::FailureKind kind = platform::FailureKind::Corrupt;
            platform::ImageOrientation orientation = platform::ImageOrientation::Up;
            // Shared from the start, since the handle may keep it; the decoder fills it through
            // the plain pointer below.
            auto deep = std::make_shared<platform::DeepImage>();
            auto image =
                platform::decodeFileKeepingDepth(path, deep.get(), &reason, &orientation, &kind);
            // A deep picture's 8 bits come from the 8-bit decoder itself, so they are fromFile's.
            if (!image && *deep)
                image = platform::Image::decodeFile(path, &reason, &orientation, &kind);
            // Reached with no image in two cases: the first decode gave neither 8-bit nor deep
            // pixels, or it gave deep pixels and the second decode failed. Both decodes write to
            // the same variables, so the reason is that of the last one to set it.
            if (!image) return refuse(error, kind, path + ": " + reason);
            // An empty DeepImage is dropped rather than stored, because depth() takes a non-null
            // pointer to mean deep pixels. The condition is evaluated before the move, so testing
            // *deep here is in order.
            auto handle =
                detail::makeImage(std::move(image), orientation, *deep ? std::move(deep) : nullptr);
            if (!handle) return refuse(error, platform::FailureKind::OutOfMemory, "out of memory");
            return handle;
        });
}

const std::vector<std::string>& Image::formatNames() {
    return platform::pictureFormatNames();
}

std::shared_ptr<const Image> Image::fromMemory(const void* bytes, size_t size, Error* error) {
    return detail::guarded(
        "texture2d::Image::fromMemory", error, [&]() -> std::shared_ptr<const Image> {
            // Tested apart from size: a null pointer is InvalidArgument even with size 0, while a
            // non-null pointer with size 0 goes on to the decoder.
            if (!bytes) {
                detail::setError(error, ErrorKind::InvalidArgument, "no bytes");
                return nullptr;
            }
            std::string reason;
            platform::FailureKind kind = platform::FailureKind::Corrupt;
            platform::ImageOrientation orientation = platform::ImageOrientation::Up;
            auto image = platform::Image::decodeMemory(static_cast<const uint8_t*>(bytes), size,
                                                       &reason, &orientation, &kind);
            if (!image) return refuse(error, kind, reason);
            auto handle = detail::makeImage(std::move(image), orientation);
            if (!handle) return refuse(error, platform::FailureKind::OutOfMemory, "out of memory");
            return handle;
        });
}

// The decoded image's own width, read without regard to orientation(); a caller who shows the
// picture turned a quarter must swap width and height. The image pointer is not tested here
// because the loaders above test it before they call makeImage.
uint32_t Image::width() const {
    return static_cast<uint32_t>(impl_->image->width());
}

uint32_t Image::height() const {
    return static_cast<uint32_t>(impl_->image->height());
}

ImageOrientation Image::orientation() const {
    return impl_->orientation;
}

bool Image::hasAlpha() const {
    return impl_->image->hasAlpha();
}

// The cast carries the number across, so ImageColourSpace and the platform's enum must keep the
// same values in the same order.
ImageColourSpace Image::colourSpace() const {
    return static_cast<ImageColourSpace>(impl_->image->declaredColour());
}

// Answers from the deep pixels kept beside the 8-bit image: without them the depth is Eight, with
// float samples Float, and with other samples Sixteen.
ImageDepth Image::depth() const {
    if (!impl_->deep) return ImageDepth::Eight;
    return impl_->deep->samples == platform::DeepSamples::Float ? ImageDepth::Float
                                                                : ImageDepth::Sixteen;
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<const Font> Font::fontWithName(const std::string& name, float pointSize,
                                               Error* error) {
    return detail::guarded(
        "texture2d::Font::fontWithName", error, [&]() -> std::shared_ptr<const Font> {
            std::string reason;
            auto font = platform::Font::fontWithName(name, pointSize, &reason);
            if (!font) {
                detail::setError(error, ErrorKind::NoSuchFont, reason);
                return nullptr;
            }
            // A failed Impl allocation skips the second one and leaves the handle null, so the
            // single test below covers both.
            auto impl = std::unique_ptr<Impl>(new (std::nothrow) Impl{std::move(font)});
            std::shared_ptr<const Font> handle(impl ? new (std::nothrow) Font(std::move(impl))
                                                    : nullptr);
            if (!handle) detail::setError(error, ErrorKind::OutOfMemory, "out of memory");
            return handle;
        });
}

// This getter and those below forward to the platform font without a null test; fontWithName
// builds a handle only around a font it has found.
std::string Font::fontName() const {
    return impl_->font->fontName();
}

std::string Font::familyName() const {
    return impl_->font->familyName();
}

float Font::pointSize() const {
    return impl_->font->pointSize();
}

float Font::ascender() const {
    return impl_->font->ascender();
}

float Font::descender() const {
    return impl_->font->descender();
}

float Font::lineHeight() const {
    return impl_->font->lineHeight();
}

}  // namespace texture2d
