// Animated pictures as frames: the file read whole, then its format's frame reader.

#include "formats/pictures/PictureFrames.h"

#include <cstring>

#include "formats/pictures/FileBytes.h"
#include "formats/pictures/GifDecoder.h"
#include "formats/pictures/WebpDecoder.h"

namespace platform {
namespace {

constexpr const char* kNotFrames = "not a GIF, WebP or PNG file";

bool isPng(const uint8_t* bytes, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
}

// Has to accept the same formats as the branches of decodePictureFrames: one missing here would be
// turned away by readPictureFrames although its bytes decode from memory.
bool recognised(const uint8_t* bytes, size_t size) {
    return hasGifSignature(bytes, size) || hasWebpSignature(bytes, size) || isPng(bytes, size);
}

}  // namespace

std::optional<PictureFrames> decodePictureFrames(const uint8_t* bytes, size_t size,
                                                 std::string* error, FailureKind* kind) {
    // Failures of all three readers and the unknown format end here, so the format's prefix and
    // the kind are set in one place. `error` may be null.
    const auto refuse = [&](const char* format,
                            const Failure& why) -> std::optional<PictureFrames> {
        if (error) *error = std::string(format) + why.reason;
        setFailureKind(kind, why.kind);
        return std::nullopt;
    };
    PictureFrames frames;
    Failure why;
    // A matching signature settles the format: if its reader fails, that failure is the answer and
    // no other reader is tried. Null bytes skip all three branches and end as Unsupported.
    if (bytes && hasGifSignature(bytes, size)) {
        if (decodeGifFrames(bytes, size, &frames, &why)) return frames;
        return refuse("GIF: ", why);
    }
    if (bytes && hasWebpSignature(bytes, size)) {
        if (decodeWebpFrames(bytes, size, &frames, &why)) return frames;
        return refuse("WebP: ", why);
    }
    if (bytes && isPng(bytes, size)) {
        if (decodeApngFrames(bytes, size, &frames, &why)) return frames;
        return refuse("PNG: ", why);
    }
    return refuse("", {FailureKind::Unsupported, std::string("picture frames: ") + kNotFrames});
}

std::optional<PictureFrames> readPictureFrames(const std::string& path, std::string* error,
                                               FailureKind* kind) {
    // Takes `error` and `kind` itself, so a file without bytes is passed on below with nothing
    // added.
    const FileBytes file = readFileBytes(path, 12, recognised, kNotFrames, error, kind);
    if (!file.bytes) return std::nullopt;
    return decodePictureFrames(file.bytes.get(), file.size, error, kind);
}

}  // namespace platform
