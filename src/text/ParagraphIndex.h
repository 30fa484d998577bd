#pragma once
// What setting lines needs to know of a shaped paragraph, worked out once: the advance before
// each code point, the first glyph of each cluster, and from each place the next break
// opportunity, the next cluster boundary and where the spaces hanging before it begin. Shared by
// the plain layout and the styled one; positions are code points of the whole text.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::textengine {

class ParagraphIndex {
public:
    // A paragraph of `length` code points from `start`, shaped into `glyphCount` glyphs.
    void begin(size_t start, size_t length, size_t glyphCount);
    // Glyph `glyph` belongs to the cluster that starts at code point `cluster`.
    void addGlyph(size_t glyph, size_t cluster, int32_t xAdvance) {
        const size_t at = cluster - start_;
        advanceBefore_[at + 1] += xAdvance;
        if (clusterGlyph_[at] < 0) clusterGlyph_[at] = static_cast<int32_t>(glyph);
    }
    // After every glyph: `text` and `breaks` (libunibreak's, one per code point) are the whole
    // text's.
    void finish(const std::vector<uint32_t>& text, const std::vector<char>& breaks);

    // The advance of [from, to), 26.6.
    int64_t width(size_t from, size_t to) const {
        return advanceBefore_[to - start_] - advanceBefore_[from - start_];
    }
    // `to` without the spaces that hang before it, but not before `from`.
    size_t visibleEnd(size_t from, size_t to) const;
    // The next place after `at` where UAX #14 allows a break, or the paragraph's end.
    size_t nextBreak(size_t at) const { return start_ + nextBreak_[at - start_]; }
    size_t nextClusterBoundary(size_t at) const { return start_ + nextCluster_[at - start_]; }
    // The first glyph of the cluster starting at `at` (the glyph count at the paragraph's end),
    // or -1 inside a cluster.
    int32_t clusterGlyph(size_t at) const { return clusterGlyph_[at - start_]; }

    // Greedy: the last break after `lineStart` at which the line still fits `maxWidth26`. When
    // even the first word does not fit, it is cut between grapheme clusters (HarfBuzz keeps a
    // base with its marks, joiners and ligature partners in one cluster), at least one cluster
    // a line.
    size_t chooseLineEnd(size_t lineStart, int64_t maxWidth26) const;

private:
    size_t start_ = 0, length_ = 0;
    std::vector<int64_t> advanceBefore_;  // prefix sums of cluster advances
    std::vector<int32_t> clusterGlyph_;
    std::vector<uint32_t> nextBreak_, nextCluster_, spacesFrom_;  // paragraph-relative
};

}  // namespace platform::textengine
