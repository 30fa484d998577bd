/*
 * Decodes OpenEXR bytes held in memory into RGBA floats, or into 8-bit RGBA made from those
 * floats. Both entry points go through decodeFloats, which opens the file with the run-time loaded
 * library, checks its size and channels, decodes chunk after chunk into separate float planes and
 * then interleaves them. The library reaches the bytes through callbacks that share one Input,
 * which also keeps its error text. A failure travels back as a Refusal, which the entry points
 * report through DecoderReport.
 */
#include "formats/pictures/ExrDecoder.h"

#include <openexr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/LoadedLibrary.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// 16777216 pixels, so 4096 x 4096 just passes. At that size the planes take 320 MiB and the
// interleaved copy another 256 MiB, both held at once while interleaving.
constexpr size_t kMaxDeepPixels = size_t{16} << 20;

// OpenEXR's C library, loaded the first time a file needs it: linked, it would take address space
// in every program that links ours, for pictures most never read.
struct ExrCalls {
    // Taking each pointer's type from the header's declaration keeps the signatures in step with
    // the library's headers.
    decltype(&::exr_decoding_choose_default_routines) decoding_choose_default_routines = nullptr;
    decltype(&::exr_decoding_destroy) decoding_destroy = nullptr;
    decltype(&::exr_decoding_initialize) decoding_initialize = nullptr;
    decltype(&::exr_decoding_run) decoding_run = nullptr;
    decltype(&::exr_decoding_update) decoding_update = nullptr;
    decltype(&::exr_finish) finish = nullptr;
    decltype(&::exr_get_channels) get_channels = nullptr;
    decltype(&::exr_get_data_window) get_data_window = nullptr;
    decltype(&::exr_get_error_code_as_string) get_error_code_as_string = nullptr;
    decltype(&::exr_get_scanlines_per_chunk) get_scanlines_per_chunk = nullptr;
    decltype(&::exr_get_storage) get_storage = nullptr;
    decltype(&::exr_get_tile_descriptor) get_tile_descriptor = nullptr;
    decltype(&::exr_get_user_data) get_user_data = nullptr;
    decltype(&::exr_read_scanline_chunk_info) read_scanline_chunk_info = nullptr;
    decltype(&::exr_read_tile_chunk_info) read_tile_chunk_info = nullptr;
    decltype(&::exr_start_read) start_read = nullptr;
    // decodeFloats tests this before it makes any call through the pointers.
    bool loaded = false;
};

ExrCalls loadExrCalls() {
    ExrCalls calls;
    LoadedLibrary library(ZINTRA_OPENEXR_CORE_SONAME);
    library.fetch(calls.decoding_choose_default_routines, "exr_decoding_choose_default_routines");
    library.fetch(calls.decoding_destroy, "exr_decoding_destroy");
    library.fetch(calls.decoding_initialize, "exr_decoding_initialize");
    library.fetch(calls.decoding_run, "exr_decoding_run");
    library.fetch(calls.decoding_update, "exr_decoding_update");
    library.fetch(calls.finish, "exr_finish");
    library.fetch(calls.get_channels, "exr_get_channels");
    library.fetch(calls.get_data_window, "exr_get_data_window");
    library.fetch(calls.get_error_code_as_string, "exr_get_error_code_as_string");
    library.fetch(calls.get_scanlines_per_chunk, "exr_get_scanlines_per_chunk");
    library.fetch(calls.get_storage, "exr_get_storage");
    library.fetch(calls.get_tile_descriptor, "exr_get_tile_descriptor");
    library.fetch(calls.get_user_data, "exr_get_user_data");
    library.fetch(calls.read_scanline_chunk_info, "exr_read_scanline_chunk_info");
    library.fetch(calls.read_tile_chunk_info, "exr_read_tile_chunk_info");
    library.fetch(calls.start_read, "exr_start_read");
    calls.loaded = library.complete();
    return calls;
}

// The static is filled once, on first use, even with several threads calling. A failed load is
// kept too, so it is not tried again.
const ExrCalls& calls() {
    static const ExrCalls loaded = loadExrCalls();
    return loaded;
}

// The file's bytes as the library reads a stream, and the first error it reports.
struct Input {
    const uint8_t* bytes;
    size_t size;
    std::string message;
};

// Copies what is left when a read runs past the end and returns that count: with 100 bytes, a read
// of 32 at offset 90 returns 10. At or beyond the end it returns 0.
int64_t readInput(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                  exr_stream_error_func_ptr_t) {
    const auto* in = static_cast<const Input*>(user);
    if (offset >= in->size) return 0;
    // The minimum is taken in 64 bits, before narrowing to size_t.
    const size_t n = size_t(std::min<uint64_t>(size, in->size - offset));
    std::memcpy(buffer, in->bytes + offset, n);
    return int64_t(n);
}

int64_t inputSize(exr_const_context_t, void* user) {
    return int64_t(static_cast<const Input*>(user)->size);
}

// Finds the Input through the context's user data and stores the message there for `failed` to
// use. Later messages are ignored, and the text is cut to its first line and to 160 characters, so
// that it fits a one-line refusal.
void onError(exr_const_context_t context, exr_result_t, const char* message) {
    void* user = nullptr;
    if (calls().get_user_data(context, &user) != EXR_ERR_SUCCESS || !user) return;
    auto* in = static_cast<Input*>(user);
    if (!in->message.empty() || !message) return;
    in->message = message;
    in->message = in->message.substr(0, in->message.find('\n'));
    if (in->message.size() > 160) in->message.resize(160);
}

// Carries the reason and kind out of decodeFloats, which knows nothing of the callers' error
// pointers.
struct Refusal {
    std::string why;
    FailureKind kind = FailureKind::Corrupt;
};

// Closes the file on every way out of decodeFloats, early refusals included.
struct Context {
    exr_context_t c = nullptr;
    ~Context() {
        if (c) calls().finish(&c);
    }
};

// Owns the decoding pipeline. It must be declared after the Context it uses: locals are destroyed
// in reverse order, so the pipeline goes before the context is finished.
struct Decoder {
    exr_const_context_t context = nullptr;
    exr_decode_pipeline_t pipeline{};  // all zero, as the library's initializer makes it
    bool started = false;
    ~Decoder() {
        if (started) calls().decoding_destroy(context, &pipeline);
    }
};

// Which of our four channels a file's channel fills: R, G, B, A, or Y (gray) as 4; -1 none.
int channelSlot(const char* name) {
    if (!name) return -1;
    static const char* const kNames[] = {"R", "G", "B", "A", "Y"};
    // The whole name must match, case included: a layered name such as "diffuse.R" gives -1.
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return i;
    return -1;
}

// Writes *out only at the very end, so on false it is untouched and *why holds the reason.
bool decodeFloats(const uint8_t* bytes, size_t size, DeepImage* out, Refusal* why) {
    auto refuse = [&](std::string reason, FailureKind kind = FailureKind::Corrupt) {
        why->why = std::move(reason);
        why->kind = kind;
        return false;
    };
    // Tested before calls(), so that bytes of another format do not cause the library to be
    // loaded.
    if (!hasExrSignature(bytes, size)) return refuse("not an OpenEXR file");
    if (!calls().loaded)
        return refuse(std::string("the OpenEXR library (") + ZINTRA_OPENEXR_CORE_SONAME +
                          ") cannot be loaded",
                      FailureKind::Unsupported);
    // Declared before the context, so that it outlives it: the library holds a pointer to it and
    // may use it until the context is finished.
    Input input{bytes, size, {}};
    // The library's defaults, its initializer leaving the fields it means as 0 unnamed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
#pragma GCC diagnostic pop
    init.user_data = &input;
    init.read_fn = readInput;
    init.size_fn = inputSize;
    init.error_handler_fn = onError;
    // Limits for the library itself, so that it can turn down an oversized header before our own
    // check of the window below.
    init.max_image_width = int(kMaxImageSide);
    init.max_image_height = int(kMaxImageSide);
    init.max_tile_width = int(kMaxImageSide);
    init.max_tile_height = int(kMaxImageSide);
    Context context;
    // Prefers the text onError caught, which says more than the name of the result code.
    auto failed = [&](exr_result_t r) {
        return refuse(input.message.empty() ? calls().get_error_code_as_string(r) : input.message,
                      r == EXR_ERR_OUT_OF_MEMORY ? FailureKind::OutOfMemory : FailureKind::Corrupt);
    };
    if (const exr_result_t r = calls().start_read(&context.c, "memory", &init);
        r != EXR_ERR_SUCCESS)
        return failed(r);
    exr_storage_t storage = EXR_STORAGE_SCANLINE;
    exr_attr_box2i_t window{};
    const exr_attr_chlist_t* channels = nullptr;
    // Part index 0 here and in the calls below: of a file with several parts, the first is
    // decoded.
    if (exr_result_t r = calls().get_storage(context.c, 0, &storage); r != EXR_ERR_SUCCESS)
        return failed(r);
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
        return refuse("deep pictures are not read", FailureKind::Unsupported);
    if (exr_result_t r = calls().get_data_window(context.c, 0, &window); r != EXR_ERR_SUCCESS)
        return failed(r);
    if (exr_result_t r = calls().get_channels(context.c, 0, &channels); r != EXR_ERR_SUCCESS)
        return failed(r);
    // The window includes both its corners, hence the + 1: 0 to 99 is 100 pixels. The difference
    // is taken in 64 bits because corners at the two ends of the int range would overflow 32.
    const int64_t w = int64_t{window.max.x} - window.min.x + 1;
    const int64_t h = int64_t{window.max.y} - window.min.y + 1;
    if (w <= 0 || h <= 0) return refuse("an empty data window");
    // The floats have a pixel limit of their own, on top of the limit on each side.
    if (w > int64_t(kMaxImageSide) || h > int64_t(kMaxImageSide) ||
        uint64_t(w) * uint64_t(h) > kMaxDeepPixels)
        return refuse(format("image too large: %lld x %lld pixels (at most %zu a side and %zu "
                             "pixels of floats)",
                             static_cast<long long>(w), static_cast<long long>(h), kMaxImageSide,
                             kMaxDeepPixels),
                      FailureKind::TooLarge);
    bool gray = false, colour = false, alpha = false;
    for (int i = 0; i < channels->num_channels; ++i) {
        // Applies to channels that would be ignored as well, since each channel is later decoded
        // at full size into a plane.
        if (channels->entries[i].x_sampling != 1 || channels->entries[i].y_sampling != 1)
            return refuse("subsampled channels are not read", FailureKind::Unsupported);
        const int slot = channelSlot(channels->entries[i].name.str);
        if (slot < 0) continue;
        // Slots 0 to 2 are colour, 3 is alpha and 4 is gray. Alpha alone is accepted and gives
        // black with that alpha.
        gray |= slot == 4, colour |= slot < 3, alpha |= slot == 3;
    }
    if (!gray && !colour && !alpha) return refuse("no R, G, B, A or Y channel");

    // Decoded a channel a plane (R, G, B, A, then one for the channels not used), then
    // interleaved: the library's interleaving paths do not all place each channel where its
    // pointer says, and not all of them skip a channel without one.
    const size_t count = size_t(w * h);
    // Five planes of 4-byte floats, 20 bytes a pixel.
    auto planes = pixelrows::allocate(count * 20);
    if (!planes) return refuse("out of memory", FailureKind::OutOfMemory);
    // Gives channels the file lacks their values: colours 0, alpha 1, so a picture without alpha
    // is opaque. With 100 pixels, floats 300 to 399 are the alpha plane. The fifth plane is never
    // read back and stays unset.
    for (size_t i = 0; i < count * 4; ++i) {
        const float v = i >= count * 3 ? 1.0f : 0.0f;
        std::memcpy(planes.get() + i * 4, &v, 4);
    }

    // One chunk (scanlines or a tile of level 0) into the pixels at its place.
    Decoder decoder;
    decoder.context = context.c;
    auto decodeChunk = [&](const exr_chunk_info_t& chunk) {
        // The first chunk initialises the pipeline and later ones update it, so its buffers can be
        // reused.
        exr_result_t r = decoder.started
                             ? calls().decoding_update(context.c, 0, &chunk, &decoder.pipeline)
                             : calls().decoding_initialize(context.c, 0, &chunk, &decoder.pipeline);
        if (r != EXR_ERR_SUCCESS) return failed(r);
        // Set only after success, so that the destructor does not destroy a pipeline that was
        // never initialised.
        decoder.started = true;
        // Chunk positions are in the file's coordinates, which may be negative: with the window
        // starting at -10, a chunk at 54 lands in column 64.
        const int64_t x0 = int64_t{chunk.start_x} - window.min.x;
        const int64_t y0 = int64_t{chunk.start_y} - window.min.y;
        // The pointers computed below rely on this check: a chunk reaching past the window would
        // be written outside its plane.
        if (chunk.width <= 0 || chunk.height <= 0 || x0 < 0 || y0 < 0 || x0 + chunk.width > w ||
            y0 + chunk.height > h)
            return refuse("a chunk outside the data window");
        // The library trusts a chunk's sizes: they must be the ones its channels make, within the
        // file.
        uint64_t unpacked = 0;
        for (int16_t c = 0; c < decoder.pipeline.channel_count; ++c) {
            const exr_coding_channel_info_t& info = decoder.pipeline.channels[c];
            if (info.width < 0 || info.height < 0 || info.bytes_per_element <= 0)
                return refuse("a chunk whose channels do not cover it");
            // A 64 x 16 chunk with three 2-byte channels must unpack to 64 * 16 * 2 * 3 = 6144
            // bytes.
            unpacked +=
                uint64_t(info.width) * uint64_t(info.height) * uint64_t(info.bytes_per_element);
        }
        // The offset is compared with the size first, so that the subtraction cannot wrap: in a
        // 1000-byte file, a chunk at 900 may have at most 100 packed bytes.
        if (chunk.unpacked_size != unpacked || chunk.data_offset > size ||
            chunk.packed_size > size - chunk.data_offset)
            return refuse("a chunk of the wrong size");
        for (int16_t c = 0; c < decoder.pipeline.channel_count; ++c) {
            exr_coding_channel_info_t& info = decoder.pipeline.channels[c];
            const int slot = channelSlot(info.channel_name);
            // Each channel fills the chunk's pixels, no more.
            if (info.width != chunk.width || info.height != chunk.height || info.x_samples != 1 ||
                info.y_samples != 1)
                return refuse("a chunk whose channels do not cover it");
            // Gray goes into the red plane, from where the interleaving copies it to all three
            // colours. Channels we do not use overwrite one another in plane 4.
            const size_t plane = slot < 0 ? 4 : slot == 4 ? 0 : size_t(slot);
            // Plane start plus the chunk's first pixel: for G in a 100 x 50 picture, a chunk at
            // row 16, column 0 starts at 1 * 5000 * 4 + 1600 * 4 = byte 26400.
            info.decode_to_ptr =
                planes.get() + plane * count * 4 + (size_t(y0) * size_t(w) + size_t(x0)) * 4;
            info.user_pixel_stride = 4;
            // The stride is a row of the whole picture, not of the chunk, so that a tile's lines
            // fall under one another.
            info.user_line_stride = int32_t(w * 4);
            // Half and integer samples are converted to float by the library.
            info.user_data_type = EXR_PIXEL_FLOAT;
            info.user_bytes_per_element = 4;
        }
        // Must follow the settings above, because the library chooses its unpacking routines by
        // the output types and strides, and must precede the run.
        r = calls().decoding_choose_default_routines(context.c, 0, &decoder.pipeline);
        if (r == EXR_ERR_SUCCESS) r = calls().decoding_run(context.c, 0, &decoder.pipeline);
        return r == EXR_ERR_SUCCESS || failed(r);
    };
    if (storage == EXR_STORAGE_SCANLINE) {
        int32_t lines = 0;
        if (exr_result_t r = calls().get_scanlines_per_chunk(context.c, 0, &lines);
            r != EXR_ERR_SUCCESS || lines <= 0)
            return failed(r);
        for (int64_t y = window.min.y; y <= window.max.y; y += lines) {
            exr_chunk_info_t chunk{};
            if (exr_result_t r = calls().read_scanline_chunk_info(context.c, 0, int(y), &chunk);
                r != EXR_ERR_SUCCESS)
                return failed(r);
            if (!decodeChunk(chunk)) return false;
        }
    } else {
        uint32_t tileW = 0, tileH = 0;
        exr_tile_level_mode_t levels{};
        exr_tile_round_mode_t round{};
        if (exr_result_t r =
                calls().get_tile_descriptor(context.c, 0, &tileW, &tileH, &levels, &round);
            r != EXR_ERR_SUCCESS || tileW == 0 || tileH == 0)
            return failed(r);
        // Tile indices count from 0 at the window's corner, whatever its coordinates. A height of
        // 100 with tiles of 64 gives rows 0 and 1, the last one partly filled.
        for (int64_t ty = 0; ty * tileH < h; ++ty)
            for (int64_t tx = 0; tx * tileW < w; ++tx) {
                exr_chunk_info_t chunk{};
                if (exr_result_t r =
                        calls().read_tile_chunk_info(context.c, 0, int(tx), int(ty), 0, 0, &chunk);
                    r != EXR_ERR_SUCCESS)
                    return failed(r);
                if (!decodeChunk(chunk)) return false;
            }
    }
    auto pixels = pixelrows::allocate(count * 16);
    if (!pixels) return refuse("out of memory", FailureKind::OutOfMemory);
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 4; ++c) {
            // Gray alone stands for all three colours.
            const size_t plane = gray && !colour && c < 3 ? 0 : c;
            // With 5000 pixels, all gray, pixel 10 takes its blue from plane 0 at byte 40 and
            // writes it at byte 168. Its alpha comes from plane 3, at byte 60040.
            std::memcpy(pixels.get() + i * 16 + c * 4, planes.get() + (plane * count + i) * 4, 4);
        }
    *out = DeepImage{DeepSamples::Float, uint32_t(w), uint32_t(h), true, std::move(pixels)};
    return true;
}

}  // namespace

// The length is tested first, so that shorter input is not indexed.
bool hasExrSignature(const uint8_t* bytes, size_t size) {
    return size >= 4 && bytes[0] == 0x76 && bytes[1] == 0x2F && bytes[2] == 0x31 &&
           bytes[3] == 0x01;
}

// Keeps the floats as decoded, values above 1 included. *deep is emptied first, so it holds no
// earlier picture after a failure. There is no orientation to report, hence the null.
bool decodeExrDeep(const uint8_t* bytes, size_t size, DeepImage* deep, std::string* error,
                   FailureKind* kind) {
    *deep = DeepImage{};
    Refusal why;
    if (decodeFloats(bytes, size, deep, &why)) return true;
    DecoderReport("OpenEXR", error, nullptr, kind).refuse(why.why, why.kind);
    return false;
}

// Decodes to floats first and then cuts them to 8 bits, so both buffers exist during the
// conversion.
std::shared_ptr<Image> decodeExr(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("OpenEXR", error, orientation, kind);
    DeepImage deep;
    Refusal why;
    if (!decodeFloats(bytes, size, &deep, &why)) return report.refuse(why.why, why.kind);
    const size_t stride = Image::paddedBytesPerRow(RawPixelLayout::RGBA8888, deep.width);
    auto rgba = pixelrows::allocate(stride * deep.height);
    if (!rgba) return report.refuse("out of memory", FailureKind::OutOfMemory);
    for (uint32_t y = 0; y < deep.height; ++y) {
        uint8_t* row = rgba.get() + y * stride;
        // The stride may be wider than the pixels, and this clears the padding at the end of the
        // row.
        std::memset(row, 0, stride);
        for (size_t i = 0; i < size_t(deep.width) * 4; ++i) {
            float v = 0;
            std::memcpy(&v, deep.pixels.get() + (size_t(y) * deep.width * 4 + i) * 4, 4);
            // Clamps to 0..1 and rounds: 0.5 gives 127.5 and so 128, and a NaN fails both
            // comparisons and becomes 0. Colour 3.0 with alpha 0.5 gives 255 here, which the loop
            // below lowers to 128.
            row[i] = static_cast<uint8_t>(std::lround((v > 1 ? 1 : v > 0 ? v : 0) * 255));
        }
        // Premultiplied colour stays within its alpha once both are clamped.
        for (size_t x = 0; x < deep.width; ++x)
            for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::min(row[x * 4 + c], row[x * 4 + 3]);
    }
    return Image::adopt(RawPixelLayout::RGBA8888, deep.width, deep.height, std::move(rgba), stride);
}

}  // namespace platform
