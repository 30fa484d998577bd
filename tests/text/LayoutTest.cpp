#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text/Font.h"
#include "text/TextRenderer.h"

namespace {

using platform::Font;
using platform::makeRect;
using platform::TextAlignment;
using platform::TextLine;

class Layout : public testing::Test {
protected:
    void SetUp() override {
        font_ = Font::fontWithName("DejaVu Sans", 16);
        ASSERT_NE(font_, nullptr);
    }

    // Cuts each line out of the text by its byte range, so bytes that belong to no line, such as a
    // line break, are missing from the result. Lines that do not fit the height are missing too.
    std::vector<std::string> lineTexts(std::string_view text, float width, float height = 1000) {
        std::vector<std::string> texts;
        for (const auto& line : platform::layoutText(makeRect(0, 0, width, height), text, *font_,
                                                     TextAlignment::Left)) {
            texts.emplace_back(text.substr(line.byteStart, line.byteEnd - line.byteStart));
        }
        return texts;
    }

    // Uses a rect too wide for wrapping and reads the first line. The text must not be empty,
    // since that gives no lines and nothing to index, and anything after a line break is not
    // measured.
    float widthOf(std::string_view text) {
        return platform::layoutText(makeRect(0, 0, 1e6f, 100), text, *font_, TextAlignment::Left)[0]
            .width;
    }

    std::shared_ptr<Font> font_;
};

TEST_F(Layout, WrapsGreedilyBetweenWordsWithinTheWidth) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // Starts away from the origin, so the checks on x and baseline show that the rect's position
    // is added.
    const auto rect = makeRect(5, 7, 100, 400);
    const auto lines = platform::layoutText(rect, text, *font_, TextAlignment::Left);
    ASSERT_GE(lines.size(), 3u);

    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string words =
            text.substr(lines[i].byteStart, lines[i].byteEnd - lines[i].byteStart);
        EXPECT_LE(lines[i].width, 100.0f) << words;
        // The space at a wrap adds nothing to the width: the line is as wide as its words measured
        // alone.
        EXPECT_FLOAT_EQ(lines[i].width, widthOf(words)) << words;
        EXPECT_EQ(lines[i].x, 5.0f);
        EXPECT_EQ(lines[i].baselineY,
                  std::round(7 + font_->ascender() + static_cast<float>(i) * font_->lineHeight()));
        if (i + 1 < lines.size()) {
            // Greedy: the next line's first word would not have fitted on this one.
            const std::string next = text.substr(lines[i + 1].byteStart);
            // On the last word find returns npos, and substr then takes the rest of the text.
            EXPECT_GT(widthOf(words + " " + next.substr(0, next.find(' '))), 100.0f) << words;
        }
        joined += (i ? " " : "") + words;
    }
    // Putting one space back at each wrap must restore the text, so a wrap drops that space and
    // nothing else.
    EXPECT_EQ(joined, text);
}

TEST_F(Layout, LineBreaksAlwaysBreak) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // 300 pixels is wide enough that only the line breaks split these texts. CR LF counts as one
    // break, a break at the end adds no empty line after it, and spaces are dropped at a line's
    // end but kept at its start.
    const Case cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"one\r\ntwo\rthree", {"one", "two", "three"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\xE2\x80\xA8"
         "b",
         {"a", "b"}},  // U+2028 LINE SEPARATOR
        {"  indented   \nx", {"  indented", "x"}},
        {"tab\tbed", {"tab\tbed"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lineTexts(c.text, 300), c.lines) << c.text;
}

TEST_F(Layout, AWordWiderThanTheRectIsCutBetweenGraphemeClusters) {
    const std::string word = "Pneumonoultramicroscopicsilicovolcanoconiosis";
    const auto lines =
        platform::layoutText(makeRect(0, 0, 60, 1000), word, *font_, TextAlignment::Left);
    ASSERT_GT(lines.size(), 3u);
    size_t expectedStart = 0;
    for (const auto& line : lines) {
        // Each line begins where the one before ended, so a cut inside a word loses and repeats no
        // bytes.
        EXPECT_EQ(line.byteStart, expectedStart);
        EXPECT_LE(line.width, 60.0f);
        EXPECT_GT(line.byteEnd, line.byteStart);
        expectedStart = line.byteEnd;
    }
    EXPECT_EQ(expectedStart, word.size());

    // "é" spelt e + COMBINING ACUTE: a cut never separates the accent from its letter.
    std::string accented;
    // One byte for the e and two for the accent, so every cluster boundary is at a multiple of 3.
    for (int i = 0; i < 15; ++i) accented += "e\xCC\x81";
    for (const auto& line :
         platform::layoutText(makeRect(0, 0, 30, 1000), accented, *font_, TextAlignment::Left)) {
        EXPECT_EQ(line.byteStart % 3, 0u);
        EXPECT_EQ(line.byteEnd % 3, 0u);
        EXPECT_LE(line.width, 30.0f);
    }

    // Narrower than one letter: still one cluster per line, no endless loop.
    EXPECT_EQ(lineTexts("WWW", 2), (std::vector<std::string>{"W", "W", "W"}));
}

// The line-breaking library aborts on these unless handled: flags (pairs of regional indicators,
// which break only between pairs) and U+FFFF.
// Each line looks ahead only as far as it needs: a word of a million letters, cut after every
// letter, is set in one pass. Searching from every line to the end of the word for the next
// break took minutes (a fifth of the word took 12 s).
TEST_F(Layout, AWordOfAMillionLettersIsCutInOnePass) {
    constexpr size_t kLetters = 1'000'000;
    const std::string word(kLetters, 'm');
    // One pixel is narrower than an m, so each letter gets its own line, and the height has room
    // for a million of them.
    const auto lines =
        platform::layoutText(makeRect(0, 0, 1, 1e9f), word, *font_, TextAlignment::Left);
    ASSERT_EQ(lines.size(), kLetters);
    // A sample keeps the number of assertions small. Since 999 * 1001 = 999,999, it still ends
    // exactly on the last line.
    for (size_t i = 0; i < kLetters; i += 999) {
        EXPECT_EQ(lines[i].byteStart, i);
        EXPECT_EQ(lines[i].byteEnd, i + 1);
    }
}

TEST_F(Layout, FlagsBreakBetweenPairsAndNoncharactersAreSafe) {
    // Each flag is two regional indicators of four bytes each, F R and D E.
    const std::string fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
                      de = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    // Room for one flag, or for "i" and half a flag, but not for two flags.
    const float width = widthOf(fr) + 1;
    EXPECT_EQ(lineTexts("i" + fr + de, width), (std::vector<std::string>{"i", fr, de}));
    // EF BF BF is U+FFFF; it must neither abort the layout nor break the line.
    EXPECT_EQ(lineTexts("x " + fr + " \xEF\xBF\xBF y", 1000).size(), 1u);
}

TEST_F(Layout, EachLineIsAlignedWithinTheRect) {
    const auto rect = makeRect(10, 0, 200, 200);
    const std::string text = "Hello there\nhi";
    for (auto alignment : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
        for (const auto& line : platform::layoutText(rect, text, *font_, alignment)) {
            // The rect's right edge is at 10 + 200 = 210.
            const float left = line.x - 10, right = 210 - (line.x + line.width);
            switch (alignment) {
                case TextAlignment::Left:
                    EXPECT_EQ(left, 0.0f);
                    break;
                case TextAlignment::Center:
                    // Rounding the pen to a whole pixel can move the line by half a pixel, which
                    // widens one margin and narrows the other. With 101 pixels to spare they come
                    // out as 50 and 51.
                    EXPECT_NEAR(left, right, 1.0f);
                    break;
                case TextAlignment::Right:
                    EXPECT_NEAR(right, 0.0f, 0.5f);
                    break;
            }
            EXPECT_EQ(line.x, std::round(line.x)) << "pen origins are whole pixels";
        }
    }
}

TEST_F(Layout, OnlyLinesWhoseBoxFitsAreSetExceptTheFirst) {
    const std::string text = "1\n2\n3\n4\n5";
    const float h = font_->lineHeight();
    struct Case {
        float height;
        size_t lines;
    };
    // A line whose box ends exactly at the rect's bottom still fits, and one pixel less drops it.
    // The first line is set even at half its height, but a height of zero sets nothing.
    for (const Case c : {Case{2.5f * h, 2}, Case{2.0f * h, 2}, Case{2.0f * h - 1, 1},
                         Case{0.5f * h, 1}, Case{0.0f, 0}, Case{100 * h, 5}}) {
        EXPECT_EQ(lineTexts(text, 100, c.height).size(), c.lines) << c.height;
    }
}

TEST_F(Layout, EmptyTextAndUnusableRectsSetNothing) {
    EXPECT_TRUE(lineTexts("", 100).empty());
    const float nan = std::nanf("");
    // A position that is not a number, a negative width and an infinite height.
    for (const auto& rect :
         {makeRect(nan, 0, 100, 100), makeRect(0, 0, -1, 100), makeRect(0, 0, 100, INFINITY)}) {
        EXPECT_TRUE(platform::layoutText(rect, "text", *font_, TextAlignment::Left).empty());
    }
}

TEST_F(Layout, MalformedTextIsSetWithItsBytesAccountedFor) {
    // Every byte belongs to some line, whatever the damage.
    for (const std::string& text :
         std::vector<std::string>{"\xFF\xFE", "ok \xE2\x82", "\xC0\xAF words \xED\xA0\x80 more",
                                  std::string("nul\0inside", 10)}) {
        const auto lines =
            platform::layoutText(makeRect(0, 0, 1000, 100), text, *font_, TextAlignment::Left);
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(text);
        EXPECT_EQ(lines[0].byteStart, 0u);
        // The range counts the bytes as given, not as replaced: FF FE ends at 2, although two
        // replacement characters would take 6 bytes. The string with a NUL is built with its
        // length so that the text after the NUL is kept.
        EXPECT_EQ(lines[0].byteEnd, text.size());
        EXPECT_GT(lines[0].width, 0.0f);
    }
}

}  // namespace
