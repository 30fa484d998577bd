// The texture2d program, run as a user runs it: its report lines, its dump and its exit codes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "ImageFixtures.h"
#include "raster/Image.h"
#include "support/Sanitized.h"
#include "support/ShellWords.h"
#include "support/WaitFor.h"
#include "texture2d/Image.h"
#include "texture2d/TextureWriting.h"

using namespace texturetest;

namespace {

using testsupport::shellQuoted;
using testsupport::wholeFile;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class Texture2dProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(program_))
            FAIL() << program_ << " is missing: build the texture2d target first";
    }

    // `shell` runs first in the same shell (a limit for the program, say).
    Outcome run(const std::vector<std::string>& args, const std::string& shell = "") {
        std::string command = (shell.empty() ? "" : shell + "; ") + shellQuoted(program_);
        for (const auto& a : args) command += " " + shellQuoted(a);
        command +=
            " >" + shellQuoted(dir_.file("stdout")) + " 2>" + shellQuoted(dir_.file("stderr"));
        const int raw = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = wholeFile(dir_.file("stdout"));
        r.err = wholeFile(dir_.file("stderr"));
        return r;
    }

    const std::string program_ = std::string(ZINTRA_BIN_DIR) + "/texture2d";
    TempDir dir_;
};

constexpr Rgba kRed{{220, 30, 30, 255}}, kGreen{{30, 200, 60, 255}}, kBlue{{40, 50, 210, 255}},
    kWhite{{255, 255, 255, 255}};

TEST_F(Texture2dProgram, ReportsTheTextureAndDumpsItsTexels) {
    const std::string image = dir_.file("tile.png"), dump = dir_.file("dump.png");
    writeFile(image, encodePng(5, 3, quarters(5, 3, {kRed, kGreen, kBlue, kWhite})));
    const Outcome r = run({image, "--format", "rgba8888", "--dump", dump});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string head =
        "format: RGBA8888\npixelsWide: 8\npixelsHigh: 4\ncontentSize: 5 x 3\nmaxS: 0.625\n"
        "maxT: 0.75\ndescription: <Texture2D = ";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    EXPECT_NE(r.out.find(" | Dimensions = 8x4 | Coordinates = (0.62, 0.75)>\n"), std::string::npos)
        << r.out;

    std::string error;
    const auto texels = platform::Image::decodeFile(dump, &error);
    ASSERT_TRUE(texels) << error;
    ASSERT_EQ(texels->width(), 8u);
    ASSERT_EQ(texels->height(), 4u);
    auto at = [&](int x, int y) {
        const uint8_t* p = texels->pixels() + size_t(y) * texels->bytesPerRow() + size_t(x) * 4;
        return Rgba{{p[0], p[1], p[2], p[3]}};
    };
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(4, 0), kGreen);
    EXPECT_EQ(at(0, 2), kBlue);
    EXPECT_EQ(at(4, 2), kWhite);
    EXPECT_EQ(at(5, 0), (Rgba{}));  // beyond the picture
    EXPECT_EQ(at(0, 3), (Rgba{}));
}

// Every kind of context loads and reads back the same texels: an image with partly transparent
// edges, a luminance text texture and an alpha-only layout, each dumped in each kind.
TEST_F(Texture2dProgram, EveryContextKindDumpsTheSameTexels) {
    const std::string image = dir_.file("tile.png");
    std::vector<Rgba> pixels = quarters(5, 3, {kRed, kGreen, kBlue, kWhite});
    pixels[0] = Rgba{{200, 100, 50, 128}};
    writeFile(image, encodePng(5, 3, pixels));
    const struct {
        const char* what;
        std::vector<std::string> args;
    } sources[] = {
        {"image", {image, "--format", "RGBA8888"}},
        {"alpha", {image, "--format", "A8"}},
        {"text", {"--text", "Hi there", "--dimensions", "64x16"}},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        std::string first;
        for (const char* kind : {"gles1", "gles3", "gl", "glcore"}) {
            SCOPED_TRACE(kind);
            const std::string dump = dir_.file(std::string(source.what) + "-" + kind + ".png");
            auto args = source.args;
            args.insert(args.end(), {"--context", kind, "--dump", dump});
            const Outcome r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            if (first.empty())
                first = wholeFile(dump);
            else
                EXPECT_EQ(wholeFile(dump), first) << "texels differ from OpenGL ES 1.1's";
        }
    }
}

// A dump that cannot be written whole (here: past a 2 KiB file-size limit) fails with its line and
// leaves the file it was to replace as it was, with no temporary beside it.
TEST_F(Texture2dProgram, AFailedDumpKeepsTheOldFile) {
    const std::string image = dir_.file("noise.png"), dump = dir_.file("dump.png");
    std::vector<Rgba> noise(64 * 64);
    uint32_t seed = 12345;
    for (auto& p : noise)
        for (auto& c : p) c = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    writeFile(image, encodePng(64, 64, noise));
    const std::string old(5000, 'o');
    writeFile(dump, std::vector<uint8_t>(old.begin(), old.end()));

    // The path once, then the system's reason (not the encoder's "Write Error").
    const Outcome r = run({image, "--dump", dump}, "ulimit -f 2");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "texture2d: cannot dump the texels to " + dump + ": File too large\n");
    EXPECT_EQ(wholeFile(dump), old);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << entry.path() << " was left behind";

    const Outcome full = run({image, "--dump", "/dev/full"});
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_EQ(full.err,
              "texture2d: cannot dump the texels to /dev/full: No space left on device\n");
}

TEST_F(Texture2dProgram, EachSourceReportsItsSizes) {
    writeFile(dir_.file("wide.png"),
              encodePng(40, 30, quarters(40, 30, {kRed, kGreen, kBlue, kWhite})));
    writeFile(dir_.file("rgb.raw"), std::vector<uint8_t>(3 * 2 * 3, 7));
    writeFile(dir_.file("blocks.raw"), std::vector<uint8_t>(512, 0x5A));
    const struct {
        std::vector<std::string> args;
        std::string expected;  // the report up to its description line
    } cases[] = {
        {{dir_.file("wide.png"), "--orientation", "3"},
         "format: RGBA8888\npixelsWide: 32\npixelsHigh: 64\ncontentSize: 30 x 40\n"
         "maxS: 0.9375\nmaxT: 0.625\n"},
        {{dir_.file("wide.png"), "--fit", "--format", "L8"},
         "format: L8\npixelsWide: 32\npixelsHigh: 16\ncontentSize: 32 x 16\nmaxS: 1\nmaxT: 1\n"},
        {{"--raw", dir_.file("rgb.raw"), "--format", "RGB888", "--size", "3x2"},
         "format: RGB888\npixelsWide: 3\npixelsHigh: 2\ncontentSize: 3 x 2\nmaxS: 1\nmaxT: 1\n"},
        {{"--raw", dir_.file("blocks.raw"), "--format", "RGBA_PVRTC4", "--size", "32x32"},
         "format: RGBA_PVRTC4\npixelsWide: 32\npixelsHigh: 32\ncontentSize: 32 x 32\nmaxS: 1\n"
         "maxT: 1\n"},
        {{"--text", "Zintra", "--dimensions", "100.5x20", "--font", "DejaVu Sans", "--size", "14",
          "--align", "center"},
         "format: L8\npixelsWide: 128\npixelsHigh: 32\ncontentSize: 100.5 x 20\n"
         "maxS: 0.78515625\nmaxT: 0.625\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, c.expected.size()), c.expected);
        EXPECT_NE(r.out.find("\ndescription: <Texture2D = "), std::string::npos);
    }
}

TEST_F(Texture2dProgram, FailedLoadsExitOneAndBadOptionsTwo) {
    writeFile(dir_.file("short.raw"), std::vector<uint8_t>(12, 1));
    writeFile(dir_.file("tiny.pvr"), std::vector<uint8_t>(8, 1));
    writeFile(dir_.file("broken.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'});
    const std::string missing = dir_.file("missing.png");
    const std::string glError =
        "OpenGL error 0x0501 in "
        "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]\n";
    // clang-format off
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // exactly, for failed loads
        std::string err;  // contained
    } cases[] = {
        {{missing}, 1,
         "-[Texture2D(Image) initWithImagePath:sizeToFit:pixelFormat:]: Failed loading image at "
         "path \"" + missing + "\"\n", ""},
        {{dir_.file("broken.jpg"), "--orientation", "1"}, 1, "", "cannot decode"},
        {{"--raw", dir_.file("short.raw"), "--format", "RGB565", "--size", "4x4"}, 1, "",
         "holds 12 bytes, but RGB565 at 4x4 takes 32"},
        // 4 x 4 at 4 bits passes GL 8 bytes, short of one whole block set.
        {{"--raw", dir_.file("tiny.pvr"), "--format", "RGB_PVRTC4", "--size", "4x4"}, 1, glError,
         ""},
        {{"--text", "x", "--dimensions", "64x16", "--font", "No Such Typeface"}, 1,
         "-[Texture2D(Text) initWithString:dimensions:alignment:font:]: Invalid font\n", ""},
        {{}, 2, "", "exactly one of"},
        {{missing, "--text", "x"}, 2, "", "exactly one of"},
        {{missing, "--format", "RGB_PVRTC2"}, 2, "", "--raw only"},
        {{missing, "--format", "Bogus"}, 2, "", "unknown layout"},
        {{missing, "--orientation", "8"}, 2, "", "--orientation"},
        {{"--raw", dir_.file("short.raw"), "--format", "RGB565"}, 2, "", "--size WxH"},
        {{"--raw", dir_.file("short.raw"), "--format", "Automatic", "--size", "2x2"}, 2, "",
         "--format"},
        {{"--text", "x"}, 2, "", "--dimensions"},
        {{"--text", "x", "--dimensions", "9x9", "--fit"}, 2, "", "--fit"},
        {{missing, "--no-such-option"}, 2, "", "Usage:"},
        // Compressed blocks are padded out, so their sides are capped as every layout's are.
        {{"--raw", dir_.file("tiny.pvr"), "--format", "ASTC_4x4", "--size", "16385x4"}, 2, "",
         "texture2d: --raw needs --size WxH, each side 1 to 16384 pixels\n"},
        // Options that would be dropped without a word.
        {{"--text", "x", "--dimensions", "64x16", "--background", "102030",
          "--text-kind", "luminance"}, 2, "",
         "texture2d: --background goes with --text-kind rgba, not luminance\n"},
        {{"--text", "x", "--dimensions", "64x16", "--color", "102030", "--text-kind", "alpha"},
         2, "", "texture2d: --color goes with --text-kind rgba, not alpha\n"},
        {{"--text", "x", "--dimensions", "64x16", "--measure", "--dump", dir_.file("m.png")}, 2,
         "", "texture2d: --measure makes no texture to --dump\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 2) {
            // The reason and the usage line, not the whole help.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
            EXPECT_NE(r.err.find("\nUsage: texture2d "), std::string::npos);
        }
    }
}

// Runs the program with its output in files, killing it if it outlives `limit`; the status (-1 if
// killed or not exited), the output and the child's peak resident memory in KiB.
struct Measured {
    Outcome outcome;
    long peakKiB = 0;
    bool timedOut = false;
};

Measured runMeasured(const std::string& program, const std::vector<std::string>& args,
                     const TempDir& dir, std::chrono::seconds limit) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = dir.file("stdout"), err = dir.file("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(program.c_str(), raw.data());
        _exit(127);
    }
    Measured m;
    if (pid < 0) return m;
    int status = 0;
    struct rusage usage {};
    const bool ended = waitFor([&] { return wait4(pid, &status, WNOHANG, &usage) == pid; }, limit);
    if (!ended) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        m.timedOut = true;
    }
    m.outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.outcome.out = wholeFile(out);
    m.outcome.err = wholeFile(err);
    m.peakKiB = usage.ru_maxrss;
    return m;
}

// Files that are not what they seem and sizes far past any texture: each is refused with exit
// status 1 and one line, at once and without memory to match the request.
TEST_F(Texture2dProgram, HostileInputsAreRefusedWithOneLineQuicklyInBoundedMemory) {
    const std::filesystem::path dir = dir_.path();
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    writeFile(dir_.file("fake.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // A PNG whose header claims 20000 x 20000 pixels, with the header's checksum made to match.
    std::vector<uint8_t> huge = encodePng(1, 1, {kRed});
    for (size_t at : {16u, 20u}) huge[at + 2] = 0x4E, huge[at + 3] = 0x20;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {  // the chunk's type and data
        crc ^= huge[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i) huge[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    writeFile(dir_.file("huge.png"), huge);

    const std::string glRefusal =
        "OpenGL error 0x0501 in "
        "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]\n";
    const std::string noBitmap =
        "-[Texture2D(Text) initWithString:dimensions:alignment:font:]: Failed creating "
        "BitmapContext\n";
    auto pathLine = [&](const std::string& name) {
        return "-[Texture2D(Image) initWithImagePath:sizeToFit:pixelFormat:]: Failed loading "
               "image at path \"" +
               dir_.file(name) + "\"\n";
    };
    auto raw = [&](const std::string& name, const char* format) {
        return std::vector<std::string>{"--raw", dir_.file(name), "--format",
                                        format,  "--size",        "64x64"};
    };
    // The decoder's reasons are its own wording: only their gist is asked for.
    // clang-format off
    const struct {
        std::vector<std::string> args;
        std::string out;  // exactly
        std::string err;  // exactly, or its start when `reason` is given
        std::string reason = {};
    } cases[] = {
        {raw("folder", "RGB565"), "", "texture2d: cannot read " + dir_.file("folder") + ": is a directory\n"},
        {raw("pipe", "RGB565"), "", "texture2d: cannot read " + dir_.file("pipe") + ": not a regular file\n"},
        {raw("zero", "RGBA8888"), "", "texture2d: cannot read " + dir_.file("zero") + ": not a regular file\n"},
        {raw("zero", "RGBA_PVRTC4"), "", "texture2d: cannot read " + dir_.file("zero") + ": not a regular file\n"},
        {{dir_.file("folder")}, pathLine("folder"), "texture2d: cannot decode " + dir_.file("folder") + ": ", "is a directory"},
        {{dir_.file("pipe")}, pathLine("pipe"), "texture2d: cannot decode " + dir_.file("pipe") + ": ", "not a regular file"},
        {{dir_.file("zero")}, pathLine("zero"), "texture2d: cannot decode " + dir_.file("zero") + ": ", "not a regular file"},
        {{dir_.file("fake.png")}, pathLine("fake.png"), "texture2d: cannot decode " + dir_.file("fake.png") + ": ", "not a PNG, JPEG, GIF, BMP, ICO, CUR, TIFF, WebP, Radiance HDR, OpenEXR, PBM, PGM, PPM, PAM, PFM, QOI, PSD, PSB, AVIF, HEIF, HEIC, JPEG XL, SVG or TGA image"},
        {{dir_.file("huge.png")}, pathLine("huge.png"), "texture2d: cannot decode " + dir_.file("huge.png") + ": ", "image too large"},
        {{"--text", "Hello", "--dimensions", "100000x100000"}, glRefusal, ""},
        {{"--text", "Hello", "--dimensions", "20000x20000"}, glRefusal, ""},
        {{"--text", "Hello", "--dimensions", "10000x10000"}, noBitmap, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Measured m = runMeasured(program_, c.args, dir_, std::chrono::seconds(30));
        ASSERT_FALSE(m.timedOut) << "still running after 30 s";
        EXPECT_EQ(m.outcome.status, 1) << m.outcome.err;
        EXPECT_EQ(m.outcome.out, c.out);
        if (c.reason.empty()) {
            EXPECT_EQ(m.outcome.err, c.err);
        } else {
            EXPECT_EQ(m.outcome.err.rfind(c.err, 0), 0u) << m.outcome.err;
            EXPECT_NE(m.outcome.err.find(c.reason), std::string::npos) << m.outcome.err;
        }
        EXPECT_EQ(std::count(m.outcome.err.begin(), m.outcome.err.end(), '\n'),
                  c.err.empty() ? 0 : 1);
        // A GL context alone takes some tens of MB; the requests above would take GBs.
        EXPECT_LT(m.peakKiB, 400 * 1024) << "peak resident memory";
    }
}

// Where the child's standard output goes.
enum class Stdout { File, DevFull, Closed, BrokenPipe };

// Starts texture2d with standard error in dir/stderr and SIGPIPE at its default, as a shell leaves
// it whatever this test process does.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const TempDir& dir, Stdout out) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
    int pipeEnds[2] = {-1, -1};
    if (out == Stdout::BrokenPipe) {
        if (::pipe(pipeEnds) != 0) return -1;
        ::close(pipeEnds[0]);  // no reader, ever
    }
    const pid_t pid = fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e < 0 || dup2(e, 2) < 0) _exit(127);
        if (out == Stdout::Closed) {
            ::close(1);
        } else {
            const int o = out == Stdout::BrokenPipe ? pipeEnds[1]
                          : out == Stdout::DevFull
                              ? ::open("/dev/full", O_WRONLY)
                              : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || dup2(o, 1) < 0) _exit(127);
        }
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(program.c_str(), raw.data());
        _exit(127);
    }
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    return pid;
}

// The raw wait status, or none if the program is still running after a minute (then killed).
std::optional<int> finishProgram(pid_t pid) {
    int status = 0;
    if (waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60)))
        return status;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
}

// A report that cannot be written (a full disk, no standard output, a reader that went away) is
// a failure with its reason; the dump, the user's file, is written all the same, and not into the
// stream the program was started without.
TEST_F(Texture2dProgram, AReportThatCannotBeWrittenFailsButTheDumpIsWritten) {
    const std::string image = dir_.file("tile.png"), dump = dir_.file("dump.png");
    writeFile(image, encodePng(5, 3, quarters(5, 3, {kRed, kGreen, kBlue, kWhite})));
    const struct {
        Stdout out;
        const char* reason;
    } cases[] = {
        {Stdout::DevFull, "No space left on device"},
        {Stdout::Closed, "Bad file descriptor"},
        {Stdout::BrokenPipe, "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::filesystem::remove(dump);
        const auto status =
            finishProgram(startProgram(program_, {image, "--dump", dump}, dir_, c.out));
        ASSERT_TRUE(status) << "still running after a minute";
        ASSERT_TRUE(WIFEXITED(*status)) << "killed by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_EQ(wholeFile(dir_.file("stderr")),
                  std::string("texture2d: cannot write the report: ") + c.reason + "\n");
        std::string error;
        const auto texels = platform::Image::decodeFile(dump, &error);
        ASSERT_TRUE(texels) << error;
        EXPECT_EQ(texels->width(), 8u);
    }
}

// INT, TERM or HUP in the middle of a dump: the temporary file goes, the old file stays, and the
// program ends as the signal ends it. The program is stopped once its temporary file shows, so
// the signal cannot come after the rename; a dump that ended before the stop is run again.
TEST_F(Texture2dProgram, ASignalDuringADumpRemovesItsTemporaryFile) {
    const int side = 2048;
    std::vector<uint8_t> noise(size_t(side) * side * 4);
    uint32_t seed = 777;
    for (auto& byte : noise) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    const std::string raw = dir_.file("noise.raw"), dump = dir_.file("dump.png");
    writeFile(raw, noise);
    const std::string old = "the old dump";
    const std::vector<std::string> args = {"--raw",  raw,         "--format", "RGBA8888",
                                           "--size", "2048x2048", "--dump",   dump};
    auto temporaries = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            n += entry.path().filename().string().find(".tmp-") != std::string::npos;
        return n;
    };
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        bool signalled = false;
        for (int attempt = 0; attempt < 10 && !signalled; ++attempt) {
            writeFile(dump, std::vector<uint8_t>(old.begin(), old.end()));
            const pid_t pid = startProgram(program_, args, dir_, Stdout::File);
            ASSERT_GT(pid, 0);
            int status = 0;
            const bool shown =
                waitFor([&] { return temporaries() > 0 || waitpid(pid, &status, WNOHANG) == pid; },
                        std::chrono::seconds(60));
            ASSERT_TRUE(shown) << "no temporary file within a minute";
            if (temporaries() == 0) continue;  // it had already ended
            kill(pid, SIGSTOP);
            ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
            if (!WIFSTOPPED(status)) continue;  // it ended before the stop
            if (temporaries() > 0) {
                kill(pid, sig);
                signalled = true;
            }
            kill(pid, SIGCONT);
            const auto end = finishProgram(pid);
            if (!signalled) continue;
            ASSERT_TRUE(end) << "the signal did not end the program";
            EXPECT_TRUE(WIFSIGNALED(*end) && WTERMSIG(*end) == sig)
                << "status " << *end << " (exited: " << WIFEXITED(*end) << ")";
            EXPECT_EQ(temporaries(), 0) << "the temporary file was left behind";
            EXPECT_EQ(wholeFile(dump), old);
        }
        EXPECT_TRUE(signalled) << "every dump ended before it could be stopped";
    }
}

using testsupport::kSanitized;

// 400 MB of address space, with the software driver drawing on the program's own thread: its
// worker threads' reservations (one a core) would otherwise decide whether even the context can be
// made, and that differs from machine to machine.
constexpr const char* kLimited = "ulimit -v 400000; export LP_NUM_THREADS=0";

// 256 MiB of luminance in 400 MB of address space: one line and status 1, not an abort.
TEST_F(Texture2dProgram, OutOfMemoryIsOneLineAndStatusOne) {
    if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizers";
    const std::string raw = dir_.file("big.raw");
    std::filesystem::remove(raw);
    { std::ofstream(raw, std::ios::binary); }
    std::filesystem::resize_file(raw, size_t(16384) * 16384);  // sparse: costs no disk
    const Outcome r = run({"--raw", raw, "--format", "L8", "--size", "16384x16384"}, kLimited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "texture2d: out of memory\n");
    EXPECT_EQ(r.out, "");
}

// --mipmaps uploads the file's own levels, each checked against the file: a smaller level whose
// byte count is short of it is refused, not filled from the bytes after it.
TEST_F(Texture2dProgram, MipmapsLoadEveryLevelOfATextureFile) {
    const std::string png = dir_.file("p.png"), ktx = dir_.file("p.ktx");
    const std::vector<uint8_t> rgba(4 * 4 * 4, 200);
    ASSERT_TRUE(writePngFile(png, rgba.data(), 4, 4));
    ASSERT_EQ(run({"convert", png, "-o", ktx, "--mipmaps"}).status, 0);
    const Outcome whole = run({ktx, "--mipmaps"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("\nlevels: 3\n"), std::string::npos) << whole.out;
    const Outcome levelZero = run({ktx});
    EXPECT_EQ(levelZero.err, "texture2d: " + ktx + ": level 0 used, 2 smaller levels skipped\n");
    EXPECT_EQ(levelZero.out.find("levels:"), std::string::npos);

    // 64 bytes of header, 52 of key/value data (the orientation and the writer), level 0's count
    // and 64 bytes, then level 1's count: 4 of its 16.
    const std::string text = wholeFile(ktx);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    ASSERT_GT(bytes.size(), 184u + 4u);
    ASSERT_EQ(bytes[184], 16);
    bytes[184] = 4;
    writeFile(ktx, bytes);
    const Outcome cut = run({ktx, "--mipmaps"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out,
              "-[Texture2D(TextureFile) initWithTextureFile:]: Failed loading texture file at "
              "path \"" +
                  ktx +
                  "\": KTX: level 1 holds 4 bytes, fewer than the 16 of 2 x 2 "
                  "RGBA8888\n");
}

// convert as well: a 512 MiB texture file in the same 400 MB, refused with its line.
TEST_F(Texture2dProgram, ConvertOutOfMemoryIsOneLineAndStatusOne) {
    if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizers";
    const std::string ktx = dir_.file("big.ktx");
    std::vector<uint8_t> header = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                   '1',  0xBB, '\r', '\n', 0x1A, '\n'};
    // endianness, GL_UNSIGNED_BYTE, type size, GL_RGBA, GL_RGBA8, GL_RGBA, 16384 x 8192, no depth,
    // no array, one face, one level, no key/value data; then the level's size.
    for (const uint32_t field : {0x04030201u, 0x1401u, 1u, 0x1908u, 0x8058u, 0x1908u, 16384u, 8192u,
                                 0u, 0u, 1u, 1u, 0u, 16384u * 8192u * 4u})
        for (int shift = 0; shift < 32; shift += 8) header.push_back(uint8_t(field >> shift));
    {
        std::ofstream out(ktx, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    }
    std::filesystem::resize_file(ktx, header.size() + size_t(16384) * 8192 * 4);  // sparse
    const Outcome r = run({"convert", ktx, "-o", dir_.file("out.ktx")}, kLimited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "texture2d convert: " + ktx + ": out of memory\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.ktx")));
}

TEST_F(Texture2dProgram, HelpDocumentsEveryOption) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--fit", "--format", "--orientation", "--dump", "--raw", "--size",
                               "--text", "--dimensions", "--font", "--align", "Exit status"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// The help's list of picture formats is the library's own, wrapped.
TEST_F(Texture2dProgram, HelpListsThePictureFormatsTheLibraryReads) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    std::string want = "Pictures:";
    for (const std::string& name : texture2d::Image::formatNames()) want += " " + name + ",";
    want += " told apart by content.";
    const size_t start = r.out.find("Pictures:");
    ASSERT_NE(start, std::string::npos) << r.out;
    std::string listed = r.out.substr(start, r.out.find('.', start) + 1 - start);
    std::replace(listed.begin(), listed.end(), '\n', ' ');
    EXPECT_EQ(listed, want);
}

}  // namespace
