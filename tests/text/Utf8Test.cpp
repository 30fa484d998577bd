#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Utf8.h"

namespace {

using platform::textengine::decodeUtf8;

constexpr uint32_t R = platform::textengine::kReplacementCharacter;

TEST(Utf8, MalformedSequencesBecomeOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string bytes;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {'A', 0xE9, 0x20AC, 0x1F600}},
        {"\xFF", {R}},
        {"\x80\xBF", {R, R}},                // stray continuation bytes
        {"\xC0\xAF", {R, R}},                // overlong '/'
        {"\xE0\x80\xAF", {R, R, R}},         // overlong, caught at the second byte
        {"\xED\xA0\x80", {R, R, R}},         // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},  // past U+10FFFF
        {"\xE2\x82"
         "A",
         {R, 'A'}},             // truncated, then a fresh character
        {"\xF0\x9F\x98", {R}},  // truncated at the end: one replacement
        {"\xE2\x82\xAC\x80", {0x20AC, R}},
        {std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    std::vector<uint32_t> codePoints;
    std::vector<size_t> offsets;
    for (const auto& c : cases) {
        decodeUtf8(c.bytes, codePoints, offsets);
        EXPECT_EQ(codePoints, c.expected) << testing::PrintToString(c.bytes);
        ASSERT_EQ(offsets.size(), codePoints.size() + 1);
        EXPECT_EQ(offsets.front(), 0u);
        EXPECT_EQ(offsets.back(), c.bytes.size());
    }
}

TEST(Utf8, OffsetsMapEachCodePointToItsBytesAndNothingPastTheViewIsRead) {
    // The view stops inside the euro sign; the byte after it must not complete the character.
    const char buffer[] = "ab\xE2\x82\xAC";
    std::vector<uint32_t> codePoints;
    std::vector<size_t> offsets;
    decodeUtf8(std::string_view(buffer, 4), codePoints, offsets);
    EXPECT_EQ(codePoints, (std::vector<uint32_t>{'a', 'b', R}));
    EXPECT_EQ(offsets, (std::vector<size_t>{0, 1, 2, 4}));

    decodeUtf8("x\xC3\xA9\xFFy", codePoints, offsets);
    EXPECT_EQ(offsets, (std::vector<size_t>{0, 1, 3, 4, 5}));
}

}  // namespace
