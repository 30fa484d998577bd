/*
 * Turns an SVG held in memory into premultiplied RGBA8888 pixels. Both decoding functions go
 * through render, which checks the signature, parses the document, settles the sides, has librsvg
 * draw through a cairo surface laid over our own pixel buffer, and reorders the channels in place.
 * The libraries are reached through one table of function pointers, filled at first use and shared
 * by later calls. A refusal travels as a Failure out of render and is worded by the DecoderReport
 * of the function that was called.
 */
#include "formats/pictures/SvgDecoder.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/LoadedLibrary.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// cairo's ARGB32 pixels are native words: bytes B, G, R, A here.
static_assert(std::endian::native == std::endian::little);

// How far into a file its first element is looked for.
constexpr size_t kLongestProlog = 4096;

// librsvg, and cairo and GObject through it (the library brings both).
struct SvgCalls {
    // decltype takes only the type of the declared function, so the headers are needed to build
    // but no symbol of the library is referenced at link time.
    decltype(&::rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&::rsvg_handle_set_dpi) setDpi = nullptr;
    decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSizeInPixels = nullptr;
    decltype(&::rsvg_handle_get_intrinsic_dimensions) intrinsicDimensions = nullptr;
    decltype(&::rsvg_handle_render_document) renderDocument = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::cairo_image_surface_create_for_data) surfaceForData = nullptr;
    decltype(&::cairo_surface_status) surfaceStatus = nullptr;
    decltype(&::cairo_surface_flush) surfaceFlush = nullptr;
    decltype(&::cairo_surface_destroy) surfaceDestroy = nullptr;
    decltype(&::cairo_create) create = nullptr;
    decltype(&::cairo_status) status = nullptr;
    decltype(&::cairo_destroy) destroy = nullptr;
    bool loaded = false;
    std::string missing;
};

// Each pointer is paired with its symbol by a string the compiler cannot check against the type. A
// pointer added to SvgCalls needs a fetch here too, or it stays null.
SvgCalls loadSvgCalls() {
    LoadedLibrary library(ZINTRA_RSVG_SONAME);
    SvgCalls calls;
    library.fetch(calls.newFromData, "rsvg_handle_new_from_data");
    library.fetch(calls.setDpi, "rsvg_handle_set_dpi");
    library.fetch(calls.intrinsicSizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
    library.fetch(calls.intrinsicDimensions, "rsvg_handle_get_intrinsic_dimensions");
    library.fetch(calls.renderDocument, "rsvg_handle_render_document");
    library.fetch(calls.objectUnref, "g_object_unref");
    library.fetch(calls.errorFree, "g_error_free");
    library.fetch(calls.surfaceForData, "cairo_image_surface_create_for_data");
    library.fetch(calls.surfaceStatus, "cairo_surface_status");
    library.fetch(calls.surfaceFlush, "cairo_surface_flush");
    library.fetch(calls.surfaceDestroy, "cairo_surface_destroy");
    library.fetch(calls.create, "cairo_create");
    library.fetch(calls.status, "cairo_status");
    library.fetch(calls.destroy, "cairo_destroy");
    calls.loaded = library.complete();
    calls.missing = library.missing("SVG");
    return calls;
}

// The static is filled once, even with several threads arriving together, and its result is kept
// for the life of the process. A failed load is therefore remembered as well, and not tried again
// for the next file.
const SvgCalls& calls() {
    static const SvgCalls loaded = loadSvgCalls();
    return loaded;
}

// An RsvgHandle is a GObject, so it is released by dropping its reference. unique_ptr skips a
// deleter for null, so this pointer is called only for a handle that the loaded library made.
struct HandleDelete {
    void operator()(RsvgHandle* handle) const { calls().objectUnref(handle); }
};
// Releases the surface but not the pixels under it, which cairo only borrows.
struct SurfaceDelete {
    void operator()(cairo_surface_t* surface) const { calls().surfaceDestroy(surface); }
};
struct ContextDelete {
    void operator()(cairo_t* context) const { calls().destroy(context); }
};

// The library's reason, one line of it, and the error freed.
std::string reasonOf(GError* error, const char* otherwise) {
    // The message is copied before the error that owns it is freed. A null error or an empty
    // message gives `otherwise`.
    std::string reason = error && error->message && *error->message ? error->message : otherwise;
    if (error) calls().errorFree(error);
    reason = reason.substr(0, reason.find('\n'));
    if (reason.size() > 160) reason.resize(160);
    return reason;
}

bool isSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the bytes from `at` start with `token`; *short set when they end inside it matching.
bool startsWith(const uint8_t* bytes, size_t size, size_t at, const char* token, bool* cut) {
    const size_t n = std::strlen(token);
    // `at` may not pass `size`, or the subtraction wraps. With "<sv" left and the token "<svg",
    // have is 3, those bytes agree, and the result is true with *cut set.
    const size_t have = size - at < n ? size - at : n;
    if (std::memcmp(bytes + at, token, have) != 0) return false;
    *cut = have < n;
    return true;
}

// The picture's own size in pixels; false when it has none.
bool ownSize(RsvgHandle* handle, double* width, double* height) {
    // Zero has to be refused along with infinities and NaN, because render divides by these sides.
    const auto usable = [](double w, double h) {
        return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
    };
    // Sides that cannot be turned into pixels, such as percentages, or that come out unusable,
    // fall through to the viewBox.
    if (calls().intrinsicSizeInPixels(handle, width, height) && usable(*width, *height))
        return true;
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewBox{};
    calls().intrinsicDimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    // The viewBox's units are taken as pixels: "0 0 24 24" gives 24 x 24.
    if (!hasViewBox || !usable(viewBox.width, viewBox.height)) return false;
    *width = viewBox.width, *height = viewBox.height;
    return true;
}

// A side of `length` pixels, at least one.
uint32_t side(double length) {
    // Halves round away from zero, so 1.5 gives 2. A very flat picture, 1000 to 1 drawn 100 wide,
    // would come to 0.1 and gets 1.
    return length < 1 ? 1 : uint32_t(std::lround(length));
}

std::shared_ptr<Image> render(const uint8_t* bytes, size_t size, VectorSides asked, Failure* why) {
    if (!hasSvgSignature(bytes, size)) return fail(why, "not an SVG file"), nullptr;
    // Asked after the signature, so bytes that are no SVG do not cause the library to be loaded.
    if (!calls().loaded) return fail(why, calls().missing, FailureKind::Unsupported), nullptr;
    // Sides asked for are checked before the file is read.
    if (asked.width && asked.height && !Image::sizeAllowed(asked.width, asked.height))
        return fail(why, pixelrows::sizeRefusal(asked.width, asked.height), FailureKind::TooLarge),
               nullptr;
    // GLib wants the error null before a call that may set it. The drawing below can use the same
    // variable because it is reached only when parsing succeeded.
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleDelete> handle(calls().newFromData(bytes, size, &error));
    if (!handle) return fail(why, reasonOf(error, "cannot read the document")), nullptr;
    // Has to come before ownSize, as physical units become pixels by it: a width of 2in is 192
    // pixels.
    calls().setDpi(handle.get(), 96);
    double ownWidth = 0, ownHeight = 0;
    const bool hasOwnSize = ownSize(handle.get(), &ownWidth, &ownHeight);
    uint32_t width = asked.width, height = asked.height;
    if (!width || !height) {
        // A document without a size is refused only when a side must be derived from it. With both
        // sides given it is still drawn.
        if (!hasOwnSize)
            return fail(why, "no size of its own (no width and height, no viewBox)",
                        FailureKind::Unsupported),
                   nullptr;
        if (width) {
            // For a picture of 200 x 100 asked for at width 300, this gives 300 * 100 / 200 = 150.
            height = side(double(width) * ownHeight / ownWidth);
        } else if (height) {
            width = side(double(height) * ownWidth / ownHeight);
        } else {
            // Only shrinks: 4096 x 1024 has scale 0.5 and becomes 2048 x 512, while 640 x 480
            // keeps its size.
            const double longer = ownWidth > ownHeight ? ownWidth : ownHeight;
            const double scale = longer > kSvgOwnSideCap ? kSvgOwnSideCap / longer : 1.0;
            width = side(ownWidth * scale), height = side(ownHeight * scale);
        }
        // Derived sides need their own check, since one modest side and extreme proportions can
        // make the other huge.
        if (!Image::sizeAllowed(width, height))
            return fail(why, pixelrows::sizeRefusal(width, height), FailureKind::TooLarge), nullptr;
    }
    const size_t stride = Image::paddedBytesPerRow(RawPixelLayout::RGBA8888, width);
    auto pixels = pixelrows::allocate(stride * height);
    if (!pixels) return fail(why, "out of memory", FailureKind::OutOfMemory), nullptr;
    // cairo draws over what the buffer holds, so it starts as transparent black, and whatever the
    // document leaves undrawn stays so.
    std::memset(pixels.get(), 0, stride * height);
    // The surface writes straight into `pixels`, which must outlive it. Being declared first, the
    // buffer is also freed last on an early return.
    std::unique_ptr<cairo_surface_t, SurfaceDelete> surface(calls().surfaceForData(
        pixels.get(), CAIRO_FORMAT_ARGB32, int(width), int(height), int(stride)));
    // cairo reports failure through an object in an error state, not a null pointer, hence the
    // status checks here and on the context.
    if (calls().surfaceStatus(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail(why, "out of memory", FailureKind::OutOfMemory), nullptr;
    {
        // The context holds a reference to the surface. Its scope ends before the surface is
        // reset, so that reset drops the last one.
        std::unique_ptr<cairo_t, ContextDelete> context(calls().create(surface.get()));
        if (calls().status(context.get()) != CAIRO_STATUS_SUCCESS)
            return fail(why, "out of memory", FailureKind::OutOfMemory), nullptr;
        const RsvgRectangle viewport{0, 0, double(width), double(height)};
        if (!calls().renderDocument(handle.get(), context.get(), &viewport, &error))
            return fail(why, reasonOf(error, "cannot draw the document")), nullptr;
    }
    // Drawing may still be pending inside cairo until the flush, so the bytes are touched only
    // after it.
    calls().surfaceFlush(surface.get());
    surface.reset();
    // B, G, R, A (premultiplied) to R, G, B, A.
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.get() + y * stride;
        // Green and alpha are already in place: opaque red goes from 0, 0, 255, 255 to 255, 0, 0,
        // 255.
        for (size_t x = 0; x < width; ++x) std::swap(row[x * 4], row[x * 4 + 2]);
    }
    auto image = Image::adopt(RawPixelLayout::RGBA8888, width, height, std::move(pixels), stride);
    if (!image) fail(why, "out of memory", FailureKind::OutOfMemory);
    return image;
}

}  // namespace

bool hasSvgSignature(const uint8_t* bytes, size_t size) {
    // `end == size` below tells bytes that really ran out, which may still be an SVG, from a
    // search stopped by the limit, which is refused.
    const size_t end = size < kLongestProlog ? size : kLongestProlog;
    size_t at = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    bool seen = false;  // something an SVG may start with, before the bytes ran out
    for (;;) {
        while (at < end && isSpace(bytes[at])) ++at;
        // Blank or empty input has shown nothing yet and is refused. An XML declaration followed
        // by the end of the bytes is accepted.
        if (at >= end) return seen && end == size;
        bool cut = false;
        if (startsWith(bytes, end, at, "<svg", &cut)) {
            if (cut) return end == size;
            const size_t next = at + 4;
            // The name must end here, so "<svgs" and the prefixed "<svg:svg" are not taken.
            return next >= end ? end == size
                               : isSpace(bytes[next]) || bytes[next] == '>' || bytes[next] == '/';
        }
        // What may come before the element, each skipped whole.
        const char* close = nullptr;
        // The comment opener is tried before the plain "<!", which it also begins with. Otherwise
        // a '>' inside a comment would end it.
        if (startsWith(bytes, end, at, "<!--", &cut))
            close = "-->";
        else if (startsWith(bytes, end, at, "<?", &cut))
            close = "?>";
        else if (startsWith(bytes, end, at, "<!", &cut))
            close = ">";
        else
            return false;
        seen = true;
        if (cut) return end == size;
        // A document type may hold declarations in brackets, with '>' inside them.
        int brackets = 0;
        const size_t n = std::strlen(close);
        size_t i = at + 2;
        for (; i + n <= end; ++i) {
            // In <!DOCTYPE svg [<!ENTITY a "b">]> the '[' raises the count to 1, the entity's '>'
            // is passed over, ']' brings it back to 0, and the last '>' closes the type.
            if (*close == '>') {
                brackets += bytes[i] == '[' ? 1 : bytes[i] == ']' ? -1 : 0;
                if (brackets > 0) continue;
            }
            if (std::memcmp(bytes + i, close, n) == 0) break;
        }
        if (i + n > end) return end == size;
        at = i + n;
    }
}

std::shared_ptr<Image> decodeSvg(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("SVG", error, orientation, kind);
    Failure why;
    // Empty sides are 0 x 0, which makes render use the picture's own size.
    auto image = render(bytes, size, {}, &why);
    if (!image) return report.refuse(why);
    return image;
}

std::shared_ptr<Image> decodeSvgAt(const uint8_t* bytes, size_t size, VectorSides sides,
                                   std::string* error, FailureKind* kind) {
    // No orientation is handed back here; the picture is drawn as the document lays it out.
    const DecoderReport report("SVG", error, nullptr, kind);
    Failure why;
    auto image = render(bytes, size, sides, &why);
    if (!image) return report.refuse(why);
    return image;
}

}  // namespace platform
