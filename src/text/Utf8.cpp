#include "text/Utf8.h"

namespace platform::textengine {

namespace {

// What a lead byte starts: the sequence length (0 for a byte that cannot lead), the value bits it
// carries, and the range its second byte must fall in. The range excludes overlongs (E0, F0),
// surrogates (ED) and values above U+10FFFF (F4); later continuation bytes are plain 80..BF.
struct Lead {
    int length = 0;
    uint32_t value = 0;
    unsigned low = 0x80, high = 0xBF;
};

Lead readLead(unsigned lead) {
    Lead l;
    if (lead >= 0xC2 && lead <= 0xDF) {
        l.length = 2;
        l.value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        l.length = 3;
        l.value = lead & 0x0F;
        if (lead == 0xE0) l.low = 0xA0;
        if (lead == 0xED) l.high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        l.length = 4;
        l.value = lead & 0x07;
        if (lead == 0xF0) l.low = 0x90;
        if (lead == 0xF4) l.high = 0x8F;
    }
    return l;
}

// Decodes the multi-byte sequence starting at bytes[i]; answers its code point (U+FFFD for a
// malformed one) and sets `next` past what it consumed. A short sequence consumes only its valid
// prefix, so the byte that broke it starts afresh.
uint32_t decodeSequence(const unsigned char* bytes, size_t size, size_t i, size_t& next) {
    Lead l = readLead(bytes[i]);
    next = i + 1;
    if (l.length == 0) return kReplacementCharacter;
    unsigned low = l.low, high = l.high;
    uint32_t value = l.value;
    int taken = 1;
    while (taken < l.length && next < size) {
        const unsigned byte = bytes[next];
        if (byte < low || byte > high) break;
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (byte & 0x3F);
        ++next;
        ++taken;
    }
    return taken == l.length ? value : kReplacementCharacter;
}

}  // namespace

void decodeUtf8(std::string_view utf8, std::vector<uint32_t>& codePoints,
                std::vector<size_t>& byteOffsets) {
    codePoints.clear();
    byteOffsets.clear();
    codePoints.reserve(utf8.size());
    byteOffsets.reserve(utf8.size() + 1);

    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        byteOffsets.push_back(i);
        if (bytes[i] < 0x80) {
            codePoints.push_back(bytes[i]);
            ++i;
            continue;
        }
        size_t next = i;
        codePoints.push_back(decodeSequence(bytes, size, i, next));
        i = next;
    }
    byteOffsets.push_back(size);
}

}  // namespace platform::textengine
