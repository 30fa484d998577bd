#pragma once
// UTF-8 to code points for the text engine: malformed input is replaced, never trusted.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::textengine {

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Replaces the contents of codePoints with the decoded text and of byteOffsets with each code
// point's first byte in utf8, plus utf8.size() at the end: code point i came from bytes
// [byteOffsets[i], byteOffsets[i + 1]). Each maximal ill-formed subpart (overlong forms,
// surrogates, values past U+10FFFF, stray or missing continuation bytes) becomes one U+FFFD,
// as Unicode recommends; nothing past utf8.size() is read.
void decodeUtf8(std::string_view utf8, std::vector<uint32_t>& codePoints,
                std::vector<size_t>& byteOffsets);

}  // namespace platform::textengine
