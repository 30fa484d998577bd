/*
 * Keeps one constant table of facts for each texture layout: block size and bytes, GL, Vulkan and
 * DXGI numbers, the block decoder or the channel fields. Callers get a row by layout value,
 * through an index built at compile time, or by a compressed GL format, through a scan of the
 * table. Two static assertions check the row order and the channel fields, so a bad row stops the
 * build instead of misreading pixels. The lookups hand out pointers into the table, and level
 * sizes and sRGB pairs are worked out from its rows.
 */
#include "formats/layouts/TextureLayouts.h"

#include <algorithm>

#include "formats/blocks/AstcDecoder.h"
#include "formats/blocks/Bc7Decoder.h"
#include "formats/blocks/BcDecoder.h"
#include "formats/blocks/BlockLevel.h"
#include "formats/blocks/EtcDecoder.h"
#include "formats/blocks/PvrtcDecoder.h"

namespace platform {
namespace {

// A table row holds one plain function taking blocks, size, width, height and output, with no room
// for the bit rate or the opaque flag. Making those template arguments gives each PVRTC variant a
// function of its own with the shared signature, all ending in the one decodePvrtc.
template <PvrtcBitsPerPixel bpp, bool opaque>
bool decodePvrtcLevel(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                      uint8_t* rgba) {
    return decodePvrtc(blocks, size, width, height, bpp, opaque, rgba);
}
// Binds the block footprint at compile time in the same way, so a linear layout and its sRGB form
// name the same function. The footprint here must match the row's bw and bh columns: the size
// calculation uses the columns, the decoder uses these arguments, and neither static assertion
// compares the two.
template <uint32_t blockWidth, uint32_t blockHeight>
bool astc(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
    return decodeAstc(blocks, size, width, height, blockWidth, blockHeight, rgba);
}

// The RGB layouts pass `opaque` as true and the RGBA ones false; the bit rate and the flag are all
// that tells these four decoders apart.
constexpr BlockDecoder pvrtcRgb2 = decodePvrtcLevel<PvrtcBitsPerPixel::Two, true>;
constexpr BlockDecoder pvrtcRgb4 = decodePvrtcLevel<PvrtcBitsPerPixel::Four, true>;
constexpr BlockDecoder pvrtcRgba2 = decodePvrtcLevel<PvrtcBitsPerPixel::Two, false>;
constexpr BlockDecoder pvrtcRgba4 = decodePvrtcLevel<PvrtcBitsPerPixel::Four, false>;

using L = TextureLayout;
using F = LayoutFamily;
using C = PixelChannel;

// The uncompressed layouts' channels, lowest bits first: the bytes in the order GL reads them,
// the 16-bit words with the name's first channel in the top bits.
constexpr PixelChannels kRgba8888{
    4, {{C::Red, 0, 8}, {C::Green, 8, 8}, {C::Blue, 16, 8}, {C::Alpha, 24, 8}}};
// A 16-bit word read lowest byte first, so alpha is in the low half of byte 0 and red in the high
// half of byte 1: opaque red is 0xF00F.
constexpr PixelChannels kRgba4444{
    4, {{C::Alpha, 0, 4}, {C::Blue, 4, 4}, {C::Green, 8, 4}, {C::Red, 12, 4}}};
// Alpha is the single lowest bit, so it reads as exactly 0 or 1; opaque red is 0xF801.
constexpr PixelChannels kRgba5551{
    4, {{C::Alpha, 0, 1}, {C::Blue, 1, 5}, {C::Green, 6, 5}, {C::Red, 11, 5}}};
// Green has the extra bit and straddles the two bytes, from bit 5 to bit 10: full green alone is
// 0x07E0.
constexpr PixelChannels kRgb565{3, {{C::Blue, 0, 5}, {C::Green, 5, 6}, {C::Red, 11, 5}}};
// Three bytes with no padding, used by both RGB888 and SRGB8; the row, not the channel list, says
// which of them is sRGB.
constexpr PixelChannels kRgb888{3, {{C::Red, 0, 8}, {C::Green, 8, 8}, {C::Blue, 16, 8}}};
// readPixel copies this one field into red, green and blue and leaves alpha at 1.
constexpr PixelChannels kL8{1, {{C::Luminance, 0, 8}}};
// With no colour field, readPixel gives black with the stored alpha.
constexpr PixelChannels kA8{1, {{C::Alpha, 0, 8}}};
// Luminance is the first byte and alpha the second, so the bytes 0x80 0xFF are an opaque mid grey.
constexpr PixelChannels kLa88{2, {{C::Luminance, 0, 8}, {C::Alpha, 8, 8}}};

// The deep layouts, channels in GL's order; the packed ones with red in the lowest bits.
constexpr uint32_t kGLRed = 0x1903, kGLRg = 0x8227, kGLRgb = 0x1907, kGLRgba = 0x1908;
// Each half is byte aligned, alpha in bytes 6 and 7. The last two values set the encoding and the
// pixel format GL takes the rows in; the lists above leave both at their defaults, and
// channelsFillPixels requires that format on deep layouts and on no others.
constexpr PixelChannels kRgba16f{
    4,
    {{C::Red, 0, 16}, {C::Green, 16, 16}, {C::Blue, 32, 16}, {C::Alpha, 48, 16}},
    ChannelEncoding::Float,
    kGLRgba};
// Six bytes a pixel with no fourth half as padding, so alpha reads as 1.
constexpr PixelChannels kRgb16f{
    3, {{C::Red, 0, 16}, {C::Green, 16, 16}, {C::Blue, 32, 16}}, ChannelEncoding::Float, kGLRgb};
// Blue reads as 0 and alpha as 1, as readPixel sets them before it visits the fields.
constexpr PixelChannels kRg16f{
    2, {{C::Red, 0, 16}, {C::Green, 16, 16}}, ChannelEncoding::Float, kGLRg};
constexpr PixelChannels kR16f{1, {{C::Red, 0, 16}}, ChannelEncoding::Float, kGLRed};
// The widest fields in the table, at the 32-bit limit of readBits. Their values are moved as raw
// float bits, so nothing is rounded or clamped when such a pixel is read or written.
constexpr PixelChannels kRgba32f{
    4,
    {{C::Red, 0, 32}, {C::Green, 32, 32}, {C::Blue, 64, 32}, {C::Alpha, 96, 32}},
    ChannelEncoding::Float,
    kGLRgba};
// Each field has 5 exponent bits, which leaves 6 mantissa bits for red and green and 5 for blue.
// That makes 1.0 in red 0x3C0, but in blue 0x1E0, stored from bit 22. There is no sign bit, so
// negative values are written as 0.
constexpr PixelChannels kR11fG11fB10f{3,
                                      {{C::Red, 0, 11}, {C::Green, 11, 11}, {C::Blue, 22, 10}},
                                      ChannelEncoding::PackedFloat,
                                      kGLRgb};
// Only the mantissas are listed, 27 bits in all; the common exponent sits in bits 27 to 31 and is
// handled apart by readPixel, writePixel and channelsFillPixels. White is 0x84020100: exponent 16
// and three mantissas of 256.
constexpr PixelChannels kRgb9e5{3,
                                {{C::Red, 0, 9}, {C::Green, 9, 9}, {C::Blue, 18, 9}},
                                ChannelEncoding::SharedExponent,
                                kGLRgb};
// The same bit positions as kRgba16f, but another encoding: 0xFFFF is 1.0 here and a NaN there, so
// the two lists can't be shared.
constexpr PixelChannels kRgba16{
    4,
    {{C::Red, 0, 16}, {C::Green, 16, 16}, {C::Blue, 32, 16}, {C::Alpha, 48, 16}},
    ChannelEncoding::Unorm,
    kGLRgba};
// Six bytes a pixel, as for kRgb16f, with each field read as a fraction of 65535.
constexpr PixelChannels kRgb16{
    3, {{C::Red, 0, 16}, {C::Green, 16, 16}, {C::Blue, 32, 16}}, ChannelEncoding::Unorm, kGLRgb};

// In layout order. GL numbers are the internal formats (and, uncompressed, the format and type the
// rows are handed over in); Vulkan's and DXGI's are those KTX 2.0 and DDS files name them by.
// clang-format off
constexpr TextureLayoutFacts kLayouts[] = {
//   layout                name                 family           bw  bh  bytes min sRGB   alpha  GL      type    Vulkan      DXGI decoder                   channels
    {L::RGBA8888,          "RGBA8888",          F::Uncompressed, 1,  1,  4,    1,  false, true,  0x1908, 0x1401, 37,         28,  nullptr,                   &kRgba8888},
    {L::RGBA4444,          "RGBA4444",          F::Uncompressed, 1,  1,  2,    1,  false, true,  0x1908, 0x8033, 2,          0,   nullptr,                   &kRgba4444},
    {L::RGBA5551,          "RGBA5551",          F::Uncompressed, 1,  1,  2,    1,  false, true,  0x1908, 0x8034, 6,          0,   nullptr,                   &kRgba5551},
    {L::RGB565,            "RGB565",            F::Uncompressed, 1,  1,  2,    1,  false, false, 0x1907, 0x8363, 4,          85,  nullptr,                   &kRgb565},
    {L::RGB888,            "RGB888",            F::Uncompressed, 1,  1,  3,    1,  false, false, 0x1907, 0x1401, 23,         0,   nullptr,                   &kRgb888},
    {L::L8,                "L8",                F::Uncompressed, 1,  1,  1,    1,  false, false, 0x1909, 0x1401, 9,          61,  nullptr,                   &kL8},
    {L::A8,                "A8",                F::Uncompressed, 1,  1,  1,    1,  false, true,  0x1906, 0x1401, 1000470001, 65,  nullptr,                   &kA8},
    {L::LA88,              "LA88",              F::Uncompressed, 1,  1,  2,    1,  false, true,  0x190A, 0x1401, 16,         49,  nullptr,                   &kLa88},
    {L::RGB_PVRTC2,        "RGB_PVRTC2",        F::Pvrtc,        8,  4,  8,    2,  false, false, 0x8C01, 0,      0,          0,   pvrtcRgb2,                 nullptr},
    {L::RGB_PVRTC4,        "RGB_PVRTC4",        F::Pvrtc,        4,  4,  8,    2,  false, false, 0x8C00, 0,      0,          0,   pvrtcRgb4,                 nullptr},
    {L::RGBA_PVRTC2,       "RGBA_PVRTC2",       F::Pvrtc,        8,  4,  8,    2,  false, true,  0x8C03, 0,      1000054000, 0,   pvrtcRgba2,                nullptr},
    {L::RGBA_PVRTC4,       "RGBA_PVRTC4",       F::Pvrtc,        4,  4,  8,    2,  false, true,  0x8C02, 0,      1000054001, 0,   pvrtcRgba4,                nullptr},
    {L::ETC1_RGB8,         "ETC1_RGB8",         F::Etc,          4,  4,  8,    1,  false, false, 0x8D64, 0,      0,          0,   decodeEtc1,                nullptr},
    {L::ETC2_RGB8,         "ETC2_RGB8",         F::Etc,          4,  4,  8,    1,  false, false, 0x9274, 0,      147,        0,   decodeEtc2Rgb,             nullptr},
    {L::ETC2_SRGB8,        "ETC2_SRGB8",        F::Etc,          4,  4,  8,    1,  true,  false, 0x9275, 0,      148,        0,   decodeEtc2Rgb,             nullptr},
    {L::ETC2_RGB8A1,       "ETC2_RGB8A1",       F::Etc,          4,  4,  8,    1,  false, true,  0x9276, 0,      149,        0,   decodeEtc2RgbPunchthrough, nullptr},
    {L::ETC2_SRGB8A1,      "ETC2_SRGB8A1",      F::Etc,          4,  4,  8,    1,  true,  true,  0x9277, 0,      150,        0,   decodeEtc2RgbPunchthrough, nullptr},
    {L::ETC2_RGBA8,        "ETC2_RGBA8",        F::Etc,          4,  4,  16,   1,  false, true,  0x9278, 0,      151,        0,   decodeEtc2Rgba,            nullptr},
    {L::ETC2_SRGB8_ALPHA8, "ETC2_SRGB8_ALPHA8", F::Etc,          4,  4,  16,   1,  true,  true,  0x9279, 0,      152,        0,   decodeEtc2Rgba,            nullptr},
    {L::EAC_R11,           "EAC_R11",           F::Etc,          4,  4,  8,    1,  false, false, 0x9270, 0,      153,        0,   decodeEacR11,              nullptr},
    {L::EAC_RG11,          "EAC_RG11",          F::Etc,          4,  4,  16,   1,  false, false, 0x9272, 0,      155,        0,   decodeEacRg11,             nullptr},
    {L::BC1_RGB,           "BC1_RGB",           F::Bc,           4,  4,  8,    1,  false, false, 0x83F0, 0,      131,        0,   decodeBc1,                 nullptr},
    {L::BC1_SRGB,          "BC1_SRGB",          F::Bc,           4,  4,  8,    1,  true,  false, 0x8C4C, 0,      132,        0,   decodeBc1,                 nullptr},
    {L::BC1_RGBA,          "BC1_RGBA",          F::Bc,           4,  4,  8,    1,  false, true,  0x83F1, 0,      133,        71,  decodeBc1Alpha,            nullptr},
    {L::BC1_SRGB_ALPHA,    "BC1_SRGB_ALPHA",    F::Bc,           4,  4,  8,    1,  true,  true,  0x8C4D, 0,      134,        72,  decodeBc1Alpha,            nullptr},
    {L::BC2,               "BC2",               F::Bc,           4,  4,  16,   1,  false, true,  0x83F2, 0,      135,        74,  decodeBc2,                 nullptr},
    {L::BC2_SRGB,          "BC2_SRGB",          F::Bc,           4,  4,  16,   1,  true,  true,  0x8C4E, 0,      136,        75,  decodeBc2,                 nullptr},
    {L::BC3,               "BC3",               F::Bc,           4,  4,  16,   1,  false, true,  0x83F3, 0,      137,        77,  decodeBc3,                 nullptr},
    {L::BC3_SRGB,          "BC3_SRGB",          F::Bc,           4,  4,  16,   1,  true,  true,  0x8C4F, 0,      138,        78,  decodeBc3,                 nullptr},
    {L::BC4,               "BC4",               F::Bc,           4,  4,  8,    1,  false, false, 0x8DBB, 0,      139,        80,  decodeBc4,                 nullptr},
    {L::BC5,               "BC5",               F::Bc,           4,  4,  16,   1,  false, false, 0x8DBD, 0,      141,        83,  decodeBc5,                 nullptr},
    {L::BC7,               "BC7",               F::Bc,           4,  4,  16,   1,  false, true,  0x8E8C, 0,      145,        98,  decodeBc7,                 nullptr},
    {L::BC7_SRGB,          "BC7_SRGB",          F::Bc,           4,  4,  16,   1,  true,  true,  0x8E8D, 0,      146,        99,  decodeBc7,                 nullptr},
    {L::ASTC_4x4,          "ASTC_4x4",          F::Astc,         4,  4,  16,   1,  false, true,  0x93B0, 0,      157,        0,   astc<4, 4>, nullptr},
    {L::ASTC_4x4_SRGB,     "ASTC_4x4_SRGB",     F::Astc,         4,  4,  16,   1,  true,  true,  0x93D0, 0,      158,        0,   astc<4, 4>, nullptr},
    {L::ASTC_5x4,          "ASTC_5x4",          F::Astc,         5,  4,  16,   1,  false, true,  0x93B1, 0,      159,        0,   astc<5, 4>, nullptr},
    {L::ASTC_5x4_SRGB,     "ASTC_5x4_SRGB",     F::Astc,         5,  4,  16,   1,  true,  true,  0x93D1, 0,      160,        0,   astc<5, 4>, nullptr},
    {L::ASTC_5x5,          "ASTC_5x5",          F::Astc,         5,  5,  16,   1,  false, true,  0x93B2, 0,      161,        0,   astc<5, 5>, nullptr},
    {L::ASTC_5x5_SRGB,     "ASTC_5x5_SRGB",     F::Astc,         5,  5,  16,   1,  true,  true,  0x93D2, 0,      162,        0,   astc<5, 5>, nullptr},
    {L::ASTC_6x5,          "ASTC_6x5",          F::Astc,         6,  5,  16,   1,  false, true,  0x93B3, 0,      163,        0,   astc<6, 5>, nullptr},
    {L::ASTC_6x5_SRGB,     "ASTC_6x5_SRGB",     F::Astc,         6,  5,  16,   1,  true,  true,  0x93D3, 0,      164,        0,   astc<6, 5>, nullptr},
    {L::ASTC_6x6,          "ASTC_6x6",          F::Astc,         6,  6,  16,   1,  false, true,  0x93B4, 0,      165,        0,   astc<6, 6>, nullptr},
    {L::ASTC_6x6_SRGB,     "ASTC_6x6_SRGB",     F::Astc,         6,  6,  16,   1,  true,  true,  0x93D4, 0,      166,        0,   astc<6, 6>, nullptr},
    {L::ASTC_8x5,          "ASTC_8x5",          F::Astc,         8,  5,  16,   1,  false, true,  0x93B5, 0,      167,        0,   astc<8, 5>, nullptr},
    {L::ASTC_8x5_SRGB,     "ASTC_8x5_SRGB",     F::Astc,         8,  5,  16,   1,  true,  true,  0x93D5, 0,      168,        0,   astc<8, 5>, nullptr},
    {L::ASTC_8x6,          "ASTC_8x6",          F::Astc,         8,  6,  16,   1,  false, true,  0x93B6, 0,      169,        0,   astc<8, 6>, nullptr},
    {L::ASTC_8x6_SRGB,     "ASTC_8x6_SRGB",     F::Astc,         8,  6,  16,   1,  true,  true,  0x93D6, 0,      170,        0,   astc<8, 6>, nullptr},
    {L::ASTC_8x8,          "ASTC_8x8",          F::Astc,         8,  8,  16,   1,  false, true,  0x93B7, 0,      171,        0,   astc<8, 8>, nullptr},
    {L::ASTC_8x8_SRGB,     "ASTC_8x8_SRGB",     F::Astc,         8,  8,  16,   1,  true,  true,  0x93D7, 0,      172,        0,   astc<8, 8>, nullptr},
    {L::ASTC_10x5,         "ASTC_10x5",         F::Astc,         10, 5,  16,   1,  false, true,  0x93B8, 0,      173,        0,   astc<10, 5>, nullptr},
    {L::ASTC_10x5_SRGB,    "ASTC_10x5_SRGB",    F::Astc,         10, 5,  16,   1,  true,  true,  0x93D8, 0,      174,        0,   astc<10, 5>, nullptr},
    {L::ASTC_10x6,         "ASTC_10x6",         F::Astc,         10, 6,  16,   1,  false, true,  0x93B9, 0,      175,        0,   astc<10, 6>, nullptr},
    {L::ASTC_10x6_SRGB,    "ASTC_10x6_SRGB",    F::Astc,         10, 6,  16,   1,  true,  true,  0x93D9, 0,      176,        0,   astc<10, 6>, nullptr},
    {L::ASTC_10x8,         "ASTC_10x8",         F::Astc,         10, 8,  16,   1,  false, true,  0x93BA, 0,      177,        0,   astc<10, 8>, nullptr},
    {L::ASTC_10x8_SRGB,    "ASTC_10x8_SRGB",    F::Astc,         10, 8,  16,   1,  true,  true,  0x93DA, 0,      178,        0,   astc<10, 8>, nullptr},
    {L::ASTC_10x10,        "ASTC_10x10",        F::Astc,         10, 10, 16,   1,  false, true,  0x93BB, 0,      179,        0,   astc<10, 10>, nullptr},
    {L::ASTC_10x10_SRGB,   "ASTC_10x10_SRGB",   F::Astc,         10, 10, 16,   1,  true,  true,  0x93DB, 0,      180,        0,   astc<10, 10>, nullptr},
    {L::ASTC_12x10,        "ASTC_12x10",        F::Astc,         12, 10, 16,   1,  false, true,  0x93BC, 0,      181,        0,   astc<12, 10>, nullptr},
    {L::ASTC_12x10_SRGB,   "ASTC_12x10_SRGB",   F::Astc,         12, 10, 16,   1,  true,  true,  0x93DC, 0,      182,        0,   astc<12, 10>, nullptr},
    {L::ASTC_12x12,        "ASTC_12x12",        F::Astc,         12, 12, 16,   1,  false, true,  0x93BD, 0,      183,        0,   astc<12, 12>, nullptr},
    {L::ASTC_12x12_SRGB,   "ASTC_12x12_SRGB",   F::Astc,         12, 12, 16,   1,  true,  true,  0x93DD, 0,      184,        0,   astc<12, 12>, nullptr},
    {L::SRGB8_ALPHA8,      "SRGB8_ALPHA8",      F::Uncompressed, 1,  1,  4,    1,  true,  true,  0x8C43, 0x1401, 43,         29,  nullptr,                   &kRgba8888},
    {L::SRGB8,             "SRGB8",             F::Uncompressed, 1,  1,  3,    1,  true,  false, 0x8C41, 0x1401, 29,         0,   nullptr,                   &kRgb888},
    {L::RGBA16F,           "RGBA16F",           F::Uncompressed, 1,  1,  8,    1,  false, true,  0x881A, 0x140B, 97,         10,  nullptr,                   &kRgba16f},
    {L::RGB16F,            "RGB16F",            F::Uncompressed, 1,  1,  6,    1,  false, false, 0x881B, 0x140B, 90,         0,   nullptr,                   &kRgb16f},
    {L::RG16F,             "RG16F",             F::Uncompressed, 1,  1,  4,    1,  false, false, 0x822F, 0x140B, 83,         34,  nullptr,                   &kRg16f},
    {L::R16F,              "R16F",              F::Uncompressed, 1,  1,  2,    1,  false, false, 0x822D, 0x140B, 76,         54,  nullptr,                   &kR16f},
    {L::RGBA32F,           "RGBA32F",           F::Uncompressed, 1,  1,  16,   1,  false, true,  0x8814, 0x1406, 109,        2,   nullptr,                   &kRgba32f},
    {L::R11F_G11F_B10F,    "R11F_G11F_B10F",    F::Uncompressed, 1,  1,  4,    1,  false, false, 0x8C3A, 0x8C3B, 122,        26,  nullptr,                   &kR11fG11fB10f},
    {L::RGB9_E5,           "RGB9_E5",           F::Uncompressed, 1,  1,  4,    1,  false, false, 0x8C3D, 0x8C3E, 123,        67,  nullptr,                   &kRgb9e5},
    {L::RGBA16,            "RGBA16",            F::Uncompressed, 1,  1,  8,    1,  false, true,  0x805B, 0x1403, 91,         11,  nullptr,                   &kRgba16},
    {L::RGB16,             "RGB16",             F::Uncompressed, 1,  1,  6,    1,  false, false, 0x8054, 0x1403, 84,         0,   nullptr,                   &kRgb16},
};
// clang-format on

// Rows in ascending order of value, each value once, from the first to the last; a value no
// layout has yet is no row.
constexpr bool inLayoutOrder() {
    // Starts one below the first value, so that the first row passes the same test as the rest.
    int32_t previous = kFirstTextureLayout - 1;
    for (const auto& facts : kLayouts) {
        // `<=` rejects a repeated value as well as one out of order. A gap passes, since values
        // without a row are allowed.
        if (static_cast<int32_t>(facts.layout) <= previous) return false;
        previous = static_cast<int32_t>(facts.layout);
    }
    // Ties both ends of the table to the constants that size the index and bound the lookup.
    // Adding a layout at the end without moving kLastTextureLayout fails here.
    return static_cast<int32_t>(kLayouts[0].layout) == kFirstTextureLayout &&
           previous == kLastTextureLayout;
}
// indexLayouts relies on this: with values in order and ending at kLastTextureLayout, its writes
// stay inside the array and no row replaces another.
static_assert(inLayoutOrder());

// Each value's row in the table, -1 for a value no layout has.
struct LayoutIndex {
    // Indexed by the layout value itself, hence one entry more than the last value. Entries below
    // kFirstTextureLayout, if there are any, stay at -1.
    int16_t row[kLastTextureLayout + 1];
};
// Inverts the table, from row to value into value to row, so that a lookup takes one array read
// however many layouts there are.
constexpr LayoutIndex indexLayouts() {
    LayoutIndex index{};
    // -1 has to be written out, because the zero from initialisation would name the first row.
    for (auto& r : index.row) r = -1;
    for (size_t i = 0; i < std::size(kLayouts); ++i)
        index.row[static_cast<size_t>(kLayouts[i].layout)] = static_cast<int16_t>(i);
    return index;
}
// Built by the compiler, so lookups work even while other static objects are still being
// initialised.
constexpr LayoutIndex kIndex = indexLayouts();

// Each uncompressed layout's channels fill its pixel exactly, lowest bits first, none overlapping;
// a compressed layout has none.
constexpr bool channelsFillPixels() {
    // readPixel and writePixel trust what is checked here: fields stay inside the pixel, and no
    // field is 0 bits wide, which readBits can't take. As no bits are left over, a written pixel
    // is wholly defined.
    for (const auto& facts : kLayouts) {
        // Makes a null channel list mean exactly "compressed", which is how convertLevel tells the
        // layouts it can't convert.
        if (facts.compressed() != (facts.channels == nullptr)) return false;
        if (!facts.channels) continue;
        uint32_t next = 0;
        for (uint8_t i = 0; i < facts.channels->count; ++i) {
            const ChannelBits& f = facts.channels->fields[i];
            // Each field must start where the one before ended. For RGB565 that is 0, 5 and 11,
            // and `next` ends at 16, the 8 * 2 bits of its pixel; a gap or an overlap fails at the
            // first field out of place.
            if (f.shift != next || f.bits == 0) return false;
            next += f.bits;
        }
        // The shared exponent takes the five bits above the mantissas.
        if (facts.channels->encoding == ChannelEncoding::SharedExponent) next += 5;
        // RGB9_E5 reaches 27 from its mantissas and 32 with the exponent, matching its 4 bytes.
        if (next != 8u * facts.bytesPerBlock) return false;
        // The sized deep layouts name the format GL takes their rows in; the others are their own.
        if (facts.deep() != (facts.channels->glPixelFormat != 0)) return false;
    }
    return true;
}
// Runs over every row, so a new uncompressed layout with a wrong byte count or shift doesn't
// compile.
static_assert(channelsFillPixels());

}  // namespace

// The span views the constant table itself, in ascending layout value; it stays valid for the
// whole run and there is nothing for the caller to free.
std::span<const TextureLayoutFacts> textureLayouts() {
    return kLayouts;
}

// Takes a raw number, so that a value from outside can be tested and looked up in one step; null
// means no layout has it. The pointer is to the table's own row and must not be freed.
const TextureLayoutFacts* textureLayoutFacts(int32_t value) {
    if (value < kFirstTextureLayout || value > kLastTextureLayout) return nullptr;
    // Reached only after the range check, which keeps a negative or too large value from indexing
    // outside the array. A value within the range may still have no row and gives -1.
    const int16_t row = kIndex.row[value];
    return row < 0 ? nullptr : &kLayouts[row];
}

// The table's GL number for these two is the sized sRGB internal format, which is not a pixel
// format, so the one the rows are handed over in is named here. 0 means the layout is neither of
// the two, and compressed sRGB layouts get 0 as well.
uint32_t srgbPixelFormat(const TextureLayoutFacts& facts) {
    if (facts.layout == L::SRGB8_ALPHA8) return 0x1908;  // GL_RGBA
    if (facts.layout == L::SRGB8) return 0x1907;         // GL_RGB
    return 0;
}

// The twin has the same bytes and the same channel list, so a level's data fits it unchanged and
// only the reading of the colours differs. Just the two uncompressed sRGB layouts have one here:
// BC7_SRGB gives null, although the table has BC7.
const TextureLayoutFacts* linearTwin(const TextureLayoutFacts& facts) {
    if (facts.layout == L::SRGB8_ALPHA8) return &textureLayoutFacts(L::RGBA8888);
    if (facts.layout == L::SRGB8) return &textureLayoutFacts(L::RGB888);
    return nullptr;
}

// The inverse of linearTwin: a layout with a twin comes back to itself when both are applied. Null
// for the rest, including layouts that are sRGB already.
const TextureLayoutFacts* srgbTwin(const TextureLayoutFacts& facts) {
    if (facts.layout == L::RGBA8888) return &textureLayoutFacts(L::SRGB8_ALPHA8);
    if (facts.layout == L::RGB888) return &textureLayoutFacts(L::SRGB8);
    return nullptr;
}

// The test for compressed layouts is needed because uncompressed rows share numbers: 0x1908
// belongs to RGBA8888, RGBA4444 and RGBA5551 alike and gives null here. Among compressed rows each
// number occurs once, so the first match is the only one; 0x93B0 gives ASTC_4x4.
const TextureLayoutFacts* compressedLayoutForGLFormat(uint32_t internalFormat) {
    for (const auto& facts : kLayouts)
        if (facts.compressed() && facts.glFormat == internalFormat) return &facts;
    return nullptr;
}

// Measures a level by blocks, after raising each side to the least the layout stores. PVRTC has a
// minimum of 2 blocks a side, so a 1x1 RGBA_PVRTC2 level is measured as 16x8, two blocks by two of
// 8 bytes, or 32 bytes. With a minimum of 1, a 1x1 ETC1 level is measured as one 4x4 block.
// convertLevel uses this both to check its source and to size its output.
uint64_t textureLevelBytes(const TextureLayoutFacts& facts, uint32_t width, uint32_t height) {
    const uint32_t leastWidth = uint32_t{facts.minBlocks} * facts.blockWidth;
    const uint32_t leastHeight = uint32_t{facts.minBlocks} * facts.blockHeight;
    return blockLevelBytes(std::max(width, leastWidth), std::max(height, leastHeight),
                           facts.blockWidth, facts.blockHeight, facts.bytesPerBlock);
}

}  // namespace platform
