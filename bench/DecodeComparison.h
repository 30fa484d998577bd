#pragma once
// Our decoder against the library's on the same bytes: first both must give the same pixels, then
// both are timed and the ratio reported against `bound`.

#include <functional>
#include <string>

#include "Ratio.h"

namespace bench {

// `decodeOurs` and `decodeTheirs` keep their pictures where `samePixels` compares them and
// `release` drops them.
inline void compareDecoders(benchmark::State& state, const std::string& name, size_t fileBytes,
                            double bound, const std::function<void()>& decodeOurs,
                            const std::function<void()>& decodeTheirs,
                            const std::function<bool()>& samePixels,
                            const std::function<void()>& release) {
    decodeOurs();
    decodeTheirs();
    if (!samePixels()) {
        state.SkipWithError("our decoder does not give the library's pixels");
        return;
    }
    const auto timings =
        timeParts(state, {{"ours", decodeOurs}, {"library", decodeTheirs}}, 0, release);
    state.counters["file_KiB"] = static_cast<double>(fileBytes) / 1024;
    reportRatio(state, name, timings[0], timings[1], bound);
}

}  // namespace bench
