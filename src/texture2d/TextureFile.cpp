// Texture files as values: the container parsers' answer handed over level by level.
#include "texture2d/TextureFile.h"

#include <cstring>
#include <limits>

#include "Texture2DSupport.h"
#include "formats/containers/TextureContainer.h"
#include "texture2d/QuietCalls.h"
#include "texture2d/write/PixelPacking.h"

namespace texture2d {
namespace {

using quiet::reporting;
using quiet::setError;

// A size of zero gives an empty vector without touching the pointer, which may then be null.
std::vector<uint8_t> bytesOf(const std::unique_ptr<uint8_t[]>& bytes, size_t size) {
    return size ? std::vector<uint8_t>(bytes.get(), bytes.get() + size) : std::vector<uint8_t>{};
}

// The parser's levels moved over one at a time, each freed as soon as it is copied.
TextureFile fileOf(platform::TextureContainer container) {
    TextureFile file;
    file.layout = static_cast<Texture2DPixelFormat>(container.layout);
    file.container = container.kind;
    file.premultiplied = container.premultiplied;
    file.supercompression = container.supercompression;
    file.colourModel = container.colourModel;
    file.transferFunction = container.transferFunction;
    file.levelsSkipped = container.levelsSkipped;
    using Shape = platform::TextureShape;
    // A plain texture leaves layered at its default; a shape that is neither cube nor array is
    // taken as a volume.
    if (container.shape != Shape::Plain)
        file.layered = container.shape == Shape::Cube    ? LayeredKind::Cube
                       : container.shape == Shape::Array ? LayeredKind::Array2D
                                                         : LayeredKind::Volume;
    file.faces = container.faces;
    file.layers = container.layers;
    file.depth = container.depth;
    // The parser keeps the largest level apart from the smaller ones, hence the one more: three
    // smaller levels make four entries, with the full-size one at index 0.
    file.levels.reserve(container.smallerLevels.size() + 1);
    file.levels.push_back(
        {container.width, container.height, bytesOf(container.level0, container.level0Size)});
    // Freed before the next level is copied, so no more than one level's pixels are held twice at
    // a time.
    container.level0.reset();
    for (auto& level : container.smallerLevels) {
        file.levels.push_back({level.width, level.height, bytesOf(level.bytes, level.size)});
        level.bytes.reset();
    }
    return file;
}

// The shared path of the three readers below: `read` runs one parser and fills in a reason and a
// kind if it fails. The kind is translated to the public ErrorKind, and whatever the parser or the
// copying throws is caught by reporting, so callers get nullopt either way.
template <typename Read>
std::optional<TextureFile> readWith(Error* error, Read&& read) {
    return reporting(error, [&](Error* why) -> std::optional<TextureFile> {
        std::string reason;
        // Corrupt is what the caller is told when a parser fails without naming a kind.
        platform::FailureKind kind = platform::FailureKind::Corrupt;
        auto container = read(&reason, &kind);
        if (!container) {
            setError(why, detail::errorKindOf(kind), reason);
            return std::nullopt;
        }
        return fileOf(std::move(*container));
    });
}

}  // namespace

// There is no error to fill in here, so an exception also counts as "not a texture file". A path
// with a NUL inside is refused first, since a C file call would stop at the NUL and could open a
// different file.
bool isTextureFile(const std::string& path) {
    try {
        return path.find('\0') == std::string::npos && platform::isTextureContainerFile(path);
    } catch (...) {
        return false;
    }
}

std::optional<TextureFile> readTextureFile(const std::string& path, bool allLevels, Error* error) {
    // This check runs outside readWith, so `error` is the caller's own pointer and may be null;
    // inside a reporting body it never is.
    if (path.find('\0') != std::string::npos) {
        if (error) *error = {ErrorKind::InvalidArgument, "the path holds a NUL byte"};
        return std::nullopt;
    }
    return readWith(error, [&](std::string* reason, platform::FailureKind* kind) {
        return platform::readTextureContainer(path, reason, allLevels, kind);
    });
}

// Differs from readTextureFile only in the platform reader it calls; the path check and the error
// handling are the same.
std::optional<TextureFile> readLayeredTextureFile(const std::string& path, bool allLevels,
                                                  Error* error) {
    if (path.find('\0') != std::string::npos) {
        if (error) *error = {ErrorKind::InvalidArgument, "the path holds a NUL byte"};
        return std::nullopt;
    }
    return readWith(error, [&](std::string* reason, platform::FailureKind* kind) {
        return platform::readLayeredTextureContainer(path, reason, allLevels, kind);
    });
}

std::optional<TextureFile> textureFileFromMemory(const uint8_t* bytes, size_t size, bool allLevels,
                                                 Error* error) {
    // Only a null pointer with a non-zero size is refused here. Null with size zero goes on, so
    // empty input gets the parser's own verdict.
    if (!bytes && size) {
        if (error) *error = {ErrorKind::InvalidArgument, "no bytes"};
        return std::nullopt;
    }
    // Gives the parser a non-null address for empty input; the size passed with it is still 0.
    static const uint8_t kNothing = 0;
    return readWith(error, [&](std::string* reason, platform::FailureKind* kind) {
        return platform::parseTextureContainer(bytes ? bytes : &kNothing, size, reason, allLevels,
                                               kind);
    });
}

// Answers width * height * 4 bytes of RGBA, or an empty vector with the reason in the error. The
// layout is looked up first because the size check, the choice of decoder and the messages all use
// its facts.
std::vector<uint8_t> decodeTextureLevel(Texture2DPixelFormat layout, const TextureLevel& level,
                                        Error* error) {
    return reporting(error, [&](Error* why) {
        const platform::TextureLayoutFacts* facts = platform::textureLayoutFacts(layout);
        if (!facts) {
            setError(why, ErrorKind::InvalidArgument, "no such layout");
            return std::vector<uint8_t>{};
        }
        // Widened before multiplying: 65536 x 65536 is 4294967296, which a 32-bit product would
        // wrap to 0.
        const uint64_t pixels = uint64_t(level.width) * level.height;
        // The division by 8 keeps the pixels * 4 below within size_t: where that has 32 bits, at
        // most 536870911 pixels pass, needing 2147483644 bytes. Too few bytes for the level are
        // refused, while extra ones are accepted.
        if (pixels == 0 || pixels > std::numeric_limits<size_t>::max() / 8 ||
            level.bytes.size() < platform::textureLevelBytes(*facts, level.width, level.height)) {
            setError(why, ErrorKind::InvalidArgument,
                     "a " + std::to_string(level.width) + "x" + std::to_string(level.height) +
                         " level of " + facts->name + " with " +
                         std::to_string(level.bytes.size()) + " bytes");
            return std::vector<uint8_t>{};
        }
        // A missing decoder matters for block layouts alone; the others go through unpackPixels.
        if (facts->compressed() && !facts->decode) {
            setError(why, ErrorKind::Unsupported,
                     std::string("no decoder reads ") + facts->name + " blocks");
            return std::vector<uint8_t>{};
        }
        std::vector<uint8_t> rgba(size_t(pixels) * 4);
        const bool done =
            facts->compressed()
                ? facts->decode(level.bytes.data(), level.bytes.size(), level.width, level.height,
                                rgba.data())
                : platform::unpackPixels(facts->layout, level.bytes.data(), level.bytes.size(),
                                         level.width, level.height, rgba.data());
        if (!done) {
            setError(why, ErrorKind::Corrupt,
                     std::string("these ") + facts->name + " blocks cannot be decoded");
            return std::vector<uint8_t>{};
        }
        return rgba;
    });
}

}  // namespace texture2d
