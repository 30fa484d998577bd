// DDS texture files: the legacy header, by FourCC or by pixel masks, and the DX10 extension
// header, by DXGI format.

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/containers/TextureContainerParse.h"

namespace platform::container {
namespace {

using L = TextureLayout;

constexpr size_t kHeaderBytes = 128;  // "DDS " and the 124-byte header
constexpr size_t kDx10Bytes = 20;

// Header flags, pixel format flags and capabilities.
constexpr uint32_t kFlagDepth = 0x800000, kFlagMipMapCount = 0x20000;
constexpr uint32_t kPixelAlphaPixels = 0x1, kPixelAlpha = 0x2, kPixelFourCC = 0x4, kPixelRgb = 0x40,
                   kPixelLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;
// The DX10 header's dimension and flags.
constexpr uint32_t kDimensionTexture2d = 3, kDimensionTexture3d = 4, kMiscTextureCube = 0x4;

constexpr uint32_t fourCC(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
           uint32_t(uint8_t(name[2])) << 16 | uint32_t(uint8_t(name[3])) << 24;
}

// DXT1 may hold 1-bit alpha, so it is read as BC1 with alpha. DXT2 and DXT4 (premultiplied) are
// not among them.
bool fourCCLayout(uint32_t code, L* layout, Refusal* why) {
    static constexpr struct {
        uint32_t code;
        L layout;
    } kKnown[] = {
        {fourCC("DXT1"), L::BC1_RGBA}, {fourCC("DXT3"), L::BC2}, {fourCC("DXT5"), L::BC3},
        {fourCC("ATI1"), L::BC4},      {fourCC("BC4U"), L::BC4}, {fourCC("ATI2"), L::BC5},
        {fourCC("BC5U"), L::BC5},
    };
    for (const auto& k : kKnown)
        if (k.code == code) return (*layout = k.layout, true);
    const uint8_t name[4] = {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16),
                             uint8_t(code >> 24)};
    return refuse(why, "FourCC \"" + printable(name, 4) + "\" is not read",
                  FailureKind::Unsupported);
}

// A mask that is one run of ones within the pixel's bits; its shift in *shift.
bool isFieldMask(uint32_t mask, uint32_t bits, uint8_t* shift) {
    if (mask == 0 || (bits < 32 && (mask >> bits) != 0)) return false;
    *shift = uint8_t(std::countr_zero(mask));
    const uint32_t run = mask >> *shift;
    return (run & (run + 1)) == 0;
}

// Pixels whose masks hold the channels of a layout in another order (BGRA, BGRX, RGBX, BGR, 16-bit
// words with red and blue swapped, alpha in the top bits), each field as wide as the layout's: read
// into that layout, each pixel rearranged as it is copied. A layout with exactly those channels is
// taken first; failing that, one that adds alpha, filled opaque (X4R4G4B4 into RGBA4444).
bool remappedLayout(PixelChannel (&names)[4], const uint32_t (&masks)[4], size_t count,
                    uint32_t bits, L* layout, ChannelRemap* remap) {
    if (bits % 8 != 0 || bits == 0 || bits > 32) return false;
    uint8_t shifts[4];
    uint32_t seen = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!isFieldMask(masks[i], bits, &shifts[i]) || (seen & masks[i]) != 0) return false;
        seen |= masks[i];
    }
    const bool hasAlpha = std::find(names, names + count, PixelChannel::Alpha) != names + count;
    for (const bool addAlpha : {false, true}) {
        if (addAlpha && hasAlpha) break;
        for (const auto& facts : textureLayouts()) {
            if (!facts.channels || facts.deep() || facts.srgb) continue;
            const PixelChannels& c = *facts.channels;
            if (c.count != count + (addAlpha ? 1 : 0)) continue;
            ChannelRemap found;
            found.storedBytes = uint8_t(bits / 8);
            bool fits = true;
            for (uint8_t f = 0; f < c.count && fits; ++f) {
                const ChannelBits& field = c.fields[f];
                const auto at = std::find(names, names + count, field.channel) - names;
                if (size_t(at) == count) {
                    fits = addAlpha && field.channel == PixelChannel::Alpha;
                    continue;
                }
                fits = std::popcount(masks[at]) == field.bits;
                found.fields[f] = {masks[at], shifts[at]};
            }
            if (!fits) continue;
            *layout = facts.layout;
            *remap = found;
            return true;
        }
    }
    return false;
}

// Uncompressed pixels by their bit count and channel masks: those that are one of the layouts,
// with the channels where the table's channels put them, as they are stored; the same channels in
// another order, rearranged (remappedLayout). Masks that are not whole fields of a layout's widths
// are refused, named.
bool maskLayout(const uint8_t* pf, L* layout, ChannelRemap* remap, Refusal* why) {
    const uint32_t flags = le32(pf + 4), bits = le32(pf + 12);
    const uint32_t r = le32(pf + 16), g = le32(pf + 20), b = le32(pf + 24), a = le32(pf + 28);
    const bool alpha = (flags & (kPixelAlphaPixels | kPixelAlpha)) != 0;
    for (const auto& facts : textureLayouts()) {
        if (!facts.channels || facts.deep()) continue;  // deep ones by DXGI format alone
        const PixelChannels& c = *facts.channels;
        const auto mask = [&](PixelChannel channel) {
            const ChannelBits* f = c.find(channel);
            return f ? f->mask() : 0;
        };
        // Luminance is read through the red mask; alpha alone is its own kind of pixel.
        const bool luminance = c.find(PixelChannel::Luminance) != nullptr;
        const uint32_t kind = luminance                                     ? kPixelLuminance
                              : c.count == 1 && c.find(PixelChannel::Alpha) ? kPixelAlpha
                                                                            : kPixelRgb;
        const uint32_t red = luminance ? mask(PixelChannel::Luminance) : mask(PixelChannel::Red);
        if ((flags & kind) == 0 || bits != 8u * facts.bytesPerBlock || r != red ||
            g != mask(PixelChannel::Green) || b != mask(PixelChannel::Blue))
            continue;
        if ((alpha ? a : 0) != mask(PixelChannel::Alpha)) continue;
        *layout = facts.layout;
        return true;
    }
    using C = PixelChannel;
    C names[4];
    uint32_t masks[4];
    size_t count = 0;
    if (flags & kPixelLuminance) {
        names[count] = C::Luminance, masks[count++] = r;
    } else if (flags & kPixelRgb) {
        names[0] = C::Red, names[1] = C::Green, names[2] = C::Blue;
        masks[0] = r, masks[1] = g, masks[2] = b;
        count = 3;
    }
    if (alpha && a != 0) names[count] = C::Alpha, masks[count++] = a;
    if (count > 0 && remappedLayout(names, masks, count, bits, layout, remap)) return true;
    return refuse(why,
                  format("%u-bit pixels with masks R %08X G %08X B %08X A %08X are not read: "
                         "not one of the texture layouts",
                         bits, r, g, b, alpha ? a : 0),
                  FailureKind::Unsupported);
}

bool dxgiLayout(uint32_t dxgi, L* layout, Refusal* why) {
    for (const auto& facts : textureLayouts())
        if (facts.dxgiFormat != 0 && facts.dxgiFormat == dxgi)
            return (*layout = facts.layout, true);
    return refuse(why, format("DXGI format %u is not one of the texture layouts", dxgi));
}

// The DX10 header: a DXGI format, and what the texture is.
bool parseDx10(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < kHeaderBytes + kDx10Bytes) return refuse(why, "truncated DX10 header");
    const uint8_t* x = b + kHeaderBytes;
    const uint32_t dimension = le32(x + 4), misc = le32(x + 8), arraySize = le32(x + 12);
    if (dimension == 2)
        return refuse(why, "one-dimensional textures are not read", FailureKind::Unsupported);
    if (dimension != kDimensionTexture2d && dimension != kDimensionTexture3d)
        return refuse(why, format("resource dimension %u is not a texture", dimension));
    // A volume's depth is the legacy header's; an array's layers are arraySize (of cube maps:
    // arraySize cubes).
    const bool volume = dimension == kDimensionTexture3d;
    const bool cube = (misc & kMiscTextureCube) != 0;
    if (!volume && !cube && arraySize == 0) return refuse(why, "an array of no layers");
    if (!takeShape(p, volume, std::max<uint32_t>(le32(b + 24), 1), arraySize > 1, arraySize, cube,
                   why))
        return false;
    p->chainPerImage = !volume;
    if (!dxgiLayout(le32(x), &p->layout, why)) return false;
    p->data = x + kDx10Bytes;
    p->available = size - kHeaderBytes - kDx10Bytes;
    return true;
}

}  // namespace

bool isDds(const uint8_t* b, size_t size) {
    return size >= 4 && std::memcmp(b, "DDS ", 4) == 0;
}

// DDS: "DDS ", a 124-byte little-endian header (its pixel format at 76), maybe the DX10 header,
// then the levels, largest first, each tightly packed.
bool parseDds(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < kHeaderBytes) return refuse(why, "truncated header");
    if (le32(b + 4) != 124 || le32(b + 76) != 32)
        return refuse(why, "header sizes are not 124 and 32");
    const uint32_t flags = le32(b + 8), caps2 = le32(b + 112);
    p->height = le32(b + 12);
    p->width = le32(b + 16);
    p->levels = (flags & kFlagMipMapCount) ? std::max<uint32_t>(le32(b + 28), 1) : 1;
    const uint32_t depth = (flags & kFlagDepth) ? std::max<uint32_t>(le32(b + 24), 1) : 1;
    const bool volume = (caps2 & kCaps2Volume) != 0 || depth > 1;
    const bool cube = (caps2 & kCaps2Cube) != 0;
    if (cube && p->layeredAllowed && (caps2 & kCaps2AllFaces) != kCaps2AllFaces)
        return refuse(why,
                      format("a cube map without all six faces (caps2 %08X) is not read", caps2),
                      FailureKind::Unsupported);
    if (!takeShape(p, volume, depth, false, 1, cube, why)) return false;
    p->chainPerImage = cube;
    const uint8_t* pf = b + 76;
    const uint32_t pixelFlags = le32(pf + 4), code = le32(pf + 8);
    if ((pixelFlags & kPixelFourCC) && code == fourCC("DX10")) return parseDx10(b, size, p, why);
    const bool known = (pixelFlags & kPixelFourCC) ? fourCCLayout(code, &p->layout, why)
                                                   : maskLayout(pf, &p->layout, &p->remap, why);
    if (!known) return false;
    p->data = b + kHeaderBytes;
    p->available = size - kHeaderBytes;
    return true;
}

}  // namespace platform::container
