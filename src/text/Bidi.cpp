#include "text/Bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <climits>

namespace platform::textengine {

namespace {

// Characters that can make anything in a paragraph other than level 0: right-to-left letters and
// digits of the right-to-left scripts, and the explicit bidi controls.
bool mayBeRightToLeft(uint32_t c) {
    if (c < 0x0590) return false;
    return c <= 0x08FF || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

struct Scratch {
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<FriBidiLevel> levels;
};

Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

}  // namespace

uint8_t paragraphLevels(const uint32_t* text, size_t count, BaseDirection base,
                        std::vector<uint8_t>& levels) {
    const uint8_t fixed = base == BaseDirection::RightToLeft ? 1 : 0;
    if (base != BaseDirection::RightToLeft && std::none_of(text, text + count, mayBeRightToLeft)) {
        levels.assign(count, 0);
        return 0;
    }
    if (count > static_cast<size_t>(INT_MAX)) count = INT_MAX;  // the caller caps text far below
    Scratch& s = scratch();
    s.types.resize(count);
    s.brackets.resize(count);
    s.levels.resize(count);
    const auto length = static_cast<FriBidiStrIndex>(count);
    fribidi_get_bidi_types(text, length, s.types.data());
    fribidi_get_bracket_types(text, length, s.types.data(), s.brackets.data());
    FriBidiParType direction = base == BaseDirection::Auto          ? FRIBIDI_PAR_ON
                               : base == BaseDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                                                    : FRIBIDI_PAR_RTL;
    const FriBidiLevel result = fribidi_get_par_embedding_levels_ex(
        s.types.data(), s.brackets.data(), length, &direction, s.levels.data());
    if (result == 0) {  // FriBidi ran out of memory: show the text unreordered
        levels.assign(count, fixed);
        return fixed;
    }
    levels.assign(s.levels.begin(), s.levels.end());
    return FRIBIDI_IS_RTL(direction) ? 1 : 0;
}

void visualOrder(const uint8_t* levels, size_t count, std::vector<uint32_t>& order) {
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    if (count == 0) return;
    uint8_t highest = 0, lowestOdd = UINT8_MAX;
    for (size_t i = 0; i < count; ++i) {
        highest = std::max(highest, levels[i]);
        if (levels[i] & 1) lowestOdd = std::min(lowestOdd, levels[i]);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (size_t i = 0; i < count;) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < count && levels[order[end]] >= level) ++end;
            std::reverse(order.begin() + static_cast<ptrdiff_t>(i),
                         order.begin() + static_cast<ptrdiff_t>(end));
            i = end;
        }
    }
}

}  // namespace platform::textengine
