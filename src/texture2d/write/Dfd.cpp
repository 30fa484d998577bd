#include "texture2d/write/Dfd.h"

#include "formats/containers/KtxIdentifiers.h"

namespace platform {
namespace {

using L = TextureLayout;

// Colour models, channels and qualifiers of the descriptor's basic block.
constexpr uint8_t kModelRgbsda = 1, kModelBc1a = 128, kModelBc2 = 129, kModelBc3 = 130,
                  kModelBc7 = 134, kModelAstc = 162, kModelPvrtc = 164;
constexpr uint8_t kModelBc4 = 131, kModelBc5 = 132, kModelEtc1 = 160, kModelEtc2 = 161;
constexpr uint8_t kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 15;
constexpr uint8_t kBcColour = 0, kBc1AlphaPresent = 1, kBcAlpha = 15, kAstcData = 0,
                  kPvrtcColour = 0;
constexpr uint8_t kBcRed = 0, kBcGreen = 1, kEtc1Data = 0, kEtc2Red = 0, kEtc2Green = 1,
                  kEtc2Colour = 2, kEtc2Alpha = 15;
constexpr uint8_t kQualifierLinear = 0x10, kQualifierExponent = 0x20, kQualifierSigned = 0x40,
                  kQualifierFloat = 0x80;
constexpr uint8_t kPrimariesBt709 = 1, kTransferLinear = 1, kTransferSrgb = 2;
constexpr uint8_t kFlagPremultiplied = 1;
// Vulkan's own alpha-only format: with it A8 needs no swizzle.
constexpr uint32_t kVkA8UnormKhr = 1000470001;

struct Sample {
    uint16_t bitOffset;
    uint8_t bitLength;
    uint8_t channel;  // with its qualifiers, where describe() gives them
    uint32_t lower = 0, upper = 0;
    bool limitsGiven = false;  // lower and upper as given here, not from the layout
};

constexpr uint32_t kFloatOne = 0x3F800000u;

struct Description {
    uint8_t model = 0;
    std::vector<Sample> samples;  // in order of bit offset, a shared exponent after each mantissa
};

// The descriptor's channel for one of an uncompressed layout's: luminance is stored as red and
// the alpha beside it as green; alpha alone as Vulkan's own alpha format when the table numbers
// it so, else as red.
uint8_t vulkanChannel(const TextureLayoutFacts& facts, PixelChannel channel) {
    switch (channel) {
        case PixelChannel::Red:
        case PixelChannel::Luminance:
            return kRed;
        case PixelChannel::Green:
            return kGreen;
        case PixelChannel::Blue:
            return kBlue;
        case PixelChannel::Alpha:
            break;
    }
    if (facts.channels->find(PixelChannel::Luminance)) return kGreen;
    if (facts.channels->count == 1 && facts.vkFormat != kVkA8UnormKhr) return kRed;
    return kAlpha;
}

// How each layout's bits fall, as its Vulkan format lays them out (the uncompressed ones as the
// table's channels say).
Description describe(L layout) {
    const auto& facts = textureLayoutFacts(layout);
    // The unsigned small floats: each channel a float with no sign, 0 to 1 its nominal range.
    if (facts.channels && facts.channels->encoding == ChannelEncoding::PackedFloat) {
        Description d{kModelRgbsda, {}};
        for (const ChannelBits& f : facts.channels->all())
            d.samples.push_back({f.shift, f.bits,
                                 uint8_t(vulkanChannel(facts, f.channel) | kQualifierFloat), 0,
                                 kFloatOne, true});
        return d;
    }
    // A shared exponent: each colour twice, its 9-bit mantissa (256 stands for 1.0) and the
    // exponent in the top five bits (its bias, 15, as the upper limit).
    if (facts.channels && facts.channels->encoding == ChannelEncoding::SharedExponent) {
        Description d{kModelRgbsda, {}};
        for (const ChannelBits& f : facts.channels->all()) {
            const uint8_t channel = vulkanChannel(facts, f.channel);
            d.samples.push_back({f.shift, f.bits, channel, 0, 1u << (f.bits - 1), true});
            d.samples.push_back({27, 5, uint8_t(channel | kQualifierExponent), 0, 15, true});
        }
        return d;
    }
    if (facts.channels) {
        Description d{kModelRgbsda, {}};
        for (const ChannelBits& f : facts.channels->all())
            d.samples.push_back({f.shift, f.bits, vulkanChannel(facts, f.channel)});
        return d;
    }
    const uint8_t bits = facts.bytesPerBlock * 8;
    switch (facts.family) {
        case LayoutFamily::Astc:
            return {kModelAstc, {{0, bits, kAstcData}}};
        case LayoutFamily::Pvrtc:
            return {kModelPvrtc, {{0, bits, kPvrtcColour}}};
        case LayoutFamily::Bc:
            switch (layout) {
                case L::BC1_RGB:
                case L::BC1_SRGB:
                    return {kModelBc1a, {{0, 64, kBcColour}}};
                case L::BC1_RGBA:
                case L::BC1_SRGB_ALPHA:
                    return {kModelBc1a, {{0, 64, kBc1AlphaPresent}}};
                case L::BC2:
                case L::BC2_SRGB:
                    return {kModelBc2, {{0, 64, kBcAlpha}, {64, 64, kBcColour}}};
                case L::BC3:
                case L::BC3_SRGB:
                    return {kModelBc3, {{0, 64, kBcAlpha}, {64, 64, kBcColour}}};
                case L::BC7:
                case L::BC7_SRGB:
                    return {kModelBc7, {{0, 128, kBcColour}}};
                case L::BC4:
                    return {kModelBc4, {{0, 64, kBcRed}}};
                case L::BC5:
                    return {kModelBc5, {{0, 64, kBcRed}, {64, 64, kBcGreen}}};
                default:
                    return {};
            }
        case LayoutFamily::Etc:
            switch (layout) {
                case L::ETC1_RGB8:
                    return {kModelEtc1, {{0, 64, kEtc1Data}}};
                case L::ETC2_RGB8:
                case L::ETC2_SRGB8:
                case L::ETC2_RGB8A1:
                case L::ETC2_SRGB8A1:
                    return {kModelEtc2, {{0, 64, kEtc2Colour}}};
                case L::ETC2_RGBA8:
                case L::ETC2_SRGB8_ALPHA8:
                    return {kModelEtc2, {{0, 64, kEtc2Alpha}, {64, 64, kEtc2Colour}}};
                case L::EAC_R11:
                    return {kModelEtc2, {{0, 64, kEtc2Red}}};
                case L::EAC_RG11:
                    return {kModelEtc2, {{0, 64, kEtc2Red}, {64, 64, kEtc2Green}}};
                default:
                    return {};
            }
        default:
            return {};
    }
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::optional<std::vector<uint8_t>> basicDataFormatDescriptor(L layout, bool premultiplied,
                                                              bool supercompressed) {
    const Description d = describe(layout);
    if (d.samples.empty()) return std::nullopt;
    const auto& facts = textureLayoutFacts(layout);
    const uint32_t blockSize = 24 + 16 * uint32_t(d.samples.size());
    std::vector<uint8_t> out;
    put32(out, 4 + blockSize);           // the descriptor's total size
    put32(out, 0);                       // vendor 0 (Khronos), descriptor type 0 (basic)
    put32(out, 2u | (blockSize << 16));  // version 2
    out.push_back(d.model);
    out.push_back(kPrimariesBt709);
    out.push_back(facts.srgb ? kTransferSrgb : kTransferLinear);
    out.push_back(premultiplied ? kFlagPremultiplied : 0);
    out.push_back(uint8_t(facts.blockWidth - 1));
    out.push_back(uint8_t(facts.blockHeight - 1));
    out.push_back(0);
    out.push_back(0);
    out.push_back(supercompressed ? 0 : facts.bytesPerBlock);  // plane 0
    for (int i = 1; i < 8; ++i) out.push_back(0);
    for (const Sample& s : d.samples) {
        uint8_t channel = s.channel;
        // Alpha is never sRGB-encoded.
        if (facts.srgb && s.channel == kAlpha && d.model != kModelAstc) channel |= kQualifierLinear;
        // Floats are signed, their range -1 to 1 given as 32-bit floats whatever their size.
        const bool floats = facts.channels && facts.channels->encoding == ChannelEncoding::Float;
        if (floats) channel |= kQualifierFloat | kQualifierSigned;
        put32(out, uint32_t(s.bitOffset) | (uint32_t(s.bitLength - 1) << 16) |
                       (uint32_t(channel) << 24));
        put32(out, 0);  // sample position
        const bool compressedSample = facts.compressed();
        if (s.limitsGiven) {
            put32(out, s.lower);
            put32(out, s.upper);
            continue;
        }
        if (floats) {
            put32(out, 0xBF800000u);  // lower: -1
            put32(out, 0x3F800000u);  // upper: 1
            continue;
        }
        put32(out, 0);  // lower
        put32(out, compressedSample ? 0xFFFFFFFFu : (1u << s.bitLength) - 1);
    }
    return out;
}

std::string ktxSwizzle(L layout) {
    switch (layout) {
        case L::L8:
            return std::string(kLuminanceSwizzle);
        case L::LA88:
            return std::string(kLuminanceAlphaSwizzle);
        case L::A8:
            return textureLayoutFacts(layout).vkFormat == kVkA8UnormKhr
                       ? ""
                       : std::string(kAlphaAsRedSwizzle);
        default:
            return {};
    }
}

}  // namespace platform
