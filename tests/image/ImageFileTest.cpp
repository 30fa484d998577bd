// Image files: decoding from a path or a bundle resource, with the orientation of JPEGs.

#include <gtest/gtest.h>

#include "core/Bundle.h"
#include "formats/pictures/ImageFile.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

// Checks ImageFile against a temporary folder that serves as the main bundle. SetUp fills the
// folder with a turned JPEG, a plain PNG and a broken PNG, and the tests load them by path or by
// bundle name. The bundle path is shared by the whole process, so TearDown must put it back.
class ImageFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Read before it is replaced, since TearDown needs the old value.
        previousBundle_ = Bundle::mainBundle().bundlePath();
        Bundle::setMainBundlePath(dir_.path().string());
        std::vector<uint8_t> pixels(6 * 4 * 3, 90);
        imagetest::writeFile(
            dir_.path() / "turned.jpg",
            imagetest::encodeJpeg(6, 4, 3, pixels, 90, imagetest::exifPayload(6, true)));
        imagetest::PngOptions png;
        png.width = 3;
        png.height = 2;
        imagetest::writeFile(dir_.path() / "plain.png",
                             imagetest::encodePng(png, std::vector<uint8_t>(3 * 2 * 4, 200)));
        // Only the first half of the PNG signature: the file exists and can be read, but there is
        // no picture to decode.
        imagetest::writeFile(dir_.path() / "broken.png", {0x89, 'P', 'N', 'G'});
    }
    void TearDown() override { Bundle::setMainBundlePath(previousBundle_); }

    imagetest::TempDir dir_;
    std::string previousBundle_;
};

TEST_F(ImageFileTest, JpegCarriesItsExifOrientationAndPngIsUp) {
    const auto jpeg = ImageFile::initWithContentsOfFile(dir_.file("turned.jpg"));
    ASSERT_TRUE(jpeg);
    ASSERT_TRUE(jpeg->image());
    EXPECT_EQ(jpeg->image()->width(), 6u);  // the stored pixels, not turned
    EXPECT_EQ(jpeg->imageOrientation(), ImageOrientation::Right);

    const auto png = ImageFile::imageNamed("plain.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->image()->width(), 3u);
    EXPECT_EQ(png->imageOrientation(), ImageOrientation::Up);
}

TEST_F(ImageFileTest, MissingOrUndecodableIsNull) {
    std::string error;
    EXPECT_FALSE(ImageFile::initWithContentsOfFile(dir_.file("absent.png"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ImageFile::initWithContentsOfFile(dir_.file("broken.png")));
    // "plain" shows that no extension is added to find plain.png, and "../plain.png" that the name
    // is not reduced to its last part.
    for (const char* name : {"absent.png", "broken.png", "../plain.png", "", "plain"})
        EXPECT_FALSE(ImageFile::imageNamed(name)) << name;
}

}  // namespace
