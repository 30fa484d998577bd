#pragma once
// Writing texture files: KTX 1.1 and KTX 2.0 bytes of one 2D texture and its levels, a file
// replaced only once whole, mipmap chains made from 8-bit or float RGBA pixels, RGBA packed into
// the uncompressed layouts (floats into the deep ones) or encoded into blocks, and PNG and OpenEXR
// pictures. None of it needs a GL context.
//
// Every call that can fail takes an optional `Error*` last and, on failure, answers empty (or
// false) with a kind and a one-line message in it. These calls print no failure line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Enums.h"
#include "Error.h"
#include "Export.h"

namespace texture2d {

struct TextureLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    // Rows tightly packed (16-bit words in the machine's byte order), or blocks as GL takes them:
    // exactly the bytes the layout takes at this size.
    std::vector<uint8_t> bytes;
};

struct TextureToWrite {
    Texture2DPixelFormat layout = kTexture2DPixelFormat_RGBA8888;
    bool premultiplied = false;        // colour premultiplied by alpha (KTX 2.0 records it)
    std::vector<TextureLevel> levels;  // level 0 first, each level's sides half the one before
};

enum class KtxSupercompression : int32_t { None, Zstd };

// The whole file. Empty, with InvalidArgument, for a texture these files cannot hold as given (no
// levels, a level of the wrong size or bytes, levels past 1x1, no such layout); Unsupported for a
// layout written in KTX 1.1 only (KTX 2.0 takes the uncompressed layouts, ASTC, ETC2, EAC, BC1
// to BC5, BC7 and the PVRTC layouts with alpha).
TEXTURE2D_API std::vector<uint8_t> ktx1FileBytes(const TextureToWrite& texture,
                                                 Error* error = nullptr);
TEXTURE2D_API std::vector<uint8_t> ktx2FileBytes(
    const TextureToWrite& texture, KtxSupercompression supercompression = KtxSupercompression::None,
    Error* error = nullptr);

// A KTX 1.1 or KTX 2.0 file written a level at a time, for a texture too large to hold whole with
// its file: each level added is written out (to an unnamed temporary file, beside `path` where the
// system allows) before the next need be made, and finish() puts the file together at `path` in
// place of what it held, as writeFileWhole replaces it (KTX 2.0 stores its levels smallest first:
// they are copied into place). The file holds what ktx1FileBytes or ktx2FileBytes would make of
// the same levels. Null from begin(), with Unsupported, for a layout KTX 2.0 is not written in, or
// Unreadable when no temporary file can be made; add() refuses, with InvalidArgument, a level
// that is not half the one before (rounded down, never below 1), holds the wrong bytes or goes on
// past 1x1; finish() answers Unreadable for an I/O error. Dropped unfinished, nothing is written
// at `path`.
class TEXTURE2D_API KtxFileWriter {
public:
    enum class Container : int32_t { Ktx1 = 0, Ktx2 = 1 };
    static std::unique_ptr<KtxFileWriter> begin(
        const std::string& path, Container container, Texture2DPixelFormat layout,
        bool premultiplied, KtxSupercompression supercompression = KtxSupercompression::None,
        Error* error = nullptr);
    // Level 0 first, then each smaller level in turn.
    bool add(const TextureLevel& level, Error* error = nullptr);
    bool finish(Error* error = nullptr);

    ~KtxFileWriter();
    KtxFileWriter(const KtxFileWriter&) = delete;
    KtxFileWriter& operator=(const KtxFileWriter&) = delete;

    struct Impl;  // the library's own

private:
    explicit KtxFileWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Writes `bytes` to `path` in place of what it held, only once they are all written: a temporary
// file beside it, then a rename, so a failure leaves the old file as it was. False, with
// Unreadable (an I/O error) and the reason, when it cannot.
TEXTURE2D_API bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes,
                                  Error* error = nullptr);

// 8-bit RGBA pixels: R, G, B, A bytes, width * height * 4 of them, top row first.
struct RgbaLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Float RGBA pixels, for the deep layouts: R, G, B, A floats, width * height * 4 of them, top row
// first, in linear light (no sRGB), colour free to pass 1.
struct RgbaFloatLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> rgba;
};

// `level0` and every smaller level down to 1x1, each side half the one above (rounded down, never
// below 1) and each pixel the area average of what it covers. Colour is averaged weighted by
// alpha, so transparent pixels lend it none (an area all clear keeps its colour as it is); with
// `srgb` (for the _SRGB layouts) it is averaged in linear light. `premultiplied` says how the pixels hold colour, in and out. Empty, with
// InvalidArgument, for a level with no pixels or not width * height * 4 bytes.
TEXTURE2D_API std::vector<RgbaLevel> makeMipmapChain(RgbaLevel level0, bool srgb,
                                                     bool premultiplied, Error* error = nullptr);

// The filter each smaller level is made with, over the level above. Box is the area average of the
// call above; the others weigh a wider neighbourhood: Triangle (tent, radius 1), Kaiser (a
// Kaiser-windowed sinc of radius 3 and alpha 4, as texture tools commonly use) and Lanczos (radius
// 3), sharper than the box, their negative lobes clamped.
enum class MipmapFilter : int32_t { Box = 0, Triangle = 1, Kaiser = 2, Lanczos = 3 };
// What lies past an edge: the edge pixel repeated (Clamp), or the opposite side (Wrap, for a
// texture that tiles).
enum class MipmapEdge : int32_t { Clamp = 0, Wrap = 1 };

struct MipmapOptions {
    MipmapFilter filter = MipmapFilter::Box;
    MipmapEdge edge = MipmapEdge::Clamp;
    uint32_t levels = 0;         // how many levels, level 0 included; 0: every one down to 1x1
    bool srgb = false;           // colour averaged in linear light (the _SRGB layouts)
    bool premultiplied = false;  // how the pixels hold colour, in and out
    // Cut-outs: above 0, each level's alpha is scaled so that the same share of its pixels reaches
    // this alpha (0 to 1) as in level 0, so alpha-tested edges do not thin out down the chain.
    float alphaCoverageThreshold = 0;
};

// `level0` and the smaller levels `options` asks for, each side half the one above (rounded down,
// never below 1). Colour is weighted by alpha, and where the pixels drawn on are all clear their
// colour is averaged as it is, so colour under clear pixels is kept. Empty, with InvalidArgument,
// for a level with no pixels or not width * height * 4 bytes.
TEXTURE2D_API std::vector<RgbaLevel> makeMipmapChain(RgbaLevel level0,
                                                     const MipmapOptions& options,
                                                     Error* error = nullptr);

// The same for float pixels, averaged as they are (linear light; `srgb` plays no part): colour
// past 1 is kept, the sharper filters' negative lobes are clamped at 0, alpha to 0..1, and a NaN
// or infinite channel counts as 0. Empty, with InvalidArgument, for a level with no pixels or not
// width * height * 4 floats.
TEXTURE2D_API std::vector<RgbaFloatLevel> makeMipmapChain(RgbaFloatLevel level0,
                                                          const MipmapOptions& options,
                                                          Error* error = nullptr);

// The levels makeMipmapChain makes, handed to `each` in turn, level 0 first, each dropped once the
// next is made from it: at most two levels are held at once. `each` answers false to stop; the
// call then answers false without an error of its own. False, with InvalidArgument, for a level 0
// makeMipmapChain refuses.
TEXTURE2D_API bool forEachMipmapLevel(RgbaLevel level0, const MipmapOptions& options,
                                      const std::function<bool(const RgbaLevel&)>& each,
                                      Error* error = nullptr);
TEXTURE2D_API bool forEachMipmapLevel(RgbaFloatLevel level0, const MipmapOptions& options,
                                      const std::function<bool(const RgbaFloatLevel&)>& each,
                                      Error* error = nullptr);

// `level` reduced to width x height (each 1 up to the level's own side; the shape may change), each
// pixel filtered as `options` says (its filter, edge, srgb and premultiplied; Box is an area
// average). Empty, with InvalidArgument, for a level with no pixels or of the wrong bytes, or a
// side of 0 or larger than the level's.
TEXTURE2D_API RgbaLevel reduceRgba8(const RgbaLevel& level, uint32_t width, uint32_t height,
                                    const MipmapOptions& options, Error* error = nullptr);
// The same for float pixels, filtered as makeMipmapChain filters them.
TEXTURE2D_API RgbaFloatLevel reduceRgbaFloat(const RgbaFloatLevel& level, uint32_t width,
                                             uint32_t height, const MipmapOptions& options,
                                             Error* error = nullptr);

// width x height RGBA bytes in an uncompressed layout (RGBA8888 to LA88), as TextureLevel holds
// them: each channel rounded to the nearest value the layout holds, luminance the colour's
// Rec. 601 luma (0.299 R + 0.587 G + 0.114 B, rounded), as the library's own L8 textures hold it.
// Empty, with InvalidArgument, for a compressed layout, no pixels or null `rgba`.
TEXTURE2D_API std::vector<uint8_t> packRgba8(Texture2DPixelFormat layout, const uint8_t* rgba,
                                             uint32_t width, uint32_t height,
                                             Error* error = nullptr);
// width x height float RGBA pixels in a deep layout (RGBA16F ... RGB16), as TextureLevel holds
// them: each channel to the nearest value the layout holds (halves rounded to nearest even, past
// the largest half infinity; the 16-bit unsigned normalised layouts and alpha clamped to 0..1; the
// unsigned packed floats clamped at 0; NaN as 0 where the layout holds none). A channel the
// layout lacks is left out. Empty, with InvalidArgument, for a layout that is not deep (packRgba8
// writes those), no pixels or null `rgba`.
TEXTURE2D_API std::vector<uint8_t> packRgbaFloat(Texture2DPixelFormat layout, const float* rgba,
                                                 uint32_t width, uint32_t height,
                                                 Error* error = nullptr);
// As packRgba8, but RGB565, RGBA4444 and RGBA5551 are reduced through the 8 x 8 ordered dither
// the image loaders use (TextureOptions::dither), alpha included; the other layouts are packed as
// packRgba8 packs them.
TEXTURE2D_API std::vector<uint8_t> packRgba8Dithered(Texture2DPixelFormat layout,
                                                     const uint8_t* rgba, uint32_t width,
                                                     uint32_t height, Error* error = nullptr);

// Whether encodeBlocks writes `layout`: ASTC (every block size, LDR and sRGB), ETC1, ETC2 and EAC,
// BC1 to BC5 and BC7 (with their sRGB forms), and PVRTC (2 and 4 bits a pixel, RGB and RGBA).
TEXTURE2D_API bool canEncodeBlocks(Texture2DPixelFormat layout);

// How long an encoder searches for each block: Fast, Normal (the default) or Best. ASTC takes its
// encoder's fast, medium and thorough presets; BC1 to BC3 the range, cluster and iterated cluster
// fits. ETC, EAC, BC4 and BC5 search from each block's average or range at Fast, refine around it
// at Normal, and at Best search ETC's base colours whole and the others wider. BC7 takes mode 6
// (and 5 for alpha), then the modes that split a block on its likeliest partitions, then every
// mode, more partitions and endpoints refined further. PVRTC refits its colours once, a few times
// or many, Best also weighing every block's modulation modes.
enum class EncodeQuality : int32_t { Fast = 0, Normal = 1, Best = 2 };

struct EncodeOptions {
    EncodeQuality quality = EncodeQuality::Normal;
    // How many threads share the blocks out; 0 for one a core. The blocks are the same however
    // many there are.
    uint32_t threads = 0;
    // How much an error in red, green, blue and alpha counts against a choice of block, relative to
    // each other (all 1: every channel alike).
    float channelWeights[4] = {1, 1, 1, 1};
};

// width x height RGBA bytes encoded into the blocks of a compressed layout, as TextureLevel holds
// them (colour encoded as given: straight or premultiplied). BC1 and PVRTC without alpha take every
// pixel as opaque. PVRTC takes sides that are powers of two up to 4096 (InvalidArgument for
// others); a side under two blocks is encoded as the picture repeated. Empty, with Unsupported for a layout canEncodeBlocks refuses, InvalidArgument for no
// pixels, null `rgba` or options out of range (a weight below 0 or not finite, all zero, or a
// quality not listed).
TEXTURE2D_API std::vector<uint8_t> encodeBlocks(Texture2DPixelFormat layout, const uint8_t* rgba,
                                                uint32_t width, uint32_t height,
                                                const EncodeOptions& options,
                                                Error* error = nullptr);
// As above, with the default options.
TEXTURE2D_API std::vector<uint8_t> encodeBlocks(Texture2DPixelFormat layout, const uint8_t* rgba,
                                                uint32_t width, uint32_t height,
                                                Error* error = nullptr);

// 8-bit RGBA pixels turned between straight colour and colour premultiplied by alpha, in place,
// rounding to the nearest. Unpremultiplied colour under zero alpha is black: premultiplied
// colour holds none there.
TEXTURE2D_API void premultiplyRgba8(uint8_t* rgba, size_t pixels);
TEXTURE2D_API void unpremultiplyRgba8(uint8_t* rgba, size_t pixels);

// A PNG file of 8-bit RGBA pixels (straight colour, rows top first, `rgba` width * height * 4
// bytes), written whole or not at all, as writeFileWhole writes. False, with InvalidArgument for
// no pixels or sides over kTexture2DMaxSide, Unreadable for an I/O error.
TEXTURE2D_API bool writePngFile(const std::string& path, const uint8_t* rgba, uint32_t width,
                                uint32_t height, Error* error = nullptr);

// The same at 16 bits a channel: `rgba` width * height * 4 words (R, G, B, A, each in the
// machine's byte order), written as a 16-bit RGBA PNG.
TEXTURE2D_API bool writePng16File(const std::string& path, const uint16_t* rgba, uint32_t width,
                                  uint32_t height, Error* error = nullptr);

// How an OpenEXR file stores its channels: half floats or full ones.
enum class ExrSamples : int32_t { Half = 0, Float = 1 };

// An OpenEXR file of float RGBA pixels (`rgba` width * height * 4 floats, rows top first; colour
// as OpenEXR holds it, premultiplied by alpha), R, G, B and A channels stored as `samples`
// (halves rounded to the nearest, past the largest half infinity), ZIP-compressed, written whole
// or not at all. OpenEXR's C library is loaded on the first call. False, with InvalidArgument for
// no pixels or sides over kTexture2DMaxSide, Unsupported when the library cannot be loaded,
// Unreadable for an I/O error.
TEXTURE2D_API bool writeExrFile(const std::string& path, const float* rgba, uint32_t width,
                                uint32_t height, ExrSamples samples, Error* error = nullptr);

// For a program that writes files with these calls, once at its start: a temporary file of a
// write that SIGINT, SIGTERM or SIGHUP interrupts is removed before the signal ends the program
// (handlers of the program's own for them are replaced); a write past the file size
// limit fails as a write instead of ending the process; and a closed standard stream is held open
// on /dev/null, so no file the program opens is taken for it.
TEXTURE2D_API void protectFileWrites();

}  // namespace texture2d
