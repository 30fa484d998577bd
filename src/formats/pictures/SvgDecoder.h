#pragma once
// SVG pictures rasterised through librsvg (and the cairo and glib it brings), loaded when a file
// needs it so that none of them enters a program that links ours. Recognised by content: a `<svg`
// element first, after an optional byte order mark, XML declaration, comments, processing
// instructions and document type. Nothing outside the file is read: without a base address the
// library loads no referenced file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

// The sides to rasterise at: 0 x 0 for the picture's own size (its width and height, else its
// viewBox, at 96 pixels an inch), reduced to kSvgOwnSideCap on its longer side; one of them 0 for
// that side from the picture's proportions.
struct VectorSides {
    uint32_t width = 0;
    uint32_t height = 0;
};
inline constexpr uint32_t kSvgOwnSideCap = 2048;

// True too when the bytes end while what comes before an element is still open (a file's first
// bytes are recognised before the rest is read); the decode decides then.
bool hasSvgSignature(const uint8_t* bytes, size_t size);
// Premultiplied RGBA8888 at the picture's own size.
std::shared_ptr<Image> decodeSvg(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);
// At `sides`: the picture placed in them as its preserveAspectRatio says. Sides over the caps are
// refused before anything is drawn.
std::shared_ptr<Image> decodeSvgAt(const uint8_t* bytes, size_t size, VectorSides sides,
                                   std::string* error, FailureKind* kind = nullptr);

// Image::decodeFile, but an SVG file rasterised at `sides` (its own size when both are 0).
std::shared_ptr<Image> decodeFileAtVectorSides(const std::string& path, VectorSides sides,
                                               std::string* error, ImageOrientation* orientation,
                                               FailureKind* kind = nullptr);

}  // namespace platform
