// Text layout and drawing with arbitrary UTF-8 into a small bitmap; nothing may land outside the
// rectangle.
#include <memory>
#include <string_view>
#include <vector>

#include "text/Font.h"
#include "text/TextRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Built on the first call and kept for later ones, so each font is looked up once per process.
    static auto fonts = [] {
        std::vector<std::shared_ptr<platform::Font>> list;
        for (float points : {7.0f, 13.0f, 31.0f})
            list.push_back(platform::Font::fontWithName("DejaVu Sans", points));
        return list;
    }();
    const auto& font = fonts[data[0] % fonts.size()];
    if (!font) __builtin_trap();
    // The remainder is 0, 1 or 2, so Natural (3) is never asked for here.
    const auto alignment = static_cast<platform::TextAlignment>(data[1] % 3);
    // From 1 to 97: a byte of 200 gives 1 + 6 = 7. The right edge is then at most 107, leaving a
    // margin in the 128-pixel bitmap where stray ink shows.
    const float width = 1.0f + data[2] % 97;
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

    constexpr int kSide = 128;
    std::vector<uint8_t> bitmap(kSide * kSide, 0);
    const platform::Rect rect = platform::makeRect(10, 10, width, 60);
    platform::layoutText(rect, text, *font, alignment);
    platform::drawText({bitmap.data(), kSide, kSide, kSide}, rect, text, *font, alignment, 255);
    // Width 7 allows ink in columns 10 to 16 and rows 10 to 69; a nonzero byte elsewhere traps.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (bitmap[y * kSide + x] &&
                !(x >= 10 && y >= 10 && static_cast<float>(x) < 10 + width && y < 70))
                __builtin_trap();
    return 0;
}
