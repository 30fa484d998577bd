/*
 * Turns interleaved RGBA floats into an OpenEXR file held in a byte vector. encodeExr splits the
 * pixels into one plane a channel, opens a write context, declares the part and its channels,
 * writes the header, then encodes chunk after chunk until the rows run out. The library hands its
 * output to writeOutput and its complaints to onError, which both find the same Output through the
 * context's user pointer. Library functions are reached through calls(), a table filled once.
 */
#include "formats/pictures/ExrWriter.h"

#include <openexr.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "formats/layouts/DeepPixels.h"
#include "formats/pictures/LoadedLibrary.h"

namespace platform {
namespace {

// The writing half of OpenEXR's C library, loaded on first use: linked, it would take address
// space in every program that links ours, for pictures most never write.
struct ExrWriteCalls {
    decltype(&::exr_add_channel) add_channel = nullptr;
    decltype(&::exr_add_part) add_part = nullptr;
    decltype(&::exr_encoding_choose_default_routines) encoding_choose_default_routines = nullptr;
    decltype(&::exr_encoding_destroy) encoding_destroy = nullptr;
    decltype(&::exr_encoding_initialize) encoding_initialize = nullptr;
    decltype(&::exr_encoding_run) encoding_run = nullptr;
    decltype(&::exr_encoding_update) encoding_update = nullptr;
    decltype(&::exr_finish) finish = nullptr;
    decltype(&::exr_get_error_code_as_string) get_error_code_as_string = nullptr;
    decltype(&::exr_get_scanlines_per_chunk) get_scanlines_per_chunk = nullptr;
    decltype(&::exr_get_user_data) get_user_data = nullptr;
    decltype(&::exr_initialize_required_attr_simple) initialize_required_attr_simple = nullptr;
    decltype(&::exr_start_write) start_write = nullptr;
    decltype(&::exr_write_header) write_header = nullptr;
    decltype(&::exr_write_scanline_chunk_info) write_scanline_chunk_info = nullptr;
    bool loaded = false;
};

ExrWriteCalls loadCalls() {
    ExrWriteCalls calls;
    LoadedLibrary library(ZINTRA_OPENEXR_CORE_SONAME);
    library.fetch(calls.add_channel, "exr_add_channel");
    library.fetch(calls.add_part, "exr_add_part");
    library.fetch(calls.encoding_choose_default_routines, "exr_encoding_choose_default_routines");
    library.fetch(calls.encoding_destroy, "exr_encoding_destroy");
    library.fetch(calls.encoding_initialize, "exr_encoding_initialize");
    library.fetch(calls.encoding_run, "exr_encoding_run");
    library.fetch(calls.encoding_update, "exr_encoding_update");
    library.fetch(calls.finish, "exr_finish");
    library.fetch(calls.get_error_code_as_string, "exr_get_error_code_as_string");
    library.fetch(calls.get_scanlines_per_chunk, "exr_get_scanlines_per_chunk");
    library.fetch(calls.get_user_data, "exr_get_user_data");
    library.fetch(calls.initialize_required_attr_simple, "exr_initialize_required_attr_simple");
    library.fetch(calls.start_write, "exr_start_write");
    library.fetch(calls.write_header, "exr_write_header");
    library.fetch(calls.write_scanline_chunk_info, "exr_write_scanline_chunk_info");
    calls.loaded = library.complete();
    return calls;
}

// The static is filled at the first call, once even with several threads, and a load that failed
// is kept too: later calls see loaded false and do not try again.
const ExrWriteCalls& calls() {
    static const ExrWriteCalls loaded = loadCalls();
    return loaded;
}

// The file as the library writes it, at the offsets it names (it comes back to the chunk table
// at the end), and the first error it reports.
struct Output {
    std::vector<uint8_t>* bytes;
    std::string message;
};

// Returns the byte count, or -1 to make the library fail the write. With 100 bytes held, 8 bytes
// at offset 60 overwrite in place and leave the size at 100, while 8 at offset 120 make it 128
// with zeros in 100 to 119.
int64_t writeOutput(exr_const_context_t, void* user, const void* buffer, uint64_t size,
                    uint64_t offset, exr_stream_error_func_ptr_t) {
    auto* out = static_cast<Output*>(user);
    // Tested by subtraction because offset + size itself could wrap round to a small number and
    // pass the second test.
    if (offset > std::numeric_limits<uint64_t>::max() - size ||
        offset + size > out->bytes->max_size())
        return -1;
    // An exception must not travel through the C library that called this, so running out of
    // memory becomes an error return.
    try {
        if (out->bytes->size() < offset + size) out->bytes->resize(size_t(offset + size));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(out->bytes->data() + offset, buffer, size_t(size));
    return int64_t(size);
}

void onError(exr_const_context_t context, exr_result_t, const char* message) {
    void* user = nullptr;
    if (calls().get_user_data(context, &user) != EXR_ERR_SUCCESS || !user) return;
    auto* out = static_cast<Output*>(user);
    if (!out->message.empty() || !message) return;
    out->message = message;
    out->message = out->message.substr(0, out->message.find('\n'));
    if (out->message.size() > 160) out->message.resize(160);
}

// Finishes the context on an early return. encodeExr declares it after Output, so Output still
// exists if finishing writes or reports something.
struct Context {
    exr_context_t c = nullptr;
    ~Context() {
        if (c) calls().finish(&c);
    }
};

// Declared after Context, so destroyed before it: the pipeline is released while its context is
// still open. started stays false until initialising has succeeded.
struct Encoder {
    exr_const_context_t context = nullptr;
    exr_encode_pipeline_t pipeline{};
    bool started = false;
    ~Encoder() {
        if (started) calls().encoding_destroy(context, &pipeline);
    }
};

// Which of the four planes a channel is written from.
int planeOf(const char* name) {
    static const char* const kNames[] = {"R", "G", "B", "A"};
    // An exact match of one letter; a null or other name gives -1, which encodeExr turns into a
    // refusal.
    for (int i = 0; i < 4; ++i)
        if (name && std::strcmp(name, kNames[i]) == 0) return i;
    return -1;
}

}  // namespace

bool encodeExr(const float* rgba, uint32_t width, uint32_t height, ExrSamples samples,
               std::vector<uint8_t>* bytes, std::string* error) {
    auto refuse = [&](const std::string& reason) {
        if (error) *error = "OpenEXR: " + reason;
        bytes->clear();
        return false;
    };
    bytes->clear();
    if (!rgba || width == 0 || height == 0 ||
        width > uint32_t(std::numeric_limits<int32_t>::max()) ||
        height > uint32_t(std::numeric_limits<int32_t>::max()))
        return refuse("no pixels to write");
    if (!calls().loaded)
        return refuse(std::string("the OpenEXR library (") + ZINTRA_OPENEXR_CORE_SONAME +
                      ") cannot be loaded");
    const bool halves = samples == ExrSamples::Half;
    const size_t each = halves ? 2 : 4;
    const size_t count = size_t(width) * height;
    // A plane a channel: the library reads each from its own pointer and stride.
    std::unique_ptr<uint8_t[]> planes(new (std::nothrow) uint8_t[count * 4 * each]);
    if (!planes) return refuse("out of memory");
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 4; ++c) {
            // Planes lie one after another, R, G, B, A. In a 2 x 2 picture count is 4, so green (c
            // = 1) of pixel 2 is sample 6, at byte 12 for halves and 24 for floats.
            uint8_t* to = planes.get() + (c * count + i) * each;
            const float v = rgba[i * 4 + c];
            if (halves) {
                const uint16_t h = floatToHalf(v);
                std::memcpy(to, &h, 2);
            } else
                std::memcpy(to, &v, 4);
        }

    Output output{bytes, {}};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
#pragma GCC diagnostic pop
    init.user_data = &output;
    init.write_fn = writeOutput;
    init.error_handler_fn = onError;
    auto failed = [&](exr_result_t r) {
        return refuse(output.message.empty() ? calls().get_error_code_as_string(r)
                                             : output.message);
    };
    Context context;
    int part = 0;
    const exr_pixel_type_t type = halves ? EXR_PIXEL_HALF : EXR_PIXEL_FLOAT;
    if (exr_result_t r = calls().start_write(&context.c, "memory", EXR_WRITE_FILE_DIRECTLY, &init);
        r != EXR_ERR_SUCCESS)
        return failed(r);
    if (exr_result_t r = calls().add_part(context.c, "", EXR_STORAGE_SCANLINE, &part);
        r != EXR_ERR_SUCCESS)
        return failed(r);
    if (exr_result_t r = calls().initialize_required_attr_simple(
            context.c, part, int32_t(width), int32_t(height), EXR_COMPRESSION_ZIP);
        r != EXR_ERR_SUCCESS)
        return failed(r);
    // Colour is perceived closer to logarithmically, alpha linearly (for the lossy compressors).
    for (const char* name : {"R", "G", "B", "A"})
        if (exr_result_t r = calls().add_channel(
                context.c, part, name, type,
                name[0] == 'A' ? EXR_PERCEPTUALLY_LINEAR : EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1);
            r != EXR_ERR_SUCCESS)
            return failed(r);
    // Part, attributes and channels have to be complete by now: the header fixes them, and chunks
    // can only follow it.
    if (exr_result_t r = calls().write_header(context.c); r != EXR_ERR_SUCCESS) return failed(r);
    int32_t lines = 0;
    if (exr_result_t r = calls().get_scanlines_per_chunk(context.c, part, &lines);
        r != EXR_ERR_SUCCESS || lines <= 0)
        return failed(r);

    Encoder encoder;
    encoder.context = context.c;
    // Each turn encodes one chunk of lines rows. With 16 rows a chunk and a height of 40, y is 0,
    // 16 and 32, and the last chunk holds 8 rows.
    for (uint32_t y = 0; y < height; y += uint32_t(lines)) {
        exr_chunk_info_t chunk{};
        exr_result_t r = calls().write_scanline_chunk_info(context.c, part, int(y), &chunk);
        if (r != EXR_ERR_SUCCESS) return failed(r);
        // One pipeline serves the whole picture: initialised for the first chunk, then only moved
        // on to the next.
        r = encoder.started
                ? calls().encoding_update(context.c, part, &chunk, &encoder.pipeline)
                : calls().encoding_initialize(context.c, part, &chunk, &encoder.pipeline);
        if (r != EXR_ERR_SUCCESS) return failed(r);
        encoder.started = true;
        for (int16_t c = 0; c < encoder.pipeline.channel_count; ++c) {
            exr_coding_channel_info_t& info = encoder.pipeline.channels[c];
            // Matched by name since OpenEXR keeps channels sorted by name, A first, not in the
            // order they were added.
            const int plane = planeOf(info.channel_name);
            if (plane < 0) return refuse("a channel it was not given");
            // Points at the chunk's first row in this channel's plane. For 100 x 40 halves, blue
            // (plane 2) at y = 16 starts at sample 8000 + 1600, byte 19200; the strides are 2 and
            // 200 bytes.
            info.encode_from_ptr =
                planes.get() + (size_t(plane) * count + size_t(y) * width) * each;
            info.user_pixel_stride = int32_t(each);
            info.user_line_stride = int32_t(size_t(width) * each);
            info.user_data_type = uint16_t(type);
            info.user_bytes_per_element = int16_t(each);
        }
        // The packing routine is picked from the sample types and strides just set, so this
        // follows the loop.
        r = calls().encoding_choose_default_routines(context.c, part, &encoder.pipeline);
        if (r == EXR_ERR_SUCCESS) r = calls().encoding_run(context.c, part, &encoder.pipeline);
        if (r != EXR_ERR_SUCCESS) return failed(r);
    }
    // The pipeline goes before its context is finished; clearing started keeps the destructor from
    // destroying it again.
    if (encoder.started) {
        calls().encoding_destroy(context.c, &encoder.pipeline);
        encoder.started = false;
    }
    // Taken out of its owner so that it is finished once, and finished here because finishing
    // still writes to the output and its failure has to reach the caller.
    exr_context_t done = context.c;
    context.c = nullptr;
    if (exr_result_t r = calls().finish(&done); r != EXR_ERR_SUCCESS) return failed(r);
    if (bytes->empty()) return refuse("nothing was written");
    return true;
}

}  // namespace platform
