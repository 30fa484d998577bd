// A failure's kind is set where it happens and carried up beside its reason: real failing inputs
// get their kinds through the public calls, and the library's mapping sees only the kind, so no
// rewording of a reason can change what a caller is told.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "GLFixture.h"
#include "formats/pictures/DecoderReport.h"
#include "support/EncodedImages.h"
#include "support/TextureFiles.h"
#include "texture2d/Texture2D.h"

using namespace texture2d;
using platform::FailureKind;

namespace {

// Feeds the loaders real failing inputs and checks which ErrorKind comes back. The picture cases
// write files into a temporary folder and read them through Image::fromFile, with no GL. The
// texture cases go through Texture2D::initWithTextureFile and run under the GL fixture. The last
// test uses no files: it drives DecoderReport directly and maps the FailureKind it stored to an
// ErrorKind. smallPng supplies the valid picture that the first group damages and the second
// offers under a wrong extension.
std::vector<uint8_t> smallPng() {
    imagetest::PngOptions o;
    o.width = 4;
    o.height = 3;
    return imagetest::encodePng(o, std::vector<uint8_t>(4 * 3 * 4, 0x80));
}

TEST(FailureKinds, PictureFilesGetTheKindOfWhatWentWrong) {
    imagetest::TempDir dir;
    const auto png = smallPng();
    imagetest::writeFile(dir.file("good.png"), png);
    // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes still show a PNG and
    // its size but stop inside the next chunk's length and type.
    imagetest::writeFile(dir.file("truncated.png"), {png.begin(), png.begin() + 40});
    imagetest::writeFile(dir.file("empty.png"), {});
    imagetest::writeFile(dir.file("words.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    // A small file claiming 100000 x 100000 = 10,000,000,000 pixels: the refusal has to come from
    // the stated size.
    imagetest::writeFile(dir.file("huge.png"), imagetest::withPngSize(png, 100000, 100000));
    imagetest::writeFile(dir.file("locked.png"), png);
    ASSERT_EQ(::chmod(dir.file("locked.png").c_str(), 0), 0);
    // A plain blocking open of a pipe waits for a writer, and none comes here, so a loader that
    // opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;  // reads whatever the mode says

    // A path continuing below a regular file counts as NotFound, like a missing one. An empty file
    // is Corrupt, while bytes of no known format are Unsupported.
    const struct {
        std::string path;
        ErrorKind kind;
    } cases[] = {
        {dir.file("missing.png"), ErrorKind::NotFound},
        {dir.file("good.png") + "/inside.png", ErrorKind::NotFound},
        {dir.path().string(), ErrorKind::Unreadable},
        {dir.file("fifo.png"), ErrorKind::Unreadable},
        {dir.file("locked.png"), root ? ErrorKind::None : ErrorKind::Unreadable},
        {dir.file("truncated.png"), ErrorKind::Corrupt},
        {dir.file("empty.png"), ErrorKind::Corrupt},
        {dir.file("words.png"), ErrorKind::Unsupported},
        {dir.file("huge.png"), ErrorKind::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Error error;
        const auto image = Image::fromFile(c.path, &error);
        // Null and a kind other than None must go together; run as root, the locked file is the
        // one case that loads.
        EXPECT_EQ(image == nullptr, c.kind != ErrorKind::None);
        EXPECT_EQ(error.kind, c.kind) << errorKindName(error.kind) << ": " << error.message;
    }
}

using TextureFileKinds = texturetest::GLTest;

TEST_F(TextureFileKinds, TextureFilesGetTheKindOfWhatWentWrong) {
    using namespace texturefiles;
    imagetest::TempDir dir;
    Ktx2 plain;
    plain.width = plain.height = 4;
    plain.levels = {pseudoRandom(64, 1)};
    Ktx2 cube = plain;
    // The level data stays that of one face, so the face count alone sets this file apart from the
    // plain one.
    cube.faces = 6;
    Ktx2 huge = plain;
    // 1,048,576 pixels a side over the same small level: the answer must be TooLarge, not Corrupt
    // for the absent data.
    huge.width = huge.height = 1u << 20;
    Bytes truncated = ktx2File(plain);
    // Keeps KTX2's 12-byte identifier but ends inside its 80-byte header.
    truncated.resize(60);
    const struct {
        const char* name;
        Bytes bytes;
        ErrorKind kind;
    } cases[] = {
        {"cube.ktx2", ktx2File(cube), ErrorKind::Unsupported},
        {"huge.ktx2", ktx2File(huge), ErrorKind::TooLarge},
        {"short.ktx2", truncated, ErrorKind::Corrupt},
        {"picture.ktx2", smallPng(), ErrorKind::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagetest::writeFile(dir.file(c.name), c.bytes);
        // Printed lines are swallowed, not checked. The calls must stay paired, as a second
        // capture cannot start while one is open.
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(Texture2D::initWithTextureFile(dir.file(c.name), {}, &error));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(error.kind, c.kind) << errorKindName(error.kind) << ": " << error.message;
    }
    testing::internal::CaptureStdout();
    Error missing;
    EXPECT_FALSE(Texture2D::initWithTextureFile(dir.file("missing.ktx2"), {}, &missing));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(missing.kind, ErrorKind::NotFound) << missing.message;
}

// Each refusal's reason names another kind's words: only the kind it was given comes out.
TEST(FailureKinds, TheKindIsTheOneGivenWhateverTheReasonSays) {
    const struct {
        FailureKind given;
        const char* reason;
        ErrorKind expected;
    } cases[] = {
        {FailureKind::Corrupt, "out of memory", ErrorKind::Corrupt},
        {FailureKind::NotFound, "is a directory", ErrorKind::NotFound},
        {FailureKind::Unreadable, "No such file or directory", ErrorKind::Unreadable},
        {FailureKind::Unsupported, "image too large", ErrorKind::Unsupported},
        {FailureKind::TooLarge, "not a PNG, JPEG", ErrorKind::TooLarge},
        {FailureKind::OutOfMemory, "unsupported, not read", ErrorKind::OutOfMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string reason;
        // Starts as Corrupt, so the other five rows pass only if refuse writes through the
        // pointer.
        FailureKind kind = FailureKind::Corrupt;
        const platform::DecoderReport report("PNG", &reason, nullptr, &kind);
        report.refuse(c.reason, c.given);
        EXPECT_EQ(reason, std::string("PNG: ") + c.reason);
        EXPECT_EQ(detail::errorKindOf(kind), c.expected);
    }
    // A refusal that names no kind is damaged data, whatever its words.
    std::string reason;
    // Starts as the kind the words suggest, so Corrupt can only come from refuse's default.
    FailureKind kind = FailureKind::OutOfMemory;
    platform::DecoderReport("GIF", &reason, nullptr, &kind).refuse("out of memory");
    EXPECT_EQ(detail::errorKindOf(kind), ErrorKind::Corrupt);
}

}  // namespace
