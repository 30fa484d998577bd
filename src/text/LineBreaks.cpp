#include "text/LineBreaks.h"

#include <hb.h>
#include <linebreak.h>

#include "text/Utf8.h"

namespace platform::textengine {

namespace {

bool isRegionalIndicator(uint32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

}  // namespace

bool isLineSeparator(uint32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

bool isTrailingSpace(uint32_t c) {
    return c == 0x20 ||
           (c > 0x7F && hb_unicode_general_category(hb_unicode_funcs_get_default(), c) ==
                            HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR);
}

// The libunibreak we build against aborts on an assertion for a regional indicator (flag letter)
// next to other text, and takes U+FFFF for its own end-of-text mark; it is handed stand-ins that
// break alike: an ideograph per flag letter, with the pairs then joined as rule LB30a says, and
// U+FFFD.
void findBreaks(const std::vector<uint32_t>& text, std::vector<uint32_t>& work,
                std::vector<char>& breaks) {
    static const bool ready = [] {
        init_linebreak();
        return true;
    }();
    (void)ready;
    const size_t count = text.size();
    work.assign(text.begin(), text.end());
    for (uint32_t& c : work) {
        if (isRegionalIndicator(c)) c = 0x4E00;
        if (c == 0xFFFF) c = kReplacementCharacter;
    }
    breaks.resize(count);
    set_linebreaks_utf32(work.data(), count, nullptr, breaks.data());
    for (size_t i = 0; i + 1 < count; ++i) {
        if (isRegionalIndicator(text[i]) && isRegionalIndicator(text[i + 1])) {
            breaks[i] = LINEBREAK_NOBREAK;
            ++i;
        }
    }
}

}  // namespace platform::textengine
