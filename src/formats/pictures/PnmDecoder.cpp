/*
 * Decodes the portable maps P1 to P7 and the float maps PF and Pf into an Image, or into a
 * DeepImage when the caller wants depth kept. Control runs through decode: the signature is
 * checked, readHeader fills a Map and refuses bad sizes, and then decodeFloats or decodeIntegers
 * turns the samples into rows. Tokens parses header text and also the samples of the text formats,
 * while Samples hides from decodeIntegers how the integers are stored. The later steps rely on
 * what readHeader has established: nonzero sides, one to four channels, a maxval of 1 to 65535 for
 * integers, and a data start within the bytes.
 */
#include "formats/pictures/PnmDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// Floats take 16 bytes a pixel: the cap of Radiance HDR.
constexpr size_t kMaxFloatPixels = size_t{16} << 20;
// Applied by readPam, whose header is an open-ended list of lines; the other headers have a fixed
// number of fields.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

bool space(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// What a map holds: its sides, channels (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), maxval, how
// the samples are stored, and where they start.
enum class Storage { Text, Bits, TextBits, Binary, Floats };

struct Map {
    // The defaults matter: P1 and P4 carry no maxval in their header, so theirs stays 1.
    uint32_t width = 0, height = 0, channels = 1, maxval = 1;
    Storage storage = Storage::Binary;
    // Set for P1 and P4, whose samples are inverted as they are read. A PAM of type BLACKANDWHITE
    // leaves it false, so there 1 is white.
    bool pbm = false;  // 1 is black
    bool littleEndianFloats = false;
    // For binary and float data, the first byte after the header; for text, the end of the last
    // header number, with white space or a comment possibly still ahead.
    size_t dataStart = 0;
};

// Reads the text of a header: numbers and words between white space and comments.
class Tokens {
public:
    // Callers start at 2, past the two signature characters, or at the start of the samples.
    Tokens(const uint8_t* bytes, size_t size, size_t at) : b_(bytes), size_(size), at_(at) {}

    // White space and comments skipped; false at the end of the bytes.
    bool skip() {
        while (at_ < size_) {
            if (space(b_[at_])) {
                ++at_;
            } else if (b_[at_] == '#') {
                while (at_ < size_ && b_[at_] != '\n' && b_[at_] != '\r') ++at_;
            } else {
                return true;
            }
        }
        return false;
    }
    // A decimal number of at most 9 digits.
    bool number(uint32_t* out, Failure* why, const char* what) {
        if (!skip()) return fail(why, format("truncated header: no %s", what));
        uint32_t v = 0;
        size_t digits = 0;
        while (at_ < size_ && b_[at_] >= '0' && b_[at_] <= '9') {
            // Nine digits give at most 999999999, so v cannot overflow 32 bits.
            if (++digits > 9) return fail(why, format("%s has too many digits", what));
            v = v * 10 + uint32_t(b_[at_++] - '0');
        }
        // Reached with no digit read, as for "-5" or a word.
        if (digits == 0) return fail(why, format("%s is not a number", what));
        // The number must end at white space, a comment or the end of the bytes, so "12x" is
        // refused and not read as 12.
        if (at_ < size_ && !space(b_[at_]) && b_[at_] != '#')
            return fail(why, format("%s is not a number", what));
        *out = v;
        return true;
    }
    // Takes the bytes up to the next white space, '#' included. It does not skip ahead first, so
    // the result is empty when the position is already on white space. The view points into the
    // input bytes and is not terminated.
    std::string_view word() {
        const size_t start = at_;
        while (at_ < size_ && !space(b_[at_])) ++at_;
        return {reinterpret_cast<const char*>(b_ + start), at_ - start};
    }
    // The one white space character that ends a binary map's header.
    bool endOfHeader(Failure* why) {
        if (at_ >= size_ || !space(b_[at_])) return fail(why, "truncated header");
        // Exactly one byte is passed. Using skip() here would swallow leading samples whose value
        // happens to be that of a space, a line break or '#'.
        ++at_;
        return true;
    }
    size_t at() const { return at_; }
    void setAt(size_t at) { at_ = at; }

private:
    const uint8_t* b_;
    size_t size_;
    size_t at_;
};

bool readPam(const uint8_t* bytes, size_t size, Map* m, Failure* why) {
    // The token reader sees at most kMaxHeaderBytes, which bounds the search through a header that
    // never ends. The checks of single bytes below use the full size, as the line end after ENDHDR
    // may lie just past that limit.
    Tokens t(bytes, std::min(size, kMaxHeaderBytes), 2);
    // The lines may come in any order, so each required one is ticked off here; when one is
    // repeated, the later value stands.
    bool width = false, height = false, depth = false, maxval = false;
    std::string tuple;
    for (;;) {
        if (!t.skip())
            return fail(why, size > kMaxHeaderBytes ? "header over 64 KiB" : "truncated header");
        const std::string_view key = t.word();
        if (key == "ENDHDR") {
            // The line ends right after it.
            if (t.at() < size && bytes[t.at()] == '\r') t.setAt(t.at() + 1);
            // The samples start right after this line feed, so a missing one is refused: without
            // it the start of the data would be uncertain.
            if (t.at() >= size || bytes[t.at()] != '\n') return fail(why, "truncated header");
            t.setAt(t.at() + 1);
            break;
        }
        if (key == "WIDTH") {
            if (!t.number(&m->width, why, "width")) return false;
            width = true;
        } else if (key == "HEIGHT") {
            if (!t.number(&m->height, why, "height")) return false;
            height = true;
        } else if (key == "DEPTH") {
            if (!t.number(&m->channels, why, "depth")) return false;
            depth = true;
        } else if (key == "MAXVAL") {
            if (!t.number(&m->maxval, why, "maxval")) return false;
            maxval = true;
        } else if (key == "TUPLTYPE") {
            // Passes blanks but not line ends, so an empty TUPLTYPE yields an empty word and does
            // not take the next line's key as its value. The longest known name has 19 characters,
            // so one cut at 40 cannot match by accident.
            while (t.at() < size && (bytes[t.at()] == ' ' || bytes[t.at()] == '\t'))
                t.setAt(t.at() + 1);
            tuple = std::string(t.word().substr(0, 40));
        } else {
            return fail(why, format("unknown header line \"%.40s\"",
                                    std::string(key.substr(0, 40)).c_str()));
        }
    }
    if (!width || !height || !depth || !maxval)
        return fail(why, "header without WIDTH, HEIGHT, DEPTH or MAXVAL");
    // The order counts: the choice by depth below picks entries by index, namely 1, 2, 4 and 5 for
    // depths 1, 3, 2 and 4.
    static const struct {
        const char* name;
        uint32_t channels;
    } kTuples[] = {{"BLACKANDWHITE", 1},       {"GRAYSCALE", 1},       {"RGB", 3},
                   {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4}};
    // Without a tuple type, the depth says what the samples are.
    if (tuple.empty() && m->channels >= 1 && m->channels <= 4)
        tuple = kTuples[m->channels == 1   ? 1
                        : m->channels == 3 ? 2
                        : m->channels == 2 ? 4
                                           : 5]
                    .name;
    const auto known = std::find_if(std::begin(kTuples), std::end(kTuples),
                                    [&](const auto& k) { return tuple == k.name; });
    // A depth of 0 or above 4 without a tuple type also ends here, since tuple is then still
    // empty.
    if (known == std::end(kTuples))
        return fail(why,
                    tuple.empty() ? format("depth %u without a tuple type", m->channels)
                                  : format("tuple type %s is not read", tuple.c_str()),
                    FailureKind::Unsupported);
    // Together with the lookup this limits channels to 1 to 4, which the sample buffer in
    // decodeIntegers and the layout table in decode rely on.
    if (known->channels != m->channels)
        return fail(why, format("tuple type %s of depth %u", tuple.c_str(), m->channels));
    // A prefix test, so it covers BLACKANDWHITE_ALPHA too.
    if (tuple.rfind("BLACKANDWHITE", 0) == 0 && m->maxval != 1)
        return fail(why, format("BLACKANDWHITE of maxval %u", m->maxval));
    m->storage = Storage::Binary;
    m->dataStart = t.at();
    return true;
}

bool readFloatHeader(const uint8_t* bytes, size_t size, Map* m, Failure* why) {
    m->channels = bytes[1] == 'F' ? 3 : 1;
    Tokens t(bytes, size, 2);
    if (!t.number(&m->width, why, "width") || !t.number(&m->height, why, "height")) return false;
    if (!t.skip()) return fail(why, "truncated header: no scale");
    const std::string_view word = t.word();
    if (word.size() > 40) return fail(why, "scale is not a number");
    // Copied because strtod needs a terminated string and the view ends in the middle of the
    // file's bytes.
    const std::string text(word);
    char* end = nullptr;
    const double scale = std::strtod(text.c_str(), &end);
    // The whole word has to be consumed, so "1.0x" fails. Zero has no sign to tell the byte order
    // by, and isfinite turns away infinities and NaN.
    if (end != text.c_str() + text.size() || !(scale != 0) || !std::isfinite(scale))
        return fail(why, format("scale \"%s\" is not a number other than 0", text.c_str()));
    // The sign gives the byte order: "-1.0" means little-endian floats and "1.0" big-endian. The
    // magnitude is not kept.
    m->littleEndianFloats = scale < 0;
    if (!t.endOfHeader(why)) return false;
    m->storage = Storage::Floats;
    m->dataStart = t.at();
    return true;
}

// Needs bytes that pass hasPnmSignature, since it reads bytes[1] unchecked and takes a kind
// outside '7', 'F' and 'f' to be a digit from '1' to '6'.
bool readHeader(const uint8_t* bytes, size_t size, Map* m, Failure* why) {
    const uint8_t kind = bytes[1];
    if (kind == '7') {
        if (!readPam(bytes, size, m, why)) return false;
    } else if (kind == 'F' || kind == 'f') {
        if (!readFloatHeader(bytes, size, m, why)) return false;
    } else {
        Tokens t(bytes, size, 2);
        const bool bitmap = kind == '1' || kind == '4';
        m->pbm = bitmap;
        m->channels = kind == '3' || kind == '6' ? 3 : 1;
        if (!t.number(&m->width, why, "width") || !t.number(&m->height, why, "height"))
            return false;
        if (!bitmap && !t.number(&m->maxval, why, "maxval")) return false;
        // With '1' and '4' taken out first, a kind up to '3' is the text form of grey or RGB, and
        // what remains, '5' and '6', is binary.
        m->storage = kind == '1'   ? Storage::TextBits
                     : kind == '4' ? Storage::Bits
                     : kind <= '3' ? Storage::Text
                                   : Storage::Binary;
        // Text samples skip white space and comments before each value, so those formats need no
        // exact end of header.
        if (m->storage != Storage::TextBits && m->storage != Storage::Text && !t.endOfHeader(why))
            return false;
        m->dataStart = t.at();
    }
    if (m->width == 0 || m->height == 0) return fail(why, "no pixels");
    // Zero has to go before decodeIntegers divides by maxval, and 65535 is the most that two bytes
    // a sample can hold. Floats have no maxval.
    if (m->storage != Storage::Floats && (m->maxval == 0 || m->maxval > 65535))
        return fail(why, format("maxval %u outside 1 to 65535", m->maxval));
    if (!Image::sizeAllowed(m->width, m->height))
        return fail(why, pixelrows::sizeRefusal(m->width, m->height), FailureKind::TooLarge);
    // A map of 4096 x 4096 just fits; its floats take 256 MiB. The product is formed in 64 bits so
    // that it cannot wrap past the test.
    if (m->storage == Storage::Floats && uint64_t{m->width} * m->height > kMaxFloatPixels)
        return fail(why,
                    format("image too large: %u x %u pixels (at most %zu pixels of floats)",
                           m->width, m->height, kMaxFloatPixels),
                    FailureKind::TooLarge);
    // The fewest bytes the samples can take: a file far too short is refused before its pixels
    // take memory.
    const uint64_t samples = uint64_t{m->width} * m->height * m->channels;
    // P4 rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, so 3 rows need 6.
    // Text is counted at one character a sample, which is a lower bound; a shortage beyond that
    // shows up in Samples::next. For floats the count is exact, and decodeFloats depends on it.
    const uint64_t least = m->storage == Storage::Bits ? (m->width + 7) / 8 * uint64_t{m->height}
                           : m->storage == Storage::Floats ? samples * 4
                           : m->storage == Storage::Binary ? samples * (m->maxval > 255 ? 2 : 1)
                                                           : samples;
    // The subtraction cannot wrap, as the header readers leave dataStart no further than size.
    if (size - m->dataStart < least) return fail(why, "truncated pixel data");
    return true;
}

// The samples in file order, whatever their storage (but floats).
class Samples {
public:
    // Keeps a reference to the Map, which must outlive this object.
    Samples(const uint8_t* bytes, size_t size, const Map& m)
        : b_(bytes), size_(size), m_(m), at_(m.dataStart), text_(bytes, size, m.dataStart) {}

    // The next sample of the pixel at column x (the bits of a P4 row start on a byte).
    bool next(uint32_t x, uint32_t* v, Failure* why) {
        switch (m_.storage) {
            case Storage::Bits: {
                // Drops the padding bits left from the row before. At width 10 a row ends two bits
                // into its second byte, so the next row moves on to the third; at width 8 bit_ is
                // already 0 and nothing is skipped. This works because pixels are asked for in row
                // order.
                if (x == 0 && bit_ != 0) ++at_, bit_ = 0;
                if (at_ >= size_) return fail(why, "truncated pixel data");
                *v = b_[at_] >> (7 - bit_) & 1u;
                // Bits are taken from the highest down, and the position moves on after the
                // eighth.
                if (++bit_ == 8) ++at_, bit_ = 0;
                break;
            }
            case Storage::TextBits: {
                if (!text_.skip()) return fail(why, "truncated pixel data");
                const uint8_t c = b_[text_.at()];
                // Digits are read singly and not through number(), because P1 pixels may stand
                // without spaces: "0110" is four samples.
                if (c != '0' && c != '1') return fail(why, "a pixel other than 0 or 1");
                *v = c - '0';
                text_.setAt(text_.at() + 1);
                break;
            }
            case Storage::Text:
                // Done before number(), which skips too, so that running out of samples is
                // reported as missing pixel data and not as a truncated header.
                if (!text_.skip()) return fail(why, "truncated pixel data");
                if (!text_.number(v, why, "a sample")) return false;
                break;
            default:
                // Above 255 a sample takes two bytes, the most significant first. Floats do not
                // come this way, as decode sends them to decodeFloats.
                if (m_.maxval > 255) {
                    if (size_ - at_ < 2) return fail(why, "truncated pixel data");
                    *v = be16(b_ + at_);
                    at_ += 2;
                } else {
                    if (at_ >= size_) return fail(why, "truncated pixel data");
                    *v = b_[at_++];
                }
        }
        // Keeps the scaled value within the output range, and keeps the inversion below from
        // wrapping under zero.
        if (*v > m_.maxval) return fail(why, format("sample %u above maxval %u", *v, m_.maxval));
        if (m_.pbm) *v = 1 - *v;  // a set bit is black
        return true;
    }

private:
    const uint8_t* b_;
    size_t size_;
    const Map& m_;
    // The position for packed bits and binary samples, with bit_ the bits already used in that
    // byte. The text formats move text_ instead.
    size_t at_;
    unsigned bit_ = 0;
    Tokens text_;
};

// Integer samples into 8-bit pixels of `layout`, or 16-bit RGBA (`deep`), alpha premultiplied.
bool decodeIntegers(const uint8_t* bytes, size_t size, const Map& m, bool deep,
                    RawPixelLayout layout, uint8_t* out, size_t stride, Failure* why) {
    Samples samples(bytes, size, m);
    // The scaling below is done in 64 bits because both factors are.
    const uint64_t max = m.maxval, full = deep ? 65535 : 255;
    const bool alpha = m.channels == 2 || m.channels == 4;
    for (uint32_t y = 0; y < m.height; ++y) {
        uint8_t* row = out + y * stride;
        // Clears the padding at the end of the row, and also the fourth byte of RGBX pixels, which
        // three channels leave unwritten.
        std::memset(row, 0, stride);
        for (uint32_t x = 0; x < m.width; ++x) {
            uint32_t s[4] = {0, 0, 0, 0};
            for (uint32_t c = 0; c < m.channels; ++c) {
                if (!samples.next(x, &s[c], why)) return false;
                // Scales from 0..max to 0..full, where adding half of max rounds to nearest. With
                // maxval 31 and 8-bit output, 16 becomes (16 * 255 + 15) / 31 = 132. When the
                // ranges are equal the value passes unchanged.
                s[c] = max == full ? s[c] : uint32_t((s[c] * full + max / 2) / max);
            }
            if (deep) {
                const bool grey = m.channels <= 2;
                // Grey is spread over the three colours. Alpha is the last channel, s[1] for grey
                // and s[3] for RGB, or full when there is none.
                const uint32_t v[4] = {s[0], grey ? s[0] : s[1], grey ? s[0] : s[2],
                                       alpha ? s[m.channels - 1] : 65535};
                for (int c = 0; c < 4; ++c) {
                    // The low byte goes first whatever the machine's byte order.
                    row[x * 8 + 2 * c] = uint8_t(v[c]);
                    row[x * 8 + 2 * c + 1] = uint8_t(v[c] >> 8);
                }
            } else {
                const size_t n = Image::bytesPerPixel(layout);
                for (uint32_t c = 0; c < std::min<uint32_t>(m.channels, 4); ++c)
                    row[x * n + c] = uint8_t(s[c]);
            }
        }
        // Premultiplying waits until the row is complete, and rows without alpha need none.
        if (!alpha) continue;
        if (deep)
            pixelrows::premultiplyRgba16(row, m.width);
        else if (layout == RawPixelLayout::GrayAlpha88)
            pixelrows::premultiplyGrayAlpha(row, m.width);
        else
            pixelrows::premultiplyRgba(row, m.width);
    }
    return true;
}

// A PFM upright in floats: RGBA, alpha 1.
bool decodeFloats(const uint8_t* bytes, const Map& m, DeepImage* out, Failure* why) {
    // Four floats of four bytes each; readHeader has already held the pixel count to
    // kMaxFloatPixels.
    auto pixels = pixelrows::allocate(size_t(m.width) * m.height * 16);
    if (!pixels) return fail(why, "out of memory", FailureKind::OutOfMemory);
    const uint8_t* in = bytes + m.dataStart;
    for (uint32_t y = 0; y < m.height; ++y) {
        // Stored from the bottom row up.
        const uint8_t* src = in + size_t(m.height - 1 - y) * m.width * m.channels * 4;
        uint8_t* row = pixels.get() + size_t(y) * m.width * 16;
        for (uint32_t x = 0; x < m.width; ++x) {
            float f[3] = {0, 0, 0};
            for (uint32_t c = 0; c < m.channels; ++c) {
                const uint8_t* p = src + (size_t(x) * m.channels + c) * 4;
                // The bits are put together from single bytes and then copied into the float, so
                // neither the alignment of the data nor the machine's byte order matters. The
                // value is not clamped: negatives, values above 1 and NaN all reach the DeepImage.
                const uint32_t bits = m.littleEndianFloats ? le32(p) : be32(p);
                std::memcpy(&f[c], &bits, 4);
            }
            const float rgba[4] = {f[0], m.channels == 3 ? f[1] : f[0],
                                   m.channels == 3 ? f[2] : f[0], 1.0f};
            std::memcpy(row + size_t(x) * 16, rgba, 16);
        }
    }
    *out = DeepImage{DeepSamples::Float, m.width, m.height, true, std::move(pixels)};
    return true;
}

// Reads bytes[1], so the signature has to be checked first. The default takes both 'F' and 'f'.
const char* formatName(const uint8_t* bytes) {
    switch (bytes[1]) {
        case '1':
        case '4':
            return "PBM";
        case '2':
        case '5':
            return "PGM";
        case '3':
        case '6':
            return "PPM";
        case '7':
            return "PAM";
        default:
            return "PFM";
    }
}

std::shared_ptr<Image> decode(const uint8_t* bytes, size_t size, DeepImage* deep,
                              std::string* error, ImageOrientation* orientation,
                              FailureKind* kind) {
    // Emptied before anything can fail, and filled only after a decode has succeeded, so a refusal
    // leaves no stale or partial picture in it.
    if (deep) *deep = DeepImage{};
    const DecoderReport report(hasPnmSignature(bytes, size) ? formatName(bytes) : "PNM", error,
                               orientation, kind);
    if (!hasPnmSignature(bytes, size)) return report.refuse("not a portable map");
    Map m;
    Failure why;
    if (!readHeader(bytes, size, &m, &why)) return report.refuse(why);

    if (m.storage == Storage::Floats) {
        DeepImage floats;
        if (!decodeFloats(bytes, m, &floats, &why)) return report.refuse(why);
        // A caller that takes depth gets the floats themselves. Null is returned without a
        // refusal, so the filled *deep marks success.
        if (deep) {
            *deep = std::move(floats);
            return nullptr;
        }
        const size_t stride = Image::paddedBytesPerRow(RawPixelLayout::RGBX8888, m.width);
        auto rgbx = pixelrows::allocate(stride * m.height);
        if (!rgbx) return report.refuse("out of memory", FailureKind::OutOfMemory);
        for (uint32_t y = 0; y < m.height; ++y) {
            uint8_t* row = rgbx.get() + y * stride;
            std::memset(row, 0, stride);
            for (size_t i = 0; i < size_t(m.width) * 4; ++i) {
                float v = 0;
                std::memcpy(&v, floats.pixels.get() + (size_t(y) * m.width * 4 + i) * 4, 4);
                // Clamps to 0..1 and scales linearly, with no transfer curve: 0.5 gives 127.5,
                // rounded to 128. NaN fails both comparisons and becomes 0, so lround gets a
                // finite value. The alpha of 1 puts 255 in the fourth byte.
                row[i] = static_cast<uint8_t>(std::lround((v > 1 ? 1 : v > 0 ? v : 0) * 255));
            }
        }
        return Image::adopt(RawPixelLayout::RGBX8888, m.width, m.height, std::move(rgbx), stride);
    }

    // Samples of up to 8 bits gain nothing from a deep picture, so they go on to the Image path
    // with *deep left empty. Without deep, 16-bit samples go that way too and are scaled down.
    if (deep && m.maxval > 255) {
        auto pixels = pixelrows::allocate(size_t(m.width) * m.height * 8);
        if (!pixels) return report.refuse("out of memory", FailureKind::OutOfMemory);
        if (!decodeIntegers(bytes, size, m, true, RawPixelLayout::RGBA8888, pixels.get(),
                            size_t(m.width) * 8, &why))
            return report.refuse(why);
        *deep = DeepImage{DeepSamples::Unorm16, m.width, m.height, true, std::move(pixels)};
        return nullptr;
    }
    static constexpr RawPixelLayout kLayouts[] = {
        RawPixelLayout::Gray8, RawPixelLayout::GrayAlpha88, RawPixelLayout::RGBX8888,
        RawPixelLayout::RGBA8888};
    // Channels 1 to 4 map to entries 0 to 3; readHeader lets through no other count.
    const RawPixelLayout layout = kLayouts[m.channels - 1];
    const size_t stride = Image::paddedBytesPerRow(layout, m.width);
    auto pixels = pixelrows::allocate(stride * m.height);
    if (!pixels) return report.refuse("out of memory", FailureKind::OutOfMemory);
    if (!decodeIntegers(bytes, size, m, false, layout, pixels.get(), stride, &why))
        return report.refuse(why);
    return Image::adopt(layout, m.width, m.height, std::move(pixels), stride);
}

}  // namespace

bool hasPnmSignature(const uint8_t* bytes, size_t size) {
    // The size test comes first, so short input is not read at all. The third byte must be white
    // space, which keeps out other data that merely starts with 'P' and a digit.
    if (size < 3 || bytes[0] != 'P' || !space(bytes[2])) return false;
    return (bytes[1] >= '1' && bytes[1] <= '7') || bytes[1] == 'F' || bytes[1] == 'f';
}

std::shared_ptr<Image> decodePnm(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    // A null deep makes decode reduce 16-bit samples and floats to 8 bits.
    return decode(bytes, size, nullptr, error, orientation, kind);
}

std::shared_ptr<Image> decodePnmKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                             std::string* error, ImageOrientation* orientation,
                                             FailureKind* kind) {
    // A null answer is ambiguous by itself: it means success when *deep was filled and a refusal
    // when it is empty.
    return decode(bytes, size, deep, error, orientation, kind);
}

}  // namespace platform
