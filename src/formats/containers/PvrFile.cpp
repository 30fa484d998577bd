// PVR texture files: version 3 and the older version 2 header.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/containers/TextureContainerParse.h"

namespace platform::container {
namespace {

using L = TextureLayout;

constexpr uint32_t kPvr3Version = 0x03525650;  // "PVR\3" read little-endian
constexpr uint32_t kPvr3Premultiplied = 0x02;  // of the header's flags
enum Pvr3ColourSpace : uint32_t { kLinear = 0, kSrgb = 1 };

// A PVR version 3 pixel format with a high word of 0: the PVRTC formats are numbers 0 to 3.
bool pvr3CompressedLayout(uint32_t number, L* layout, Refusal* why) {
    constexpr L kByNumber[] = {L::RGB_PVRTC2, L::RGBA_PVRTC2, L::RGB_PVRTC4, L::RGBA_PVRTC4};
    if (number >= std::size(kByNumber))
        return refuse(why, format("compressed format %u is not read", number),
                      FailureKind::Unsupported);
    *layout = kByNumber[number];
    return true;
}

// A PVR version 3 pixel format's channel names and their bit counts, in name order.
struct Pvr3Channels {
    uint8_t names[4] = {};
    uint8_t bits[4] = {};

    static Pvr3Channels of(const uint8_t* header) {
        Pvr3Channels c;
        std::memcpy(c.names, header + 8, 4);
        std::memcpy(c.bits, header + 12, 4);
        return c;
    }
    bool operator==(const Pvr3Channels&) const = default;
};

// How a PVR version 3 header names a layout: its channels in the order of the layout's name,
// which is a byte layout's first byte first and a 16-bit word's top bits first.
Pvr3Channels pvr3Channels(const PixelChannels& channels) {
    const auto all = channels.all();
    const bool bytes =
        std::all_of(all.begin(), all.end(), [](const ChannelBits& f) { return f.bits == 8; });
    Pvr3Channels c;
    for (size_t i = 0; i < all.size(); ++i) {
        const ChannelBits& f = bytes ? all[i] : all[all.size() - 1 - i];
        c.names[i] = static_cast<uint8_t>("rgbal"[static_cast<int>(f.channel)]);
        c.bits[i] = f.bits;
    }
    return c;
}

// Any other PVR version 3 pixel format: channel names in the low four bytes (at 8), their bit
// counts in the high four (at 12), and the channel type at 20.
bool pvr3PixelLayout(const uint8_t* b, L* layout, Refusal* why) {
    const TextureLayoutFacts* known = nullptr;
    for (const auto& facts : textureLayouts()) {
        if (facts.channels && !facts.deep() &&
            pvr3Channels(*facts.channels) == Pvr3Channels::of(b)) {
            known = &facts;
            break;
        }
    }
    if (!known) return refuse(why, "pixel format is not one of the texture layouts");
    // Unsigned normalised or unsigned integer, bytes or shorts.
    const uint32_t channelType = le32(b + 20);
    if (channelType != 0 && channelType != 2 && channelType != 4 && channelType != 6)
        return refuse(why, format("channel type %u is not read", channelType),
                      FailureKind::Unsupported);
    *layout = known->layout;
    return true;
}

// PVR version 2 pixel types. The two PVRTC ones are RGBA when the header says there is alpha.
bool pvr2Layout(uint32_t type, bool alpha, L* layout, Refusal* why) {
    static constexpr struct {
        uint32_t type;
        L opaque, withAlpha;
    } kKnown[] = {
        {0x10, L::RGBA4444, L::RGBA4444},
        {0x11, L::RGBA5551, L::RGBA5551},
        {0x12, L::RGBA8888, L::RGBA8888},
        {0x13, L::RGB565, L::RGB565},
        {0x15, L::RGB888, L::RGB888},
        {0x16, L::L8, L::L8},
        {0x17, L::LA88, L::LA88},
        {0x18, L::RGB_PVRTC2, L::RGBA_PVRTC2},
        {0x19, L::RGB_PVRTC4, L::RGBA_PVRTC4},
        {0x1B, L::A8, L::A8},
    };
    for (const auto& k : kKnown) {
        if (k.type != type) continue;
        *layout = alpha ? k.withAlpha : k.opaque;
        return true;
    }
    return refuse(why, format("pixel type 0x%02X is not read", type), FailureKind::Unsupported);
}

}  // namespace

bool isPvr3(const uint8_t* b, size_t size) {
    return size >= 4 && le32(b) == kPvr3Version;
}

bool isPvr2(const uint8_t* b, size_t size) {
    return size >= 52 && le32(b) == 52 && std::memcmp(b + 44, "PVR!", 4) == 0;
}

// PVR version 3: a 52-byte header, metadata, then the levels, largest first.
bool parsePvr3(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < 52) return refuse(why, "truncated header");
    p->height = le32(b + 24);
    p->width = le32(b + 28);
    p->levels = std::max<uint32_t>(le32(b + 44), 1);
    const uint32_t depth = le32(b + 32), surfaces = le32(b + 36), faces = le32(b + 40);
    if (!isPlain2d(depth > 1, surfaces > 1, faces > 1, why)) return false;
    const uint32_t formatLow = le32(b + 8), formatHigh = le32(b + 12);
    const bool known = formatHigh == 0 ? pvr3CompressedLayout(formatLow, &p->layout, why)
                                       : pvr3PixelLayout(b, &p->layout, why);
    if (!known) return false;
    // sRGB-encoded colour is read only into a layout that says so.
    const uint32_t colourSpace = le32(b + 16);
    if (colourSpace == kSrgb && !textureLayoutFacts(p->layout).srgb)
        return refuse(why,
                      format("sRGB colour is not read in %s, which has no sRGB form",
                             textureLayoutFacts(p->layout).name),
                      FailureKind::Unsupported);
    if (colourSpace != kLinear && colourSpace != kSrgb)
        return refuse(why, format("colour space %u is not read", colourSpace),
                      FailureKind::Unsupported);
    p->premultiplied = (le32(b + 4) & kPvr3Premultiplied) != 0;
    const uint32_t metadata = le32(b + 48);
    if (metadata > size - 52) return refuse(why, "metadata past the end of the file");
    p->data = b + 52 + metadata;
    p->available = size - 52 - metadata;
    return true;
}

// PVR version 2: a 52-byte header ending in "PVR!" and the surface count, then the levels.
bool parsePvr2(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    p->height = le32(b + 4);
    p->width = le32(b + 8);
    p->levels = le32(b + 12) + 1;  // counts the levels below the first
    if (p->levels == 0) p->levels = UINT32_MAX;
    const uint32_t flags = le32(b + 16);
    const uint32_t alphaMask = le32(b + 40);
    const uint32_t surfaces = le32(b + 48);
    if (!isPlain2d(false, surfaces > 1, (flags & 0x1000) != 0, why)) return false;
    const bool alpha = (flags & 0x8000) != 0 || alphaMask != 0;
    if (!pvr2Layout(flags & 0xFF, alpha, &p->layout, why)) return false;
    p->data = b + 52;
    p->available = size - 52;
    return true;
}

}  // namespace platform::container
