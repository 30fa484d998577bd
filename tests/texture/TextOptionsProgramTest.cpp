// texture2d's styled text options, run as a user runs them: --measure agrees with the library,
// colours reach the texels, what did not fit is said, and bad values are refused.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImageFixtures.h"
#include "raster/Image.h"
#include "support/ShellWords.h"
#include "texture2d/Text.h"

using namespace texturetest;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the built program through the shell and hands back its exit status and both output streams,
// so the tests check what a user would see.
class TextOptionsProgram : public testing::Test {
protected:
    void SetUp() override {
        // FAIL in SetUp is fatal, so gtest skips the test body and a missing program is not
        // mistaken for a wrong result.
        if (!std::filesystem::exists(program_))
            FAIL() << program_ << " is missing: build the texture2d target first";
    }

    Outcome run(const std::vector<std::string>& args) {
        // Every word is quoted, so spaces, the # of a colour and Hebrew letters reach the program
        // unchanged. Both streams go to files in dir_ under fixed names, which the next run
        // overwrites; hence they are read into the Outcome at once.
        std::string command = testsupport::shellQuoted(program_);
        for (const auto& a : args) command += " " + testsupport::shellQuoted(a);
        command += " >" + testsupport::shellQuoted(dir_.file("stdout")) + " 2>" +
                   testsupport::shellQuoted(dir_.file("stderr"));
        // system() returns a wait status, not the exit code: on Linux an exit with 2 comes back as
        // 512, and WEXITSTATUS turns it into 2 again. Anything but a normal exit becomes -1.
        const int raw = std::system(command.c_str());
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                       testsupport::wholeFile(dir_.file("stdout")),
                       testsupport::wholeFile(dir_.file("stderr"))};
    }

    const std::string program_ = std::string(ZINTRA_BIN_DIR) + "/texture2d";
    TempDir dir_;
};

TEST_F(TextOptionsProgram, MeasureAgreesWithTheLibraryAndMakesNoTexture) {
    const std::string text = "abc שלום עולם def";
    // The height of 10 is less than a line at size 16 needs, yet two lines or more are listed:
    // with --measure the width bounds the text and the height does not.
    const Outcome r =
        run({"--text", text, "--dimensions", "60x10", "--font", "DejaVu Sans", "--size", "16",
             "--align", "natural", "--direction", "rtl", "--measure"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("description:"), std::string::npos) << "a texture was made";

    auto font = Font::fontWithName("DejaVu Sans", 16);
    TextStyle rtl;
    rtl.direction = TextDirection::RightToLeft;
    const auto m = measureString(text, font.get(), 60, TextAlignment::Natural, rtl);
    ASSERT_TRUE(m);
    ASSERT_GE(m->lines.size(), 2u);
    std::ostringstream size;
    // A stream writes a whole float as 60, not as the 60.000000 of std::to_string, and that is the
    // form expected in the output.
    size << "size: " << m->size.width << "x" << m->size.height << "\n";
    EXPECT_EQ(r.out.rfind(size.str(), 0), 0u) << r.out;
    EXPECT_NE(r.out.find("lines: " + std::to_string(m->lines.size()) + "\n"), std::string::npos);
    const TextLine& first = m->lines[0];
    std::ostringstream line;
    line << "line 0: bytes " << first.byteStart << "-" << first.byteEnd << ", x " << first.x;
    EXPECT_NE(r.out.find(line.str()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", rtl\n"), std::string::npos);
}

TEST_F(TextOptionsProgram, ColourAndBackgroundReachTheTexels) {
    const std::string dump = dir_.file("text.png");
    const Outcome r = run({"--text", "HHHH", "--dimensions", "64x32", "--size", "24", "--color",
                           "ff0000", "--background", "#0000FF", "--dump", dump});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("format: RGBA8888\n"), std::string::npos) << r.out;
    std::string error;
    const auto texels = platform::Image::decodeFile(dump, &error);
    ASSERT_TRUE(texels) << error;
    int red = 0, blue = 0, other = 0;
    for (size_t y = 0; y < texels->height(); ++y)
        for (size_t x = 0; x < texels->width(); ++x) {
            // Rows are found by bytesPerRow, which need not equal width times 4. Red over opaque
            // blue keeps green at 0 and alpha at 255, and red and blue sum to about 255: half
            // coverage gives 128 and 127. The 250 to 260 window leaves room for rounding.
            const uint8_t* p = texels->pixels() + y * texels->bytesPerRow() + x * 4;
            if (p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255)
                ++red;
            else if (p[0] == 0 && p[1] == 0 && p[2] == 255 && p[3] == 255)
                ++blue;
            else
                other += p[1] != 0 || p[3] != 255 || p[0] + p[2] < 250 || p[0] + p[2] > 260;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 1000);
    EXPECT_EQ(other, 0) << "an edge is not red over blue";
}

TEST_F(TextOptionsProgram, TextThatDoesNotFitIsSaidAndBadValuesAreRefused) {
    const Outcome cut =
        run({"--text", "a long sentence that cannot fit", "--dimensions", "60x20", "--ellipsis"});
    // Cut text is a success with a notice on stderr, so the status stays 0; the refusals below
    // exit with 2.
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.err.find("did not all fit"), std::string::npos) << cut.err;
    const Outcome wide =
        run({"--text", "W", "--dimensions", "8x64", "--size", "32", "--direction", "ltr"});
    EXPECT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(
        wide.err,
        "texture2d: the text did not all fit: 1 of 1 bytes in 1 line, one too wide and cut at "
        "the edge\n");
    EXPECT_NE(cut.err.find("ellipsis"), std::string::npos) << cut.err;

    // The last row passes a valid colour but no --text, so it is the combination that is refused.
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } refusals[] = {
        {{"--text", "x", "--dimensions", "8x8", "--text-kind", "gray"}, "--text-kind is"},
        {{"--text", "x", "--dimensions", "8x8", "--color", "12345"}, "--color is"},
        {{"--text", "x", "--dimensions", "8x8", "--background", "gg0000"}, "--background is"},
        {{"--text", "x", "--dimensions", "8x8", "--direction", "up"}, "--direction is"},
        {{"--text", "x", "--dimensions", "8x8", "--align", "justify"}, "--align is"},
        {{"--raw", "f", "--format", "L8", "--size", "1x1", "--color", "ffffff"},
         "--color belongs with --text"},
    };
    for (const auto& c : refusals) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

}  // namespace
