#include "platform/text/Utf8.h"

namespace platform::textengine {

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
        const unsigned lead = bytes[i];
        if (lead < 0x80) {
            codePoints.push_back(lead);
            ++i;
            continue;
        }
        // The second byte's range excludes overlongs (E0, F0), surrogates (ED) and values above
        // U+10FFFF (F4); later continuation bytes are plain 80..BF.
        int length = 0;
        uint32_t value = 0;
        unsigned low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            codePoints.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        size_t next = i + 1;
        int taken = 1;
        while (taken < length && next < size) {
            const unsigned byte = bytes[next];
            if (byte < low || byte > high) break;
            low = 0x80;
            high = 0xBF;
            value = (value << 6) | (byte & 0x3F);
            ++next;
            ++taken;
        }
        // A short sequence consumes only its valid prefix, so the byte that broke it starts afresh.
        codePoints.push_back(taken == length ? value : kReplacementCharacter);
        i = next;
    }
    byteOffsets.push_back(size);
}

}  // namespace platform::textengine
