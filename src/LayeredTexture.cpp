// LayeredTexture: cube maps, 2D arrays and volumes from texture files, every face, layer or slice
// of each level uploaded to its own target.

#include "texture2d/LayeredTexture.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "Texture2DSupport.h"
#include "Texture2DUpload.h"
#include "core/Log.h"
#include "formats/containers/TextureContainer.h"
#include "formats/pictures/PictureFrames.h"
#include "gl/CompressedTexture.h"
#include "gl/ContextKind.h"
#include "gl/FramebufferCalls.h"
#include "gl/QuadProgram.h"
#include "gl/TextureRelease.h"
#include "raster/PixelRows.h"
#include "texture2d/Image.h"
#include "texture2d/QuietCalls.h"
#include "texture2d/Texture2D.h"

namespace texture2d {
namespace {

// The six face targets are consecutive numbers in GL's order, so face n is kCubeFacePositiveX + n:
// face 3, -Y, is 0x8515 + 3 = 0x8518. The upload and the read-back both count on this.
constexpr GLenum kCubeMap = 0x8513, kCubeMapBinding = 0x8514, kCubeFacePositiveX = 0x8515,
                 kMaxCubeMapSize = 0x851C;
constexpr GLenum kArray2d = 0x8C1A, kArray2dBinding = 0x8C1D, kMaxArrayLayers = 0x88FF;
constexpr GLenum kVolume = 0x806F, kVolumeBinding = 0x806A, kMaxVolumeSize = 0x8073;
constexpr GLenum kMaxLevel = 0x813D, kSwizzleRgba = 0x8E46, kRed = 0x1903, kGreen = 0x1904;

// Each loader hands its own name to guarded, beginGLCall and fail, so a failure is reported under
// the method the caller used, even when it arises in the shared upload.
const char* const kFileMethod = "-[LayeredTexture initWithTextureFile:]";
const char* const kDataMethod = "-[LayeredTexture initWithTextureFileData:size:]";
const char* const kPictureMethod = "-[LayeredTexture initWithAnimatedPicture:]";
const char* const kCubePicturesMethod = "-[LayeredTexture initWithCubePictures:]";
const char* const kCubeCrossMethod = "-[LayeredTexture initWithCubeCross:]";

// A picture decoded, turned upright and converted to premultiplied RGBA8888 at its own sides.
std::optional<Texture2D::ConvertedImage> uprightPicture(const std::string& path, Error* why) {
    // On failure the result is empty and `why` tells the reason; the cube loaders then report it
    // again with the face or file it belongs to.
    const auto image = Image::fromFile(path, why);
    if (!image) return std::nullopt;
    // The cube loaders test the converted sides for squareness and copy by them, so pixelsWide and
    // pixelsHigh have to be the picture's own and not sides fitted to some texture size.
    TextureOptions own;
    own.imageSize = TextureOptions::ImageSize::Native;
    return Texture2D::convertImage(*image, image->orientation(), false,
                                   kTexture2DPixelFormat_RGBA8888, own, why);
}

// Where each face of a cross lies, in faces from the top left, and whether it is turned half a
// turn; GL's order, +X, -X, +Y, -Y, +Z, -Z.
struct CrossCell {
    // Counted in whole faces, not pixels: with faces of 100 pixels, column 2, row 1 starts at
    // pixel (200, 100).
    uint32_t column, row;
    bool turned;
};
constexpr CrossCell kHorizontalCross[6] = {{2, 1, false}, {0, 1, false}, {1, 0, false},
                                           {1, 2, false}, {1, 1, false}, {3, 1, false}};
// Differs from the horizontal table only in its last face: -Z hangs below the column at row 3
// instead of ending the middle row, and so lies turned in the picture.
constexpr CrossCell kVerticalCross[6] = {{2, 1, false}, {0, 1, false}, {1, 0, false},
                                         {1, 2, false}, {1, 1, false}, {1, 3, true}};

using TexImage3D = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum,
                            const void*);
using TexSubImage3D = void (*)(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei,
                               GLenum, GLenum, const void*);
using CompressedTexImage3D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint,
                                      GLsizei, const void*);
using FramebufferTextureLayer = void (*)(GLenum, GLenum, GLuint, GLint, GLint);

// Whatever is neither a cube nor an array counts as a volume, a plain 2D texture too, so the
// caller has to refuse the Plain shape before asking.
LayeredKind kindOf(platform::TextureShape shape) {
    return shape == platform::TextureShape::Cube    ? LayeredKind::Cube
           : shape == platform::TextureShape::Array ? LayeredKind::Array2D
                                                    : LayeredKind::Volume;
}

GLenum targetOf(LayeredKind kind) {
    return kind == LayeredKind::Cube ? kCubeMap : kind == LayeredKind::Array2D ? kArray2d : kVolume;
}

// Pairs with targetOf: this is the name to query for the texture now bound to that target, which
// upload saves and puts back.
GLenum bindingOf(LayeredKind kind) {
    return kind == LayeredKind::Cube      ? kCubeMapBinding
           : kind == LayeredKind::Array2D ? kArray2dBinding
                                          : kVolumeBinding;
}

const char* kindWords(LayeredKind kind) {
    return kind == LayeredKind::Cube      ? "cube maps"
           : kind == LayeredKind::Array2D ? "2D array textures"
                                          : "3D textures";
}

bool isDesktop(platform::ContextKind kind) {
    return kind == platform::ContextKind::DesktopCompatibility ||
           kind == platform::ContextKind::DesktopCore;
}

// What the current context lacks for textures of `kind`; empty when it has them.
std::string contextRefusal(LayeredKind kind, platform::ContextKind context) {
    using K = platform::ContextKind;
    // Versions are compared as major times ten plus minor, so 13 below stands for 1.3 and 30 for
    // 3.0.
    const char* name = platform::contextKindName(context);
    const int version = platform::currentContextVersion();
    const auto lacks = [&](const char* what) {
        // The kind goes in as a plural and the cause in brackets, giving for example "... has no
        // cube maps (before desktop GL 1.3)".
        return platform::format("this %s context has no %s (%s)", name, kindWords(kind), what);
    };
    switch (kind) {
        // Only ES 1 has to show the extension for cube maps; they are part of ES from 2.0 on.
        case LayeredKind::Cube:
            if (context == K::GLES1 &&
                !platform::currentContextHasExtension("GL_OES_texture_cube_map"))
                return lacks("no GL_OES_texture_cube_map");
            if (isDesktop(context) && version < 13) return lacks("before desktop GL 1.3");
            return {};
        case LayeredKind::Array2D:
            // Both older ES versions are refused outright, which is why upload never needs the OES
            // entry points for an array.
            if (context == K::GLES1 || context == K::GLES2)
                return lacks("OpenGL ES 3.0 and desktop GL 3.0 have them");
            if (isDesktop(context) && version < 30) return lacks("before desktop GL 3.0");
            return {};
        case LayeredKind::Volume:
            if (context == K::GLES1) return lacks("OpenGL ES 3.0 and desktop GL have them");
            // ES 2 has volumes only through this extension, whose functions carry the OES suffix;
            // upload picks the names to match.
            if (context == K::GLES2 && !platform::currentContextHasExtension("GL_OES_texture_3D"))
                return lacks("no GL_OES_texture_3D");
            if (isDesktop(context) && version < 12) return lacks("before desktop GL 1.2");
            return {};
    }
    return {};
}

// Whether the file's blocks go up decoded in software, as Texture2D decodes them: where the
// driver does not sample their layout, and always in a volume (GL takes the block layouts in 2D
// images, cube map faces and array layers only).
bool decodesBlocks(const platform::TextureLayoutFacts& facts, LayeredKind kind) {
    // Uncompressed layouts are never decoded. For a volume the driver is not even asked, so a
    // block layout it samples well in a cube map still goes up as RGBA in a volume.
    return facts.compressed() &&
           (kind == LayeredKind::Volume || !platform::driverSamples(facts.glFormat));
}

// Why the context cannot hold the file's layout or sides as they are; empty when it can.
std::string layoutRefusal(const platform::TextureContainer& file, LayeredKind kind,
                          platform::ContextKind context, const TextureOptions& options,
                          bool decoded, ErrorKind* errorKind) {
    // errorKind is set ahead of each group of checks, so a check has only to return its text. A
    // new check belongs under the kind it should report, and the last assignment clears the kind
    // when nothing was refused.
    const auto& facts = platform::textureLayoutFacts(file.layout);
    *errorKind = ErrorKind::Unsupported;
    if (const std::string why =
            upload::pvrtcRefusal(facts, file.width, file.height, decoded, errorKind);
        !why.empty())
        return why;
    // Compared by address: a different entry coming back means the context would want the pixels
    // in another layout. Nothing here converts them, so that is a refusal.
    if (&upload::layoutTaken(facts, context, options) != &facts)
        return platform::format("this %s context does not take %s",
                                platform::contextKindName(context), facts.name);
    if (facts.srgb && !facts.compressed() &&
        (context == platform::ContextKind::GLES1 || context == platform::ContextKind::GLES2))
        return platform::format("%s %s need OpenGL ES 3 or desktop GL", facts.name,
                                kindWords(kind));
    *errorKind = ErrorKind::Corrupt;
    // GL takes only square cube faces, so a file of 256 x 128 faces is reported as corrupt and not
    // as too large or unsupported.
    if (kind == LayeredKind::Cube && file.width != file.height)
        return platform::format("cube map faces of %u x %u are not square", file.width,
                                file.height);
    *errorKind = ErrorKind::TooLarge;
    // Both limits start at 0 and are tested only when above 0, so a driver that leaves one
    // unanswered is not taken to allow nothing.
    GLint side = 0, extent = 0;
    glGetIntegerv(kind == LayeredKind::Cube     ? kMaxCubeMapSize
                  : kind == LayeredKind::Volume ? kMaxVolumeSize
                                                : GL_MAX_TEXTURE_SIZE,
                  &side);
    if (kind == LayeredKind::Array2D) glGetIntegerv(kMaxArrayLayers, &extent);
    // A volume has one limit for all three sides, so its slices are held to the same number as its
    // width and height. A cube leaves extent at 0, as its number of faces is fixed.
    if (kind == LayeredKind::Volume) extent = side;
    const uint32_t images = kind == LayeredKind::Array2D ? file.layers : file.depth;
    // The width and height are those of level 0, the largest, so passing here covers the smaller
    // levels too. With a limit of 2048, a 4096 x 16 image is refused for its width alone.
    if (side > 0 && (file.width > uint32_t(side) || file.height > uint32_t(side)))
        return platform::format("%u x %u pixels is more than this driver takes (%d a side)",
                                file.width, file.height, side);
    if (extent > 0 && kind != LayeredKind::Cube && images > uint32_t(extent))
        return platform::format("%u %s is more than this driver takes (%d)", images,
                                kind == LayeredKind::Array2D ? "layers" : "slices", extent);
    *errorKind = ErrorKind::None;
    return {};
}

// Returns the text of the first fault, or nullptr when the options can be used. It needs no GL, so
// upload asks it before looking at the context.
const char* invalidOptions(const TextureOptions& o, bool compressed, bool ownLevels) {
    // An enum can hold a number that has no enumerator, so the values are compared with the known
    // ones. glWrap relies on this, as it turns anything but ClampToEdge into repeat.
    const auto wrapOk = [](Wrap w) { return w == Wrap::Repeat || w == Wrap::ClampToEdge; };
    if (!wrapOk(o.wrapS) || !wrapOk(o.wrapT)) return "no such wrap mode";
    if (o.magFilter != Filter::Nearest && o.magFilter != Filter::Linear)
        return "the magnification filter is Nearest or Linear";
    // The range test depends on the order of the Filter enumerators: Nearest and Linear first,
    // then the mipmap filters, with LinearMipmapLinear last.
    if (o.minFilter < Filter::Nearest || o.minFilter > Filter::LinearMipmapLinear)
        return "no such minification filter";
    if (o.minFilter > Filter::Linear && !o.mipmaps)
        return "a mipmap minification filter needs mipmaps";
    // Generating levels would mean compressing each one again, so a compressed file must bring its
    // own. A single level passes only when it is already the whole chain, as at 1 x 1.
    if (o.mipmaps && compressed && !ownLevels)
        return "its one compressed level is not a whole chain, and compressed levels cannot be "
               "generated";
    return nullptr;
}

// The internal format, format and type uncompressed images go to GL in; in a desktop core profile
// luminance and alpha become red and green, read back through the swizzle.
struct PixelFormats {
    // GL takes these three together, and in a core profile all of them change at once. `swizzled`
    // tells upload that the channels then sit in red and green and need applySwizzle.
    GLint internal;
    GLenum format, type;
    bool swizzled = false;
};

PixelFormats pixelFormats(const platform::TextureLayoutFacts& facts,
                          platform::ContextKind context) {
    const GLenum legacy = facts.glFormat;
    // Core profiles dropped luminance and alpha textures, so the same bytes go up under a red or
    // red-green format. Other contexts still take the old formats and fall through to the cases
    // below.
    if (context == platform::ContextKind::DesktopCore &&
        (legacy == GL_LUMINANCE || legacy == GL_ALPHA || legacy == GL_LUMINANCE_ALPHA)) {
        const GLenum core = platform::coreFormatFor(legacy);
        return {GLint(core), core, GL_UNSIGNED_BYTE, true};
    }
    // An sRGB layout uses its own format as the internal one only; the pixel format describing the
    // bytes in memory comes from srgbPixelFormat.
    if (facts.srgb) return {GLint(facts.glFormat), platform::srgbPixelFormat(facts), facts.glType};
    return {GLint(facts.glFormat), facts.glPixelFormat(), facts.glType};
}

// Works on the texture bound to `target`. The array tells where each of red, green, blue and alpha
// is read from. A luminance-alpha texel of 200 and 128, stored as red 200 and green 128, samples
// as (200, 200, 200, 128).
void applySwizzle(GLenum target, GLenum legacy) {
    GLint swizzle[4] = {kRed, kRed, kRed, GL_ONE};
    // An alpha texture samples as black with the stored red as its alpha, as the old format did.
    if (legacy == GL_ALPHA) swizzle[0] = swizzle[1] = swizzle[2] = GL_ZERO, swizzle[3] = kRed;
    if (legacy == GL_LUMINANCE_ALPHA) swizzle[3] = kGreen;
    glTexParameteriv(target, kSwizzleRgba, swizzle);
}

GLint glWrap(Wrap wrap) {
    return wrap == Wrap::ClampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

}  // namespace

// Gives nullptr for a value outside the enumerators, so a caller that prints the name has to allow
// for it.
const char* layeredKindName(LayeredKind kind) {
    switch (kind) {
        case LayeredKind::Cube:
            return "Cube";
        case LayeredKind::Array2D:
            return "Array2D";
        case LayeredKind::Volume:
            return "Volume";
    }
    return nullptr;
}

// The name is released against the context kept at creation, since a texture name has meaning only
// there and another context may be current by now. Failed uploads pass through here as well, when
// their half-made object is dropped.
LayeredTexture::~LayeredTexture() {
    platform::releaseTextureName(name_, context_);
}

unsigned int LayeredTexture::target() const {
    return targetOf(kind_);
}

// Being nested, it can reach what LayeredTexture keeps private, so upload can fill in the fields
// directly. It is declared ahead of the loaders because all of them end in it.
struct LayeredTexture::Upload {
    static std::shared_ptr<LayeredTexture> upload(const platform::TextureContainer& file,
                                                  const char* method, const std::string& source,
                                                  const TextureOptions& options,
                                                  const detail::GLCall& call, Error* error);
};

// Reads the file into a container and hands it to Upload::upload, which does the checking and all
// the GL work. The result is null on failure.
std::shared_ptr<LayeredTexture> LayeredTexture::initWithTextureFile(const std::string& path,
                                                                    const TextureOptions& options,
                                                                    Error* error) {
    return detail::guarded(kFileMethod, error, [&]() -> std::shared_ptr<LayeredTexture> {
        // Comes before the file is read: without a usable GL call there is nothing to load for.
        // `call` also carries the context and its kind to upload, so it has to outlive that call.
        const auto call = detail::beginGLCall(kFileMethod, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        const std::string resolved = detail::resolvePath(path);
        // Stands for the case where resolvePath gives back an empty string and the reader never
        // runs; when the reader does run, it is given `reason` and `failure` to fill in.
        std::string reason = "the path holds a NUL byte";
        platform::FailureKind failure = platform::FailureKind::Corrupt;
        // The mipmaps option goes to the reader too, as it decides whether smaller levels are
        // wanted from the file.
        const auto file = resolved.empty() ? std::nullopt
                                           : platform::readLayeredTextureContainer(
                                                 resolved, &reason, options.mipmaps, &failure);
        // Messages quote the path as the caller wrote it, not the resolved one.
        const std::string source = "at path \"" + path + "\"";
        if (!file) {
            detail::fail(
                error, resolved.empty() ? ErrorKind::InvalidArgument : detail::errorKindOf(failure),
                kFileMethod, "Failed loading texture file " + source + ": " + reason);
            return nullptr;
        }
        return Upload::upload(*file, kFileMethod, "texture file " + source, options, *call, error);
    });
}

// The same path as loading by file name, with the bytes parsed from memory. A null pointer is
// refused here; a size of 0 with a pointer is left to the parser to judge.
std::shared_ptr<LayeredTexture> LayeredTexture::initWithTextureFileData(
    const void* bytes, size_t size, const TextureOptions& options, Error* error) {
    return detail::guarded(kDataMethod, error, [&]() -> std::shared_ptr<LayeredTexture> {
        const auto call = detail::beginGLCall(kDataMethod, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        const std::string source = platform::format("from memory (%zu bytes)", size);
        if (!bytes) {
            detail::fail(error, ErrorKind::InvalidArgument, kDataMethod,
                         "Failed loading texture file " + source + ": no bytes");
            return nullptr;
        }
        std::string reason;
        platform::FailureKind failure = platform::FailureKind::Corrupt;
        const auto file = platform::parseLayeredTextureContainer(
            static_cast<const uint8_t*>(bytes), size, &reason, options.mipmaps, &failure);
        if (!file) {
            detail::fail(error, detail::errorKindOf(failure), kDataMethod,
                         "Failed loading texture file " + source + ": " + reason);
            return nullptr;
        }
        return Upload::upload(*file, kDataMethod, "texture file " + source, options, *call, error);
    });
}

// Turns an animation into an array texture with one layer per frame, in the order of the frames,
// so that a frame's number is its layer.
std::shared_ptr<LayeredTexture> LayeredTexture::initWithAnimatedPicture(
    const std::string& path, const TextureOptions& options, Error* error) {
    return detail::guarded(kPictureMethod, error, [&]() -> std::shared_ptr<LayeredTexture> {
        const auto call = detail::beginGLCall(kPictureMethod, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        const std::string resolved = detail::resolvePath(path);
        std::string reason = "the path holds a NUL byte";
        platform::FailureKind failure = platform::FailureKind::Corrupt;
        auto frames = resolved.empty() ? std::nullopt
                                       : platform::readPictureFrames(resolved, &reason, &failure);
        const std::string source = "animated picture at path \"" + path + "\"";
        if (!frames) {
            detail::fail(
                error, resolved.empty() ? ErrorKind::InvalidArgument : detail::errorKindOf(failure),
                kPictureMethod, "Failed loading " + source + ": " + reason);
            return nullptr;
        }
        // The frames as the layers of one level of a texture file.
        platform::TextureContainer layers;
        // Only level 0 is filled in. With no smaller levels given, upload has GL generate the rest
        // when the options ask for mipmaps.
        layers.kind = "frames";
        layers.shape = platform::TextureShape::Array;
        layers.layers = frames->count();
        layers.layout = platform::TextureLayout::RGBA8888;
        layers.width = frames->width;
        layers.height = frames->height;
        layers.premultiplied = true;
        // The pixels are moved, not copied, so from here on the container owns them; the frame
        // count and sides were taken before.
        layers.level0 = std::move(frames->pixels);
        layers.level0Size = frames->size;
        auto self = Upload::upload(layers, kPictureMethod, source, options, *call, error);
        // The delays stay with `frames` until the texture exists, so a failed upload has nothing
        // to undo.
        if (self) self->frameDelays_ = std::move(frames->delaysMs);
        return self;
    });
}

namespace {

// Six faces of `side` x `side` premultiplied RGBA8888 as the one level of a cube map file.
platform::TextureContainer cubeOf(uint32_t side, std::unique_ptr<uint8_t[]> faces) {
    // The buffer must hold all six faces one after another without padding, as its length is
    // worked out here and not checked: for a side of 64 that is 64 * 64 * 4 * 6 = 98304 bytes,
    // 16384 a face.
    platform::TextureContainer cube;
    cube.kind = "pictures";
    cube.shape = platform::TextureShape::Cube;
    cube.faces = 6;
    cube.layout = platform::TextureLayout::RGBA8888;
    cube.width = cube.height = side;
    cube.premultiplied = true;
    cube.level0Size = size_t(side) * side * 4 * 6;
    cube.level0 = std::move(faces);
    return cube;
}

}  // namespace

// The pictures are taken in GL's face order, +X, -X, +Y, -Y, +Z, -Z, since a path's index becomes
// its face number. They are decoded one at a time and gathered into one buffer, which goes up as a
// one-level cube map.
std::shared_ptr<LayeredTexture> LayeredTexture::initWithCubePictures(
    const std::vector<std::string>& paths, const TextureOptions& options, Error* error) {
    const char* method = kCubePicturesMethod;
    return detail::guarded(method, error, [&]() -> std::shared_ptr<LayeredTexture> {
        const auto call = detail::beginGLCall(method, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        // Checked before any picture is decoded; the loop and the message that names paths[0]
        // index the vector without looking at its size again.
        if (paths.size() != 6) {
            detail::fail(error, ErrorKind::InvalidArgument, method,
                         platform::format("a cube map is six pictures, not %zu", paths.size()));
            return nullptr;
        }
        std::unique_ptr<uint8_t[]> faces;
        uint32_t side = 0;
        for (size_t face = 0; face < 6; ++face) {
            const std::string source =
                "cube map face " + std::to_string(face) + " at path \"" + paths[face] + "\"";
            // The picture's failure is caught in an Error of its own, so that the caller's one can
            // name the face, the path and this method along with the reason.
            Error why;
            const auto picture = uprightPicture(detail::resolvePath(paths[face]), &why);
            if (!picture) {
                detail::fail(error, why.kind, method,
                             "Failed loading " + source + ": " + why.message);
                return nullptr;
            }
            const uint32_t w = picture->pixelsWide, h = picture->pixelsHigh;
            // Face 0 has only to be square, and it sets the side. The later ones must match it,
            // because the copy below takes side * side pixels from each whatever its real size.
            if (w != h || (face > 0 && w != side)) {
                detail::fail(
                    error, ErrorKind::InvalidArgument, method,
                    platform::format(
                        "Failed loading %s: %u x %u, where the faces of a "
                        "cube map are square and of one size%s",
                        source.c_str(), w, h,
                        face > 0 ? platform::format(" (face 0 is %u x %u)", side, side).c_str()
                                 : ""));
                return nullptr;
            }
            // The buffer waits for the first picture, as the side is not known before. The product
            // starts in size_t because the square of a large side would not fit in 32 bits.
            if (face == 0) {
                side = w;
                faces = platform::pixelrows::allocate(size_t(side) * side * 4 * 6);
                if (!faces) {
                    detail::fail(error, ErrorKind::OutOfMemory, method, "out of memory");
                    return nullptr;
                }
            }
            // Faces lie end to end: with a side of 256, face 2 starts at byte 2 * 256 * 256 * 4 =
            // 524288.
            std::memcpy(faces.get() + face * size_t(side) * side * 4, picture->pixels.get(),
                        size_t(side) * side * 4);
        }
        return Upload::upload(cubeOf(side, std::move(faces)), method,
                              "cube map of six pictures, \"" + paths[0] + "\" first", options,
                              *call, error);
    });
}

// Cuts the six faces out of one unfolded picture. The proportions alone decide whether it is a
// horizontal or a vertical cross; the cells outside the cross are never read.
std::shared_ptr<LayeredTexture> LayeredTexture::initWithCubeCross(const std::string& path,
                                                                  const TextureOptions& options,
                                                                  Error* error) {
    const char* method = kCubeCrossMethod;
    return detail::guarded(method, error, [&]() -> std::shared_ptr<LayeredTexture> {
        const auto call = detail::beginGLCall(method, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        const std::string source = "cube map cross at path \"" + path + "\"";
        Error why;
        const auto picture = uprightPicture(detail::resolvePath(path), &why);
        if (!picture) {
            detail::fail(error, why.kind, method, "Failed loading " + source + ": " + why.message);
            return nullptr;
        }
        const uint32_t w = picture->pixelsWide, h = picture->pixelsHigh;
        // The sides must divide evenly and give the same face size both ways: 400 x 300 gives 100
        // and 100, while 400 x 600 gives 100 and 200 and is refused. With w above 0 the two shapes
        // exclude each other, and the side is at least 1.
        const bool horizontal = w % 4 == 0 && h % 3 == 0 && w / 4 == h / 3 && w > 0;
        const bool vertical = w % 3 == 0 && h % 4 == 0 && w / 3 == h / 4 && w > 0;
        if (!horizontal && !vertical) {
            detail::fail(error, ErrorKind::InvalidArgument, method,
                         platform::format("Failed loading %s: %u x %u is not a cross of square "
                                          "faces, 4 x 3 or 3 x 4 of them",
                                          source.c_str(), w, h));
            return nullptr;
        }
        const uint32_t side = horizontal ? w / 4 : w / 3;
        const CrossCell* cells = horizontal ? kHorizontalCross : kVerticalCross;
        const size_t faceBytes = size_t(side) * side * 4;
        auto faces = platform::pixelrows::allocate(faceBytes * 6);
        if (!faces) {
            detail::fail(error, ErrorKind::OutOfMemory, method, "out of memory");
            return nullptr;
        }
        const uint8_t* from = picture->pixels.get();
        for (size_t face = 0; face < 6; ++face) {
            const CrossCell& cell = cells[face];
            uint8_t* to = faces.get() + face * faceBytes;
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x) {
                    // Half a turn reverses both axes, so the first pixel of a turned face comes
                    // from the last pixel of its cell. It is copied pixel by pixel for that
                    // reason.
                    const uint32_t sx = cell.turned ? side - 1 - x : x;
                    const uint32_t sy = cell.turned ? side - 1 - y : y;
                    // Rows are as long as the whole picture, w, and not as one face. For +X of a
                    // 400 x 300 cross, the first pixel is at (100 * 400 + 200) * 4 = byte 160800.
                    const size_t at =
                        (size_t(cell.row * side + sy) * w + cell.column * side + sx) * 4;
                    std::memcpy(to + (size_t(y) * side + x) * 4, from + at, 4);
                }
        }
        return Upload::upload(cubeOf(side, std::move(faces)), method, source, options, *call,
                              error);
    });
}

// The common end of all loaders. Everything that can be refused without a texture is refused
// first; then the levels go up, the filters are set to suit the levels held, and the fields are
// filled in only after GL has reported no error.
std::shared_ptr<LayeredTexture> LayeredTexture::Upload::upload(
    const platform::TextureContainer& file, const char* method, const std::string& source,
    const TextureOptions& options, const detail::GLCall& call, Error* error) {
    // Once `self` exists, returning through this drops its only reference, and the destructor
    // releases the texture name. The GL bindings are not its concern: they must be put back before
    // it is called.
    const auto refuse = [&](ErrorKind kind, const std::string& why) {
        detail::fail(error, kind, method, "Failed loading " + source + ": " + why);
        return nullptr;
    };
    // Has to come before kindOf, which would take a plain texture for a volume.
    if (file.shape == platform::TextureShape::Plain)
        return refuse(ErrorKind::Unsupported,
                      "a plain 2D texture, not a cube map, array or volume (Texture2D loads it)");
    const LayeredKind kind = kindOf(file.shape);
    const auto& facts = platform::textureLayoutFacts(file.layout);
    // True when the file brings smaller levels, or when level 0 is 1 x 1 and there are none to
    // bring. invalidOptions needs it to judge a compressed file for which mipmaps are asked.
    const bool ownLevels =
        !file.smallerLevels.empty() || platform::textureChainLevels(file.width, file.height) == 1;
    if (const char* why = invalidOptions(options, facts.compressed(), ownLevels))
        return refuse(ErrorKind::InvalidArgument, why);
    // Comes before layoutRefusal, which queries the limits of this kind: a context without the
    // kind would answer such a query with a GL error.
    if (const std::string why = contextRefusal(kind, call.kind); !why.empty())
        return refuse(ErrorKind::Unsupported, why);
    const bool decoded = decodesBlocks(facts, kind);
    ErrorKind layoutKind = ErrorKind::None;
    if (const std::string why = layoutRefusal(file, kind, call.kind, options, decoded, &layoutKind);
        !why.empty())
        return refuse(layoutKind, why);

    TexImage3D texImage3D = nullptr;
    TexSubImage3D texSubImage3D = nullptr;
    CompressedTexImage3D compressedTexImage3D = nullptr;
    // Cube faces go up through glTexImage2D, so only arrays and volumes need these. They are
    // fetched at run time, and all three are required, whichever of them this file will use.
    if (kind != LayeredKind::Cube) {
        const bool oes = call.kind == platform::ContextKind::GLES2;
        if (!platform::fetchEntryPoint(texImage3D, oes ? "glTexImage3DOES" : "glTexImage3D") ||
            !platform::fetchEntryPoint(texSubImage3D,
                                       oes ? "glTexSubImage3DOES" : "glTexSubImage3D") ||
            !platform::fetchEntryPoint(
                compressedTexImage3D, oes ? "glCompressedTexImage3DOES" : "glCompressedTexImage3D"))
            return refuse(ErrorKind::Unsupported, "the driver has no glTexImage3D");
    }

    // Allocated without throwing, so that running out of memory becomes an ordinary refusal. The
    // context is stored before the name is generated, so the destructor can release the name
    // whichever way this ends.
    std::shared_ptr<LayeredTexture> self(new (std::nothrow) LayeredTexture());
    if (!self) return refuse(ErrorKind::OutOfMemory, "out of memory");
    self->context_ = call.context;
    self->kind_ = kind;
    const GLenum target = targetOf(kind);
    glGenTextures(1, &self->name_);
    // The caller's binding and unpack alignment are saved here and restored below, on the failing
    // path as well, so that loading a texture does not disturb drawing code that relies on them.
    GLint saveName = 0, alignment = 4;
    glGetIntegerv(bindingOf(kind), &saveName);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glBindTexture(target, self->name_);
    // Rows in the container follow each other without padding. At the default alignment of 4, GL
    // would step 12 bytes for a row of three RGB pixels that holds only 9, and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const PixelFormats formats = pixelFormats(facts, call.kind);
    // smallerLevels starts with level 1, so level n is its entry n - 1 and level 0 is kept apart.
    const uint32_t levels = uint32_t(file.smallerLevels.size()) + 1;
    // The level whose blocks did not decode, when one did not.
    std::optional<uint32_t> undecoded;
    // Ends early when a level does not decode, as the texture is then thrown away.
    for (uint32_t level = 0; level < levels && !undecoded; ++level) {
        const uint8_t* data =
            level == 0 ? file.level0.get() : file.smallerLevels[level - 1].bytes.get();
        const size_t size = level == 0 ? file.level0Size : file.smallerLevels[level - 1].size;
        const auto width = GLsizei(platform::textureLevelSide(file.width, level));
        const auto height = GLsizei(platform::textureLevelSide(file.height, level));
        // Asked for each level because a volume loses slices on the way down, while a cube keeps
        // its faces and an array its layers. The images of a level are of equal length, so
        // dividing gives the size of one.
        const uint32_t images = file.imagesAt(level);
        const size_t imageSize = size / images;
        if (decoded) {
            // One image decoded at a time, into the level GL holds for them all.
            const auto internal = GLint(platform::decodedInternalFormat(facts, call.kind));
            // A null pointer makes GL reserve the level without filling it; each decoded image is
            // then written into its own layer or slice. A cube needs no such step, since each face
            // is an image of its own.
            if (kind != LayeredKind::Cube)
                texImage3D(target, GLint(level), internal, width, height, GLsizei(images), 0,
                           GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            for (uint32_t image = 0; image < images && !undecoded; ++image) {
                const auto rgba = platform::decodedBlocks(facts, width, height, GLsizei(imageSize),
                                                          data + image * imageSize);
                // Remembering the level stops both loops, and lets the refusal name it after the
                // GL state has been restored.
                if (!rgba)
                    undecoded = level;
                else if (kind == LayeredKind::Cube)
                    glTexImage2D(kCubeFacePositiveX + image, GLint(level), internal, width, height,
                                 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
                else
                    texSubImage3D(target, GLint(level), 0, 0, GLint(image), width, height, 1,
                                  GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
            }
        } else if (kind == LayeredKind::Cube) {
            for (uint32_t face = 0; face < 6; ++face) {
                const uint8_t* image = data + face * imageSize;
                if (facts.compressed())
                    glCompressedTexImage2D(kCubeFacePositiveX + face, GLint(level), facts.glFormat,
                                           width, height, 0, GLsizei(imageSize), image);
                else
                    glTexImage2D(kCubeFacePositiveX + face, GLint(level), formats.internal, width,
                                 height, 0, formats.format, formats.type, image);
            }
        } else if (facts.compressed()) {
            // The blocks of all images go up in one call, so GL is told the size of the whole
            // level and not of one image, unlike the cube faces above.
            compressedTexImage3D(target, GLint(level), facts.glFormat, width, height,
                                 GLsizei(images), 0, GLsizei(size), data);
        } else {
            texImage3D(target, GLint(level), formats.internal, width, height, GLsizei(images), 0,
                       formats.format, formats.type, data);
        }
    }
    // Restored before the decoding result is looked at, so success and failure both leave the
    // alignment as it was.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (undecoded) {
        // This path leaves before the common restore below, so it has to put the binding back
        // itself.
        glBindTexture(target, GLuint(saveName));
        return refuse(
            ErrorKind::Corrupt,
            platform::format("the %s blocks of level %u (%u x %u) do not decode", facts.name,
                             *undecoded, platform::textureLevelSide(file.width, *undecoded),
                             platform::textureLevelSide(file.height, *undecoded)));
    }
    if (formats.swizzled) applySwizzle(target, facts.glFormat);
    // These calls act on the bound texture, so every one of them has to come before the caller's
    // binding is restored.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                    options.magFilter == Filter::Nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, glWrap(options.wrapS));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, glWrap(options.wrapT));
    // The levels the texture holds are the levels it samples: a chain that stops short of 1 x 1
    // is capped where the context lets it be (every context that has arrays and volumes).
    const bool canCap =
        call.kind != platform::ContextKind::GLES1 && call.kind != platform::ContextKind::GLES2;
    // The number of levels the finished texture will have: those uploaded, unless GL generates
    // more below.
    uint32_t held = levels;
    // Levels are generated only when the file brought just one. Levels from a file are kept as
    // they are, even if they stop short of 1 x 1.
    if (options.mipmaps && levels == 1 && !facts.compressed() &&
        platform::textureChainLevels(file.width, file.height) > 1) {
        platform::generateMipmap(target);
        // A volume's chain runs until its depth is 1 as well, so the larger of width and depth is
        // counted: 32 x 32 x 64 has 7 levels, where its width and height alone would give 6.
        held = platform::textureChainLevels(
            kind == LayeredKind::Volume ? std::max(file.width, file.depth) : file.width,
            file.height);
    }
    // The cap is the number of the last level, counted from 0, so 7 levels give 6. Without it GL
    // would expect levels down to 1 x 1 and treat a shorter chain as incomplete under a mipmap
    // filter.
    if (canCap) glTexParameteri(target, kMaxLevel, GLint(held - 1));
    const bool wholeChain =
        held == platform::textureChainLevels(
                    kind == LayeredKind::Volume ? std::max(file.width, file.depth) : file.width,
                    file.height);
    // Where the chain is short and cannot be capped, as in ES 1 and 2, a mipmap filter would leave
    // the texture incomplete. It then falls back to sampling level 0 alone, with Linear unless
    // Nearest itself was asked for.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                    options.mipmaps && (wholeChain || canCap)
                        ? upload::minificationFilter(options.minFilter)
                        : (options.minFilter == Filter::Nearest ? GL_NEAREST : GL_LINEAR));
    glBindTexture(target, GLuint(saveName));
    // GL keeps an error until it is read, so one check here covers the uploads and the parameters
    // alike. The caller's binding is already back, so returning is enough.
    if (const GLenum err = glGetError(); err != GL_NO_ERROR)
        return refuse(err == GL_OUT_OF_MEMORY ? ErrorKind::OutOfMemory : ErrorKind::GLError,
                      platform::format("OpenGL error 0x%04X uploading its %s", err,
                                       kind == LayeredKind::Cube      ? "faces"
                                       : kind == LayeredKind::Array2D ? "layers"
                                                                      : "slices"));
    // The cast relies on the pixel formats and the container's layouts having the same numbers;
    // the two enums have to be changed together.
    self->format_ = static_cast<Texture2DPixelFormat>(file.layout);
    self->width_ = file.width;
    self->height_ = file.height;
    self->faces_ = file.faces;
    self->layers_ = file.layers;
    self->depth_ = file.depth;
    // Counts the generated levels too, so it can be larger than what the file held;
    // readTexelsRgba8 checks its level against it.
    self->levels_ = held;
    self->levelsSkipped_ = file.levelsSkipped;
    self->premultiplied_ = file.premultiplied;
    // Lets the read-back tell blocks that GL holds as RGBA from blocks it holds compressed, as the
    // pixel format names the file's layout in both cases.
    self->decoded_ = decoded;
    return self;
}

// Attaches one image of one level to a temporary framebuffer and reads it back as RGBA bytes, rows
// in the order they were uploaded. A failure gives an empty vector with the reason in `error`. The
// context that holds the texture must be current.
std::vector<uint8_t> readTexelsRgba8(const LayeredTexture& texture, uint32_t image, uint32_t level,
                                     Error* error) {
    return quiet::reporting(error, [&](Error* why) -> std::vector<uint8_t> {
        const platform::ContextKind kind = platform::currentContextKind();
        if (kind == platform::ContextKind::None) {
            quiet::setError(why, ErrorKind::NoContext, "no GL context is current");
            return {};
        }
        // A volume has fewer slices at each smaller level, so the bound depends on the level: 16
        // slices at level 0 are 4 at level 2, and image 4 is refused there. Faces and layers stay
        // the same in number.
        const uint32_t images = texture.kind() == LayeredKind::Volume
                                    ? platform::textureLevelSide(texture.depth(), level)
                                    : texture.images();
        // The message gives 0 images for a level that does not exist, since the count worked out
        // above means nothing then.
        if (!texture.name() || level >= texture.mipmapLevels() || image >= images) {
            quiet::setError(why, ErrorKind::InvalidArgument,
                            platform::format("no image %u of level %u: the texture has %u "
                                             "levels, and %u images at that level",
                                             image, level, texture.mipmapLevels(),
                                             level < texture.mipmapLevels() ? images : 0));
            return {};
        }
        const auto* facts = upload::layoutFacts(texture.pixelFormat());
        const GLenum legacy = facts->glFormat;
        // Blocks decoded on loading are held as RGBA and can be read. Luminance and alpha are
        // refused even where they were uploaded as red and green: the swizzle applies to sampling,
        // so a framebuffer would show the raw channels.
        if ((facts->compressed() && !texture.decodedInSoftware()) || facts->deep() ||
            legacy == GL_LUMINANCE || legacy == GL_ALPHA || legacy == GL_LUMINANCE_ALPHA) {
            quiet::setError(
                why, ErrorKind::Unsupported,
                platform::format("%s texels cannot be read from a framebuffer", facts->name));
            return {};
        }
        const auto& calls = platform::framebufferCalls(kind);
        FramebufferTextureLayer attachLayer = nullptr;
        // Cube faces are attached by their own 2D targets, so the layer function is looked up, and
        // its absence matters, only for arrays and volumes.
        if (!calls.loaded() ||
            (texture.kind() != LayeredKind::Cube &&
             !platform::fetchEntryPoint(attachLayer, "glFramebufferTextureLayer"))) {
            quiet::setError(why, ErrorKind::Unsupported,
                            "the context has no framebuffer objects to attach the image to");
            return {};
        }
        // Goes ahead of the first GL call here, as the glGetError at the end would otherwise pick
        // up an error left from earlier and blame the read for it.
        detail::setPendingGLErrorAside();
        const auto width = GLsizei(platform::textureLevelSide(texture.pixelsWide(), level));
        const auto height = GLsizei(platform::textureLevelSide(texture.pixelsHigh(), level));
        // The caller's framebuffer and pack alignment, put back below whether or not the read
        // succeeds.
        GLint previous = 0, packAlignment = 4;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        GLuint framebuffer = 0;
        calls.genFramebuffers(1, &framebuffer);
        calls.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
        // For a cube, `image` selects the face target; for the other kinds it is the layer or
        // slice number.
        if (texture.kind() == LayeredKind::Cube)
            calls.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                       kCubeFacePositiveX + image, texture.name(), GLint(level));
        else
            attachLayer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, texture.name(), GLint(level),
                        GLint(image));
        std::vector<uint8_t> rgba;
        const bool complete =
            calls.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
        // Reading from an incomplete framebuffer is a GL error, so the read is skipped and the
        // refusal is made after the cleanup.
        if (complete) {
            rgba.resize(size_t(width) * size_t(height) * 4);
            // The vector has room for rows without padding. Under a pack alignment of 8, a row of
            // 3 pixels, 12 bytes long, would take 16, and GL would write past the end.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        }
        // Comes before the returns below, so that neither of them leaves the temporary framebuffer
        // bound or undeleted.
        calls.bindFramebuffer(GL_FRAMEBUFFER_OES, GLuint(previous));
        calls.deleteFramebuffers(1, &framebuffer);
        if (!complete) {
            quiet::setError(
                why, ErrorKind::Unsupported,
                platform::format("no framebuffer can be made of a %s image", facts->name));
            return {};
        }
        if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
            quiet::setError(why, ErrorKind::GLError,
                            platform::format("OpenGL error 0x%04X reading the texels", e));
            return {};
        }
        return rgba;
    });
}

}  // namespace texture2d
