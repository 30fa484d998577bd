#pragma once
// Where lines may and must break, and the characters line setting treats specially: shared by the
// plain layout and the styled one.

#include <cstdint>
#include <vector>

namespace platform::textengine {

// \n, \r, vertical tab, form feed, NEL, U+2028 and U+2029.
bool isLineSeparator(uint32_t c);

// Spaces at the end of a line hang past the margin: they neither count nor draw.
bool isTrailingSpace(uint32_t c);

// UAX #14 break opportunities of `text` into `breaks` (libunibreak's LINEBREAK_* values, one per
// code point: the break after it). `work` is scratch.
void findBreaks(const std::vector<uint32_t>& text, std::vector<uint32_t>& work,
                std::vector<char>& breaks);

}  // namespace platform::textengine
