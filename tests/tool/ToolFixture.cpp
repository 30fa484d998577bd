/*
 * Gives each test a scratch folder of its own, runs the tool there through the shell and turns
 * what it leaves behind into values to compare. Each run sends the tool's output to the files
 * stdout and stderr in that folder, overwriting those of the run before, and reads them back into
 * an Outcome. Pictures go in through writePicture and come back through dumpTexels, which chains a
 * run and readStraightPng.
 */
#include "ToolFixture.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "formats/pictures/PngWriter.h"
#include "support/ShellWords.h"

namespace tooltest {
namespace {

using testsupport::shellQuoted;
using testsupport::wholeFile;

}  // namespace

void ToolTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "texture2d-tool-" + std::to_string(::getpid()) + "-" +
                       info->test_suite_name() + "-" + info->name();
    // Names of parameterised tests contain slashes, which would nest folders. The process id keeps
    // test programs running side by side apart.
    for (char& c : name)
        if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

// Taking an error code keeps remove_all from throwing, so a folder that cannot be removed does not
// fail the test.
void ToolTest::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// The prefix goes in unquoted so that it can set environment variables; it must end in a space.
// Arguments are quoted one by one.
Outcome ToolTest::run(const std::vector<std::string>& args, const std::string& prefix) {
    std::string command = prefix + shellQuoted(std::string(ZINTRA_BIN_DIR) + "/texture2d");
    for (const auto& a : args) command += " " + shellQuoted(a);
    command +=
        " >" + shellQuoted(file("stdout")) + " 2>" + shellQuoted(file("stderr")) + " </dev/null";
    const int raw = std::system(command.c_str());
    Outcome r;
    // system returns a wait status, not the exit code; -1 stands for a shell that did not exit
    // normally.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = wholeFile(file("stdout"));
    r.err = wholeFile(file("stderr"));
    return r;
}

// Needs at least one pixel, as it takes the address of the first.
std::string ToolTest::writePicture(const std::string& name, const Picture& picture) {
    const std::string path = file(name);
    std::string error;
    EXPECT_TRUE(platform::writePng(path, picture.pixels[0].data(), picture.width, picture.height,
                                   size_t(picture.width) * 4, &error))
        << error;
    return path;
}

Picture ToolTest::dumpTexels(const std::string& texture, const std::string& context) {
    const std::string dump = file("dump.png");
    // A dump left by an earlier call must not pass for this one's if the run fails.
    std::filesystem::remove(dump);
    const Outcome r = run({texture, "--context", context, "--dump", dump});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return readStraightPng(dump);
}

Picture readStraightPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        return p;
    }
    // Set between the two libpng calls, this has the pixels converted to 8-bit RGBA whatever the
    // file stores. The row stride of 0 below means tightly packed rows.
    image.format = PNG_FORMAT_RGBA;
    p.width = image.width;
    p.height = image.height;
    p.pixels.resize(size_t(p.width) * p.height);
    if (!png_image_finish_read(&image, nullptr, p.pixels[0].data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        p = {};
    }
    return p;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    const std::string s = wholeFile(path);
    return {s.begin(), s.end()};
}

Picture noisePicture(uint32_t width, uint32_t height, uint32_t seed, bool opaque) {
    Picture p{width, height, {}};
    // The + 1 keeps seed 0 from giving a state of zero, which the shifts below could not leave.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        Rgba c{uint8_t(state >> 8), uint8_t(state >> 16), uint8_t(state >> 24), 255};
        if (!opaque && (state >> 40) % 3 == 0) {
            // Partly transparent pixels keep colours that survive premultiplying and back.
            c = {uint8_t((state >> 8) & 1 ? 255 : 0), uint8_t((state >> 9) & 1 ? 255 : 0),
                 uint8_t((state >> 10) & 1 ? 255 : 0), uint8_t(state >> 32)};
        }
        p.pixels.push_back(c);
    }
    return p;
}

}  // namespace tooltest
