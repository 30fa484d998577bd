#pragma once
// What the styled layout hands the shaping and bidi libraries, counted on each thread. Both
// libraries take time that grows faster than their input on some text (a letter under thousands
// of marks, thousands of isolates in one paragraph), so the layout hands them bounded pieces:
// these counters let tests see the pieces without timing anything.

#include <cstddef>

namespace platform::textengine {

// Code points handed to one HarfBuzz shaping call, at most (the context around a run aside).
inline constexpr size_t kMaxShapingRun = 1024;
// Marks, joiners and the like kept with one base in a shaping run: past this many the rest start
// a run of their own. Unicode's stream-safe text keeps 30 non-starters together.
inline constexpr size_t kMaxClusterFollowers = 30;
// Code points of a paragraph handed to one FriBidi call, at most.
inline constexpr size_t kMaxBidiPiece = 1024;

struct LayoutWork {
    size_t shapingCalls = 0;
    size_t longestShapingRun = 0;
    // The sum of each call's length squared: the cost of the worst text either library can meet.
    size_t shapingWork = 0;
    size_t bidiCalls = 0;
    size_t longestBidiPiece = 0;
    size_t bidiWork = 0;
    // Embeddings and isolates opened past the deepest level, handed to FriBidi as neutrals.
    size_t overflowControls = 0;
};

// This thread's counters, since it started or the caller reset them.
LayoutWork& layoutWork();

}  // namespace platform::textengine
