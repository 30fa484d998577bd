/*
 * Decodes GIF pictures from memory with giflib, either the first image alone or a whole animation.
 * Both paths walk the records in file order, check a frame's descriptor, turn its colour table
 * into 256 ready RGBA values and let copyFrame place the rows on the screen. decodeGif stops after
 * one image; decodeGifFrames keeps a canvas across frames, stores a copy of it for each and then
 * applies that frame's disposal. giflib reads forwards, so an image's rows must be read to the end
 * before the next record.
 */
#include "formats/pictures/GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/PictureFrames.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// position never passes size, so the subtraction cannot wrap. Near the end fewer bytes than asked
// are returned, then 0, which giflib takes as a failed read: with 10 bytes left, a request for 256
// gets 10.
int readInput(GifFileType* gif, GifByteType* out, int count) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const size_t n = std::min(size_t(count), in->size - in->position);
    std::memcpy(out, in->data + in->position, n);
    in->position += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

std::string reason(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "cannot decode";
}

FailureKind kindOf(int code) {
    return code == D_GIF_ERR_NOT_ENOUGH_MEM ? FailureKind::OutOfMemory : FailureKind::Corrupt;
}

// Rows of an interlaced frame arrive in four passes: every 8th from 0, every 8th from 4, every
// 4th from 2, every 2nd from 1.
std::vector<int> rowOrder(int height, bool interlaced) {
    // Entry n is the frame row that the nth decoded line belongs to. Interlaced with height 10 the
    // passes give 0 8, then 4, then 2 6, then 1 3 5 7 9: ten entries, each row once.
    std::vector<int> order;
    order.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    constexpr int kStart[4] = {0, 4, 2, 1};
    constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
    return order;
}

// A graphic control block for a frame that has none: no transparent colour, no disposal, no delay.
GraphicsControlBlock noControl() {
    // Zeroing alone would not do: a TransparentColor of 0 would make the first table entry clear,
    // so it is set to giflib's value for none.
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    return control;
}

// One extension, its blocks read through; a graphic control block says how the next frame is
// drawn: its transparent index, its disposal and its delay.
bool readExtension(GifFileType* gif, GraphicsControlBlock* control, Failure* why) {
    int function = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &function, &block) == GIF_ERROR)
        return fail(why, reason(gif->Error), kindOf(gif->Error));
    // The blocks are read until giflib gives null, even for extensions of no interest, or the next
    // record would start in the middle of this one. block[0] is the block's length and its data
    // starts at block[1]. A later control block before the same image overwrites an earlier one.
    while (block) {
        if (function == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4)
            DGifExtensionToGCB(block[0], block + 1, control);
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return fail(why, reason(gif->Error), kindOf(gif->Error));
    }
    return true;
}

// Records up to the first image, then its descriptor: only a graphic control block before it
// matters.
bool readToFirstImage(GifFileType* gif, GraphicsControlBlock* control, Failure* why) {
    // On true the descriptor is in gif->Image and the next thing to read is the first row of
    // pixels.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return fail(why, reason(gif->Error), kindOf(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return fail(why, "no image in the file");
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        if (type != EXTENSION_RECORD_TYPE) return fail(why, "unexpected record");
        if (!readExtension(gif, control, why)) return false;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return fail(why, reason(gif->Error), kindOf(gif->Error));
    return true;
}

// A frame's own table wins over the screen's; the result is null when the file has neither, which
// checkFrame refuses.
const ColorMapObject* frameColors(const GifFileType* gif) {
    const GifImageDesc& frame = gif->Image;
    return frame.ColorMap ? frame.ColorMap : gif->SColorMap;
}

bool checkFrame(const GifFileType* gif, Failure* why) {
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colors = frameColors(gif);
    if (!colors || !colors->Colors) return fail(why, "no colour table");
    if (frame.Width <= 0 || frame.Height <= 0) return fail(why, "empty frame");
    // copyFrame casts these to size_t, where -1 would become a huge offset.
    if (frame.Left < 0 || frame.Top < 0) return fail(why, "frame outside the screen");
    // Rows past the screen are decoded and dropped: bound that work as the screen is bounded.
    if (!Image::sizeAllowed(size_t(frame.Width), size_t(frame.Height)))
        return fail(why, pixelrows::sizeRefusal(size_t(frame.Width), size_t(frame.Height)),
                    FailureKind::TooLarge);
    return true;
}

// Colour table entries as RGBA, the transparent one (and indices past the table) clear.
void makePalette(const ColorMapObject* colors, int transparent, bool alpha, uint32_t* palette) {
    // All 256 entries are filled because a pixel is one byte and copyFrame looks it up without a
    // range test. With 8 colours and transparent 3, entries 3 and 8 to 255 are zero; when alpha is
    // false, entries past the table are opaque black instead.
    for (int i = 0; i < 256; ++i) {
        uint8_t rgba[4] = {0, 0, 0, 0};
        if (i < colors->ColorCount && i != transparent) {
            rgba[0] = colors->Colors[i].Red;
            rgba[1] = colors->Colors[i].Green;
            rgba[2] = colors->Colors[i].Blue;
            rgba[3] = 255;
        } else if (!alpha) {
            rgba[3] = 255;
        }
        std::memcpy(&palette[i], rgba, 4);
    }
}

// Where the frame lands on the screen: rows and columns past its edge are read and dropped.
struct ScreenPixels {
    size_t width, height, stride;
    uint8_t* pixels;
};

// With `over`, only the frame's opaque pixels are drawn: where its palette is clear, what was on
// the screen shows through.
bool copyFrame(GifFileType* gif, const uint32_t* palette, const ScreenPixels& screen, Failure* why,
               bool over = false) {
    const GifImageDesc& frame = gif->Image;
    const size_t left = size_t(frame.Left), top = size_t(frame.Top);
    const size_t visibleWidth =
        left < screen.width ? std::min(size_t(frame.Width), screen.width - left) : 0;
    std::vector<GifPixelType> line(size_t(frame.Width));
    for (const int y : rowOrder(frame.Height, frame.Interlace)) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
            return fail(why, reason(gif->Error), kindOf(gif->Error));
        const size_t row = top + size_t(y);
        // Not a break: interlaced rows do not come in rising order, so a later one may still be on
        // the screen, and the remaining lines must be consumed to reach the next record.
        if (row >= screen.height) continue;
        uint8_t* out = screen.pixels + row * screen.stride + left * 4;
        for (size_t x = 0; x < visibleWidth; ++x)
            if (!over || (palette[line[x]] >> 24) != 0)
                std::memcpy(out + x * 4, &palette[line[x]], 4);
    }
    return true;
}

}  // namespace

bool hasGifSignature(const uint8_t* bytes, size_t size) {
    return size >= 6 &&
           (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

std::shared_ptr<Image> decodeGif(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("GIF", error, orientation, kind);
    MemoryInput input{bytes, size, 0};
    int code = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, readInput, &code));
    if (!gif) return report.refuse(reason(code), kindOf(code));
    const size_t width = size_t(std::max(gif->SWidth, 0));
    const size_t height = size_t(std::max(gif->SHeight, 0));
    if (!Image::sizeAllowed(width, height)) {
        if (width == 0 || height == 0) return report.refuse("empty logical screen");
        return report.refuse(pixelrows::sizeRefusal(width, height), FailureKind::TooLarge);
    }
    GraphicsControlBlock control = noControl();
    Failure why;
    if (!readToFirstImage(gif.get(), &control, &why) || !checkFrame(gif.get(), &why))
        return report.refuse(why);
    const int transparent = control.TransparentColor;

    const GifImageDesc& frame = gif->Image;
    const bool covers = frame.Left == 0 && frame.Top == 0 && size_t(frame.Width) >= width &&
                        size_t(frame.Height) >= height;
    // Alpha is needed if some pixel may be clear, by the transparent index or by screen the frame
    // leaves bare.
    const bool alpha = transparent != NO_TRANSPARENT_COLOR || !covers;
    const RawPixelLayout layout = alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888;
    const size_t stride = Image::paddedBytesPerRow(layout, width);
    auto pixels = pixelrows::allocate(stride * height);
    if (!pixels) return report.refuse("out of memory", FailureKind::OutOfMemory);
    // A covering frame writes every visible pixel, so only the other case needs a cleared
    // background.
    if (!covers) std::memset(pixels.get(), 0, stride * height);

    uint32_t palette[256];
    makePalette(frameColors(gif.get()), transparent, alpha, palette);
    // Without over even clear entries are written: nothing lies beneath a first image that could
    // show through.
    if (!copyFrame(gif.get(), palette, {width, height, stride, pixels.get()}, &why))
        return report.refuse(why);
    return Image::adopt(layout, width, height, std::move(pixels), stride);
}

// Width, height, size and pixels are set only once all frames are decoded, while delaysMs grows as
// they are read, so after a failure out may hold delays without pixels. One bad frame fails the
// whole animation.
bool decodeGifFrames(const uint8_t* bytes, size_t size, PictureFrames* out, Failure* why) {
    MemoryInput input{bytes, size, 0};
    int code = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, readInput, &code));
    if (!gif) return fail(why, reason(code), kindOf(code));
    const size_t width = size_t(std::max(gif->SWidth, 0));
    const size_t height = size_t(std::max(gif->SHeight, 0));
    if (!Image::sizeAllowed(width, height)) {
        if (width == 0 || height == 0) return fail(why, "empty logical screen");
        return fail(why, pixelrows::sizeRefusal(width, height), FailureKind::TooLarge);
    }
    // The screen starts transparent, as viewers show it (the background colour is not drawn).
    const size_t frameBytes = width * height * 4;
    auto canvas = pixelrows::allocate(frameBytes);
    if (!canvas) return fail(why, "out of memory", FailureKind::OutOfMemory);
    std::memset(canvas.get(), 0, frameBytes);
    std::unique_ptr<uint8_t[]> saved;
    std::vector<std::unique_ptr<uint8_t[]>> frames;
    GraphicsControlBlock control = noControl();
    const ScreenPixels screen{width, height, width * 4, canvas.get()};
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return fail(why, reason(gif->Error), kindOf(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), &control, why)) return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return fail(why, "unexpected record");
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return fail(why, reason(gif->Error), kindOf(gif->Error));
        if (!checkFrame(gif.get(), why)) return false;
        // Both limits are tested before the frame's memory is taken, counting the frame about to
        // be added: at 500 x 400 a frame is 800000 bytes, so the 20th brings the total to
        // 16000000.
        if (frames.size() + 1 > kMostFrames)
            return fail(why, format("more than %u frames", kMostFrames), FailureKind::TooLarge);
        if ((frames.size() + 1) * uint64_t(frameBytes) > kMostFrameBytes)
            return fail(why,
                        format("%zu frames of %zu x %zu take more than the %llu MiB an animation "
                               "may hold",
                               frames.size() + 1, width, height,
                               (unsigned long long)(kMostFrameBytes >> 20)),
                        FailureKind::TooLarge);
        const int disposal = control.DisposalMode;
        // The canvas is saved before the frame is drawn, as this disposal puts back what was there
        // beforehand. The buffer is allocated at the first such frame and reused.
        if (disposal == DISPOSE_PREVIOUS) {
            if (!saved) saved = pixelrows::allocate(frameBytes);
            if (!saved) return fail(why, "out of memory", FailureKind::OutOfMemory);
            std::memcpy(saved.get(), canvas.get(), frameBytes);
        }
        uint32_t palette[256];
        makePalette(frameColors(gif.get()), control.TransparentColor, true, palette);
        if (!copyFrame(gif.get(), palette, screen, why, true)) return false;
        // Copied before disposal, which only prepares the canvas for the next frame.
        auto shown = pixelrows::allocate(frameBytes);
        if (!shown) return fail(why, "out of memory", FailureKind::OutOfMemory);
        std::memcpy(shown.get(), canvas.get(), frameBytes);
        frames.push_back(std::move(shown));
        // GIF counts delays in hundredths of a second: 7 becomes 70 ms.
        out->delaysMs.push_back(uint32_t(std::max(control.DelayTime, 0)) * 10);
        const GifImageDesc& frame = gif->Image;
        if (disposal == DISPOSE_BACKGROUND) {
            // The frame's rectangle, clipped to the screen, cleared to transparent.
            const size_t left = std::min(size_t(frame.Left), width);
            // Clamping both ends keeps right - left from wrapping: on a screen 100 wide, left 90
            // and width 20 clear columns 90 to 99, and left 120 gives 100 for both ends, so 0
            // bytes.
            const size_t top = std::min(size_t(frame.Top), height);
            const size_t right = std::min(left + size_t(frame.Width), width);
            const size_t bottom = std::min(top + size_t(frame.Height), height);
            for (size_t y = top; y < bottom; ++y)
                std::memset(canvas.get() + (y * width + left) * 4, 0, (right - left) * 4);
        } else if (disposal == DISPOSE_PREVIOUS) {
            std::memcpy(canvas.get(), saved.get(), frameBytes);
        }
        // A control block governs one image; left in place, its transparent index, delay and
        // disposal would leak into a following frame that has none.
        control = noControl();
    }
    if (frames.empty()) return fail(why, "no image in the file");
    out->width = uint32_t(width);
    out->height = uint32_t(height);
    // Frames lie end to end in one buffer, frame i at i * frameBytes. Until the copies are
    // released below, both sets are held, so the peak is about twice this size.
    out->size = frames.size() * frameBytes;
    out->pixels = pixelrows::allocate(out->size);
    if (!out->pixels) return fail(why, "out of memory", FailureKind::OutOfMemory);
    for (size_t i = 0; i < frames.size(); ++i) {
        std::memcpy(out->pixels.get() + i * frameBytes, frames[i].get(), frameBytes);
        frames[i].reset();
    }
    return true;
}

}  // namespace platform
