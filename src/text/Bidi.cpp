#include "text/Bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <climits>

#include "text/LayoutWork.h"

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

struct Embedding {
    int level;
    bool isolate;
};

struct Scratch {
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<FriBidiLevel> levels;
    std::vector<Embedding> stack;
    std::vector<size_t> cuts;
};

Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

bool isEmbedding(FriBidiCharType t) {
    return t == FRIBIDI_TYPE_LRE || t == FRIBIDI_TYPE_RLE || t == FRIBIDI_TYPE_LRO ||
           t == FRIBIDI_TYPE_RLO;
}

bool isIsolateInitiator(FriBidiCharType t) {
    return t == FRIBIDI_TYPE_LRI || t == FRIBIDI_TYPE_RLI || t == FRIBIDI_TYPE_FSI;
}

// Rules X1 to X8 as far as the nesting goes. An embedding or isolate that would pass the deepest
// level (125) does nothing but count until its terminator: it and its PDF or PDI are handed to
// FriBidi as what they then are, a boundary neutral or another neutral, so that FriBidi meets
// only the nesting it keeps. An FSI counts as opening two levels (its direction, from the text up
// to its PDI, is left to FriBidi): near the deepest level one may be dropped that could have
// stayed. Also lists where the paragraph can be cut without changing a level: between two
// letters, outside every embedding, isolate and bracket.
void boundNesting(FriBidiCharType* types, const FriBidiBracketType* brackets, size_t count,
                  int paragraphLevel, Scratch& s) {
    constexpr int kDeepest = FRIBIDI_BIDI_MAX_EXPLICIT_LEVEL;
    s.stack.assign(1, Embedding{paragraphLevel, false});
    s.cuts.clear();
    size_t overflowIsolates = 0, overflowEmbeddings = 0, validIsolates = 0, openBrackets = 0;
    for (size_t i = 0; i < count; ++i) {
        FriBidiCharType& t = types[i];
        const int level = s.stack.back().level;
        if (isEmbedding(t) || isIsolateInitiator(t)) {
            const bool odd =
                t == FRIBIDI_TYPE_RLE || t == FRIBIDI_TYPE_RLO || t == FRIBIDI_TYPE_RLI;
            const int next = t == FRIBIDI_TYPE_FSI ? level + 2
                             : odd                 ? (level + 1) | 1
                                                   : (level + 2) & ~1;
            const bool valid = next <= kDeepest && overflowIsolates == 0 && overflowEmbeddings == 0;
            if (valid) {
                s.stack.push_back(Embedding{next, isIsolateInitiator(t)});
                if (isIsolateInitiator(t)) ++validIsolates;
            } else if (isIsolateInitiator(t)) {
                ++layoutWork().overflowControls;
                ++overflowIsolates;
                t = FRIBIDI_TYPE_ON;
            } else {
                ++layoutWork().overflowControls;
                if (overflowIsolates == 0) ++overflowEmbeddings;
                t = FRIBIDI_TYPE_BN;
            }
        } else if (t == FRIBIDI_TYPE_PDI) {
            if (overflowIsolates > 0) {
                --overflowIsolates;
                t = FRIBIDI_TYPE_ON;
            } else if (validIsolates > 0) {
                overflowEmbeddings = 0;
                while (!s.stack.back().isolate) s.stack.pop_back();
                s.stack.pop_back();
                --validIsolates;
            }
        } else if (t == FRIBIDI_TYPE_PDF) {
            if (overflowIsolates > 0) {
                t = FRIBIDI_TYPE_BN;
            } else if (overflowEmbeddings > 0) {
                --overflowEmbeddings;
                t = FRIBIDI_TYPE_BN;
            } else if (!s.stack.back().isolate && s.stack.size() > 1) {
                s.stack.pop_back();
            }
        } else if (t == FRIBIDI_TYPE_BS) {
            s.stack.resize(1);
            overflowIsolates = overflowEmbeddings = validIsolates = openBrackets = 0;
        } else if (brackets[i] != FRIBIDI_NO_BRACKET) {
            if (FRIBIDI_IS_BRACKET_OPEN(brackets[i]))
                ++openBrackets;
            else if (openBrackets > 0)
                --openBrackets;
        } else if (i > 0 && FRIBIDI_IS_LETTER(t) && FRIBIDI_IS_LETTER(types[i - 1]) &&
                   s.stack.size() == 1 && overflowEmbeddings == 0 && openBrackets == 0) {
            s.cuts.push_back(i);
        }
    }
}

// Rules P2 and P3: right to left when the first letter outside every isolate is, else left to
// right. (FriBidi's own answer counts the letters inside isolates as well.)
FriBidiParType firstStrongDirection(const FriBidiCharType* types, size_t count) {
    size_t isolates = 0;
    for (size_t i = 0; i < count; ++i) {
        if (isIsolateInitiator(types[i]))
            ++isolates;
        else if (types[i] == FRIBIDI_TYPE_PDI && isolates > 0)
            --isolates;
        else if (isolates == 0 && FRIBIDI_IS_LETTER(types[i]))
            return FRIBIDI_IS_RTL(types[i]) ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    }
    return FRIBIDI_PAR_LTR;
}

// Where the piece from `start` ends: at most kMaxBidiPiece on, at the last cut that changes
// nothing in its second half, else (text no real paragraph holds) there.
size_t pieceEnd(size_t start, size_t count, const std::vector<size_t>& cuts, size_t& cursor) {
    const size_t limit = start + kMaxBidiPiece;
    if (count <= limit) return count;
    while (cursor < cuts.size() && cuts[cursor] <= limit) ++cursor;
    if (cursor > 0 && cuts[cursor - 1] > start + kMaxBidiPiece / 2) return cuts[cursor - 1];
    return limit;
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
    // Rules P2 and P3 over the whole paragraph, before it is cut.
    const FriBidiParType direction = base == BaseDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                     : base == BaseDirection::RightToLeft
                                         ? FRIBIDI_PAR_RTL
                                         : firstStrongDirection(s.types.data(), count);
    const uint8_t paragraph = FRIBIDI_IS_RTL(direction) ? 1 : 0;
    boundNesting(s.types.data(), s.brackets.data(), count, paragraph, s);
    LayoutWork& work = layoutWork();
    size_t cursor = 0;
    for (size_t start = 0; start < count;) {
        const size_t end = pieceEnd(start, count, s.cuts, cursor);
        const auto piece = static_cast<FriBidiStrIndex>(end - start);
        FriBidiParType pieceDirection = direction;
        ++work.bidiCalls;
        work.longestBidiPiece = std::max(work.longestBidiPiece, end - start);
        work.bidiWork += (end - start) * (end - start);
        if (fribidi_get_par_embedding_levels_ex(s.types.data() + start, s.brackets.data() + start,
                                                piece, &pieceDirection,
                                                s.levels.data() + start) == 0) {
            // FriBidi ran out of memory: show the text unreordered
            levels.assign(count, fixed);
            return fixed;
        }
        start = end;
    }
    levels.assign(s.levels.begin(), s.levels.end());
    return paragraph;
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
