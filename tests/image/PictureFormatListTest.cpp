// One list of the picture formats read: the readers' table names them, and the unknown-format
// line, README.md and docs/image-formats.md say the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/pictures/PictureFormats.h"
#include "raster/Image.h"
#include "support/ShellWords.h"

namespace platform {
namespace {

std::string joined(const std::vector<std::string>& names, const char* last) {
    std::string out;
    // The last separator goes only before the final name, and the first name gets none. With " or
    // " as last, {"A", "B", "C"} gives "A, B or C". One name comes back bare, and an empty list
    // gives an empty string.
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return out;
}

// What a document lists between <!-- picture-formats --> and <!-- /picture-formats -->.
std::string markedList(const std::string& document) {
    const std::string open = "<!-- picture-formats -->", close = "<!-- /picture-formats -->";
    const size_t start = document.find(open);
    const size_t end = document.find(close);
    // A missing or misplaced marker yields a text that can't equal a list, so the comparison fails
    // readably. Without this check the length subtraction below could wrap round.
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "no marked list";
    // Nothing is trimmed: a space or line break between a marker and the list counts as a
    // difference.
    return document.substr(start + open.size(), end - start - open.size());
}

TEST(PictureFormatList, TheUnknownFormatLineNamesEveryFormat) {
    const std::vector<std::string>& names = pictureFormatNames();
    // With fewer than two names " or " would never appear in the expected message.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "PNG");
    const uint8_t garbage[64] = {0x5A};
    std::string error;
    EXPECT_FALSE(Image::decodeMemory(garbage, sizeof garbage, &error));
    EXPECT_EQ(error, "not a " + joined(names, " or ") + " image");
}

TEST(PictureFormatList, TheDocumentsListWhatTheCodeReads) {
    const std::string list = joined(pictureFormatNames(), ", ");
    for (const char* document : {"README.md", "docs/image-formats.md"}) {
        const std::string text =
            testsupport::wholeFile(std::string(ZINTRA_SOURCE_DIR) + "/" + document);
        // Stops at the first document that can't be read, rather than reporting it as an unmarked
        // one.
        ASSERT_FALSE(text.empty()) << document;
        EXPECT_EQ(markedList(text), list) << document;
    }
}

}  // namespace
}  // namespace platform
