#pragma once
// The frames of an animated GIF, WebP or PNG, each composed onto the canvas as a viewer shows it:
// GIF frames drawn where they sit over what the frames before left (their transparent colour
// letting it show through), PNG frames replacing or drawn over it as each says, then disposed of
// as the frame asks (left, cleared to transparent, or put back as it was before the frame); WebP
// frames composed by libwebpdemux. A still picture is one frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Failure.h"

namespace platform {

struct PictureFrames {
    uint32_t width = 0, height = 0;
    // Premultiplied RGBA8888 rows, top row first, tightly packed; one frame after another.
    std::unique_ptr<uint8_t[]> pixels;
    size_t size = 0;
    // How long each frame shows, in milliseconds, as the file states it (a GIF's hundredths of a
    // second; a WebP frame's duration; a PNG frame's fraction of a second, rounded down).
    std::vector<uint32_t> delaysMs;

    uint32_t count() const { return uint32_t(delaysMs.size()); }
};

// The most an animation may hold: frames, and bytes over every composed frame.
inline constexpr uint32_t kMostFrames = 2048;
inline constexpr uint64_t kMostFrameBytes = uint64_t{512} << 20;

// Nothing, a one-line reason ("GIF: ...", "WebP: ...") in *error and its kind in *kind, when the
// file cannot be read whole or is not a GIF, WebP or PNG picture.
std::optional<PictureFrames> readPictureFrames(const std::string& path, std::string* error,
                                               FailureKind* kind = nullptr);
std::optional<PictureFrames> decodePictureFrames(const uint8_t* bytes, size_t size,
                                                 std::string* error, FailureKind* kind = nullptr);

// The readers behind them, each in its format's decoder; false with the reason in *why.
bool decodeGifFrames(const uint8_t* bytes, size_t size, PictureFrames* out, Failure* why);
bool decodeWebpFrames(const uint8_t* bytes, size_t size, PictureFrames* out, Failure* why);
// Animated PNG: the frame control and frame data chunks; a PNG without them is one frame.
bool decodeApngFrames(const uint8_t* bytes, size_t size, PictureFrames* out, Failure* why);

}  // namespace platform
