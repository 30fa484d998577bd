/*
 * Indexes one shaped paragraph so that lines can be cut from it without walking the text again for
 * each line. The calls go begin(), addGlyph() for each glyph, then finish(), which turns the
 * per-cluster advances into the running sums that width() subtracts. The tables count from the
 * paragraph's start, while callers pass and receive whole-text positions.
 */
#include "text/ParagraphIndex.h"

#include <linebreak.h>

#include <algorithm>

#include "text/LineBreaks.h"

namespace platform::textengine {

void ParagraphIndex::begin(size_t start, size_t length, size_t glyphCount) {
    start_ = start;
    length_ = length;
    advanceBefore_.assign(length + 1, 0);
    clusterGlyph_.assign(length + 1, -1);
    clusterGlyph_[length] = static_cast<int32_t>(glyphCount);
}

// The next break and cluster boundary are walked once from the paragraph's end, instead of from
// every line to the end.
void ParagraphIndex::finish(const std::vector<uint32_t>& text, const std::vector<char>& breaks) {
    const size_t length = length_;
    for (size_t i = 0; i < length; ++i) advanceBefore_[i + 1] += advanceBefore_[i];
    nextBreak_.resize(length + 1);
    nextCluster_.resize(length + 1);
    nextBreak_[length] = nextCluster_[length] = static_cast<uint32_t>(length);
    for (size_t i = length; i-- > 0;) {
        const size_t e = i + 1;
        const bool inside = e < length;
        // breaks[k] speaks of the place after k, so a break before e is read at e - 1.
        nextBreak_[i] = inside && breaks[start_ + e - 1] == LINEBREAK_ALLOWBREAK
                            ? static_cast<uint32_t>(e)
                            : nextBreak_[e];
        nextCluster_[i] =
            inside && clusterGlyph_[e] >= 0 ? static_cast<uint32_t>(e) : nextCluster_[e];
    }
    // For "ab" and two spaces this holds 0, 1, 2, 2, 2: a line ending at 4 is visible up to 2.
    spacesFrom_.resize(length + 1);
    spacesFrom_[0] = 0;
    for (size_t i = 1; i <= length; ++i)
        spacesFrom_[i] =
            isTrailingSpace(text[start_ + i - 1]) ? spacesFrom_[i - 1] : static_cast<uint32_t>(i);
}

size_t ParagraphIndex::visibleEnd(size_t from, size_t to) const {
    return std::max(from, start_ + spacesFrom_[to - start_]);
}

size_t ParagraphIndex::chooseLineEnd(size_t lineStart, int64_t maxWidth26) const {
    const size_t paragraphEnd = start_ + length_;
    size_t fits = 0;
    size_t end = nextBreak(lineStart);
    while (width(lineStart, visibleEnd(lineStart, end)) <= maxWidth26) {
        fits = end;
        // nextBreak() at the paragraph's end answers that end again, so the loop would never
        // finish without this.
        if (end == paragraphEnd) return end;
        end = nextBreak(end);
    }
    if (fits) return fits;
    // The first cluster is taken unmeasured, so even a zero width moves the line forward.
    size_t cut = nextClusterBoundary(lineStart);
    while (cut < end) {
        const size_t next = nextClusterBoundary(cut);
        if (next > end || width(lineStart, next) > maxWidth26) break;
        cut = next;
    }
    return cut;
}

}  // namespace platform::textengine
