#pragma once
// What the texture class's files share inside the library: the handles' insides, failure lines
// and error values, the start of every GL call, and where a path leads.

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "core/Failure.h"
#include "formats/pictures/ImageFile.h"
#include "gl/ContextKind.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "text/Font.h"
#include "texture2d/Texture2D.h"

struct texture2d::Image::Impl {
    std::shared_ptr<platform::Image> image;
    ImageOrientation orientation = ImageOrientation::Up;
    // The picture at its own depth, as stored (not turned upright), for fromFileKeepingDepth's
    // deep pictures; null otherwise.
    std::shared_ptr<const platform::DeepImage> deep;
};

struct texture2d::Font::Impl {
    std::shared_ptr<platform::Font> font;
};

namespace texture2d::detail {

// The failure line "METHOD: MESSAGE" through the sink, and the error value when asked for.
void fail(Error* error, ErrorKind kind, const char* method, const std::string& message);
// A line of its own wording (a GL error's), with the message for the error value.
void failWithLine(Error* error, ErrorKind kind, const std::string& line,
                  const std::string& message);
// A line "METHOD: MESSAGE" through the sink for a call that goes on and succeeds.
void note(const char* method, const std::string& message);
// fail(), or nothing at all when even that runs out of memory.
void failWithoutThrowing(Error* error, ErrorKind kind, const char* method,
                         const char* message) noexcept;
// Fills the error value only: for a failure whose line another call has printed.
void setError(Error* error, ErrorKind kind, const std::string& message);

// Runs a public call's body so that nothing is thrown across the library: running out of memory
// anywhere inside (a container, a string) is a failure like any other.
template <typename Body>
auto guarded(const char* method, Error* error, Body&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        failWithoutThrowing(error, ErrorKind::OutOfMemory, method, "out of memory");
    } catch (const std::exception& e) {
        failWithoutThrowing(error, ErrorKind::InvalidArgument, method, e.what());
    } catch (...) {
        failWithoutThrowing(error, ErrorKind::InvalidArgument, method, "an unknown failure");
    }
    return {};
}

// The public kind of a file or decoder's failure, from the kind it was given where it happened.
ErrorKind errorKindOf(platform::FailureKind kind);

// What a load learns of the current context when it begins, once for the whole load.
struct GLCall {
    platform::ContextKind kind;
    const void* context;  // currentContextIdentity()
    platform::GLLimits limits;
};

// Every call that makes a texture starts here: a context must be current (else the NoContext line
// and nothing), names released while it was not current are deleted, and an error the program's
// own GL calls left pending is taken aside (takePendingGLError). Inside a load that has begun on
// this thread (an image, file or text load handing its pixels to initWithData), that load's facts
// are answered as they are: nothing has touched GL since it checked.
std::optional<GLCall> beginGLCall(const char* method, Error* error);

// Takes the errors the program's own GL calls left pending out of GL's queue, the first kept for
// takePendingGLError(): for a call that checks glGetError() after its own calls.
void setPendingGLErrorAside();

// While it lives, the calls a load makes on this thread begin with `call` (see beginGLCall).
class NestedLoad {
public:
    explicit NestedLoad(const GLCall& call);
    ~NestedLoad();
    NestedLoad(const NestedLoad&) = delete;
    NestedLoad& operator=(const NestedLoad&) = delete;

private:
    const GLCall* outer_;
};

// A path as the loaders take it: absolute as it is; a bare name a main bundle resource when there
// is one, or when the bundle holds that name but it cannot be followed (a loop of symbolic links,
// a folder that may not be searched), so that opening it gives the system's reason; otherwise
// relative to the working directory. Empty for a name with a NUL byte.
std::string resolvePath(const std::string& path);

inline platform::ImageOrientation toPlatform(ImageOrientation o) {
    return static_cast<platform::ImageOrientation>(o);
}
inline ImageOrientation fromPlatform(platform::ImageOrientation o) {
    return static_cast<ImageOrientation>(o);
}

// The conversion of a decoded image, shared by the public call, the tests and the tools.
std::optional<Texture2D::ConvertedImage> convertImage(const platform::Image& image,
                                                      platform::ImageOrientation orientation,
                                                      bool sizeToFit,
                                                      Texture2DPixelFormat pixelFormat,
                                                      Error* error);
// With the options' colour choices: sRGB layouts, straight alpha, dithering.
std::optional<Texture2D::ConvertedImage> convertImage(const platform::Image& image,
                                                      platform::ImageOrientation orientation,
                                                      bool sizeToFit,
                                                      Texture2DPixelFormat pixelFormat,
                                                      const TextureOptions& options, Error* error);

// What a conversion asking for the picture's own size knows of the context: its largest side, and
// whether it takes sides other than powers of two.
struct PictureSizing {
    uint32_t largestSide = 0;
    bool nonPowerOfTwo = false;
};
// Whether the options ask for anything beyond the classic conversion (picture size, padding).
bool asksForPictureSizing(const TextureOptions& options);
// The current load's sizing facts (inside its NestedLoad).
PictureSizing currentPictureSizing();
// The image file a path load decodes: for a Native picture in a context that takes it, decoded
// toward the texture's largest side (a JPEG at a reduced scale, so that one past the decode caps
// loads in bounded memory), with *decodedScale the decoded picture's longer side over the file's;
// otherwise as always.
std::shared_ptr<platform::ImageFile> openImageFile(const std::string& path,
                                                   const TextureOptions& options,
                                                   std::string* reason, platform::FailureKind* kind,
                                                   float* decodedScale);
// The conversion with the options' picture size and padding. A Native picture where the context
// takes no such sides gets one failure line and the power-of-two rule.
std::optional<Texture2D::ConvertedImage> convertSizedImage(
    const platform::Image& image, platform::ImageOrientation orientation, bool sizeToFit,
    Texture2DPixelFormat pixelFormat, const TextureOptions& options, const PictureSizing& sizing,
    Error* error);

// The loaders' shared second halves, once the arguments are checked and a context is current
// (inside the loader's NestedLoad).
// *imageScale, when given, is the scale the picture was drawn at (ConvertedImage::imageScale).
// The two halves of initWithDecodedImage: the picture converted as the options ask (sized,
// padded, its colour as chosen), and the conversion uploaded.
std::optional<Texture2D::ConvertedImage> convertDecodedImage(
    const platform::Image& image, platform::ImageOrientation orientation, bool sizeToFit,
    Texture2DPixelFormat pixelFormat, const TextureOptions& options, Error* error);
std::shared_ptr<Texture2D> uploadConvertedImage(const Texture2D::ConvertedImage& converted,
                                                const TextureOptions& options, Error* error);
std::shared_ptr<Texture2D> initWithDecodedImage(const platform::Image& image,
                                                platform::ImageOrientation orientation,
                                                bool sizeToFit, Texture2DPixelFormat pixelFormat,
                                                const TextureOptions& options, Error* error,
                                                float* imageScale = nullptr);
// keepDeepColour's refusal, for the call `method` with these arguments, or null when it holds
// together: fitting, or a layout other than Automatic.
const char* deepColourRefusal(bool sizeToFit, Texture2DPixelFormat pixelFormat);
// A deep picture (as stored, turned upright by `orientation`) uploaded in RGBA16 or RGBA32F,
// placed as initWithImagePath places it; null after a line through `method` on failure.
std::shared_ptr<Texture2D> initWithDeepImage(const platform::DeepImage& deep,
                                             platform::ImageOrientation orientation,
                                             const TextureOptions& options, const char* method,
                                             Error* error, float* imageScale = nullptr);
// convertImage's pixels for a deep picture: as initWithDeepImage places it (Classic), or upright
// at its own size (Native, refused past maxSide); RGBA16 or RGBA32F, premultiplied.
std::optional<Texture2D::ConvertedImage> convertDeepImage(const platform::DeepImage& deep,
                                                          platform::ImageOrientation orientation,
                                                          const TextureOptions& options,
                                                          const char* method, Error* error);
// initWithImagePath with keepDeepColour: a picture of more than 8 bits a channel uploaded in 16-bit
// channels, any other as initWithDecodedImage makes it. Null on failure: the decoder's reason in
// *reason and *kind, or a line already printed with *error set.
std::shared_ptr<Texture2D> initWithImagePathKeepingDepth(const std::string& resolved,
                                                         Texture2DPixelFormat pixelFormat,
                                                         const TextureOptions& options,
                                                         Error* error, std::string* reason,
                                                         platform::FailureKind* kind);
std::shared_ptr<Texture2D> initWithStringAndFont(const std::string* string, Size dimensions,
                                                 TextAlignment alignment,
                                                 const platform::Font& font,
                                                 const TextureOptions& options, const GLCall& call,
                                                 Error* error);

// A handle around an image the library decoded itself.
std::shared_ptr<const Image> makeImage(std::shared_ptr<platform::Image> image,
                                       platform::ImageOrientation orientation,
                                       std::shared_ptr<const platform::DeepImage> deep = nullptr);

}  // namespace texture2d::detail
