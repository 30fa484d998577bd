#pragma once
// The Unicode bidirectional algorithm, through FriBidi: embedding levels for one paragraph, and
// the visual order of a line's runs (rule L2).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::textengine {

enum class BaseDirection : int32_t { Auto = 0, LeftToRight = 1, RightToLeft = 2 };

// Replaces `levels` with the resolved embedding level of each code point of the paragraph
// text[0, count) and answers the paragraph's own level: 0 left to right, 1 right to left. Auto
// takes the direction of the first strong character (left to right when there is none). Text
// without any right-to-left character or bidi control in a left-to-right paragraph is all level 0
// without asking FriBidi. Uses per-thread scratch; needs no lock.
uint8_t paragraphLevels(const uint32_t* text, size_t count, BaseDirection base,
                        std::vector<uint8_t>& levels);

// Rule L2: `order` becomes the indices of the runs whose levels are levels[0, count), listed from
// left to right on the line. From the highest level down to the lowest odd one, every maximal
// sequence of runs at that level or above is reversed.
void visualOrder(const uint8_t* levels, size_t count, std::vector<uint32_t>& order);

}  // namespace platform::textengine
