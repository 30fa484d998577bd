// texture2d over many inputs in one run: the same report as one run each, in input order, and
// --json lines.

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ToolFixture.h"
#include "support/Sanitized.h"
#include "texture2d/TextureWriting.h"

using namespace tooltest;

namespace {

class Batch : public ToolTest {
protected:
    // The report without its description line, whose address differs from run to run.
    static std::string withoutDescription(const std::string& report) {
        std::istringstream in(report);
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("description: ", 0) != 0) out += line + "\n";
        return out;
    }
};

// Pictures of many sizes (some decoded after later ones, on other threads), a texture file and a
// broken file among them: each report is the one a run of its own prints, in the order given.
TEST_F(Batch, ReportsEachInputAsItsOwnRunWouldInOrder) {
    std::vector<std::string> inputs;
    for (uint32_t i = 0; i < 24; ++i) {
        // Large first, so the later small ones finish decoding sooner.
        const uint32_t side = 200 - 8 * i;
        inputs.push_back(writePicture("p" + std::to_string(i) + ".png",
                                      noisePicture(side, side / 2 + i, i, i % 2)));
    }
    ASSERT_EQ(run({"convert", inputs[3], "-o", file("t.ktx"), "--format", "RGB565"}).status, 0);
    inputs.insert(inputs.begin() + 5, file("t.ktx"));
    writePicture("broken.png", noisePicture(3, 3, 0, true));
    { std::ofstream(file("broken.png"), std::ios::binary | std::ios::in) << "garbage"; }
    inputs.insert(inputs.begin() + 9, file("broken.png"));

    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--format", "RGBA4444"}, {"--orientation", "6", "--fit"}}) {
        SCOPED_TRACE(options.empty() ? "plain" : options[0]);
        std::vector<std::string> args = inputs;
        args.insert(args.end(), options.begin(), options.end());
        const Outcome batch = run(args);
        EXPECT_EQ(batch.status, 1);  // the broken one
        std::string want;
        for (const auto& input : inputs) {
            // A texture file refuses --format and the like in a batch as on its own.
            std::vector<std::string> one = {input};
            one.insert(one.end(), options.begin(), options.end());
            const Outcome single = run(one);
            if (single.status == 0) want += "input: " + input + "\n" + single.out;
        }
        EXPECT_EQ(withoutDescription(batch.out), withoutDescription(want));
        EXPECT_NE(batch.err.find("broken.png"), std::string::npos) << batch.err;
    }
}

// One JSON object a line, in input order (a folder: its files by name); the exit status says
// whether all of them were made.
TEST_F(Batch, JsonLinesDescribeEveryInput) {
    std::filesystem::create_directories(file("dir"));
    writePicture("dir/b.png", noisePicture(5, 3, 1, false));
    writePicture("dir/a.png", noisePicture(6, 9, 2, true));
    std::ofstream(file("dir/c.png")) << "not a picture";

    const Outcome r = run({"--json", file("dir")});
    EXPECT_EQ(r.status, 1);
    std::istringstream lines(r.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 3u) << r.out;
    EXPECT_EQ(objects[0]["path"], file("dir/a.png"));
    EXPECT_EQ(objects[0]["result"], "ok");
    EXPECT_EQ(objects[0]["layout"], "RGBA8888");
    EXPECT_EQ(objects[0]["pixelsWide"], 8);
    EXPECT_EQ(objects[0]["pixelsHigh"], 16);
    EXPECT_EQ(objects[0]["contentSize"], nlohmann::json::array({6.0, 9.0}));
    EXPECT_EQ(objects[0]["levels"], 1);
    EXPECT_EQ(objects[0]["premultiplied"], true);
    EXPECT_GE(objects[0]["decodeMs"].get<double>(), 0.0);
    EXPECT_GE(objects[0]["uploadMs"].get<double>(), 0.0);
    EXPECT_EQ(objects[1]["path"], file("dir/b.png"));
    EXPECT_EQ(objects[1]["layout"], "RGBA8888");
    EXPECT_EQ(objects[1]["contentSize"], nlohmann::json::array({5.0, 3.0}));
    EXPECT_EQ(objects[2]["result"], "failed");
    EXPECT_EQ(objects[2]["error"]["kind"], "Unsupported");
    EXPECT_NE(objects[2]["error"]["message"].get<std::string>().find("c.png"), std::string::npos);
    EXPECT_EQ(objects[2].count("layout"), 0u);

    const Outcome good = run({"--json", file("dir/b.png"), file("dir/a.png")});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(std::count(good.out.begin(), good.out.end(), '\n'), 2);
    EXPECT_EQ(nlohmann::json::parse(good.out.substr(0, good.out.find('\n')))["path"],
              file("dir/b.png"));
}

// Each failure is one line, the rest of the batch goes on, and no file's name makes a line of its
// own. Run as a user without the capabilities that let root list any folder.
TEST_F(Batch, FailuresAreOneLineEachAndTheRestGoesOn) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
    const std::string forged = "x.png\ninput: forged.png";
    writePicture(forged, noisePicture(4, 4, 1, true));
    std::ofstream(file("bad.ktx"), std::ios::binary) << "\xABKTX 11\xBB\r\n\x1A\n broken";
    std::filesystem::create_directories(file("locked"));
    writePicture("locked/hidden.png", noisePicture(4, 4, 2, true));
    writePicture("z.png", noisePicture(4, 4, 3, true));
    namespace fs = std::filesystem;
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(file("locked"), fs::perms::none);

    const Outcome r = run({file(forged), file("bad.ktx"), file("locked"), file("z.png")},
                          "setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all ");
    fs::permissions(file("locked"), fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    const std::string shownForged = file("x.png\\ninput: forged.png");
    EXPECT_EQ(r.err, "texture2d: cannot list " + file("locked") + ": Permission denied\n" +
                         "texture2d: " + file("bad.ktx") + ": " +
                         "Failed loading texture file at path \"" + file("bad.ktx") +
                         "\": KTX: truncated header\n");
    std::istringstream lines(r.out);
    int reports = 0;
    for (std::string line; std::getline(lines, line);) reports += line.rfind("input: ", 0) == 0;
    EXPECT_EQ(reports, 2) << r.out;
    EXPECT_EQ(r.out.find("input: " + shownForged + "\n"), 0u) << r.out;
    EXPECT_NE(r.out.find("input: " + file("z.png") + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\ninput: forged.png"), std::string::npos) << r.out;
}

// Under a memory limit that one large picture fits with room for little else, a batch of four
// still loads all four: a decode that runs out of memory beside the others is made again alone.
// The limit is found first (one input, same run, same threads), so the test holds on any machine.
TEST_F(Batch, LoadsWhatFitsAloneUnderAMemoryLimit) {
    if (testsupport::kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizers";
    const uint32_t side = 4096;  // 64 MiB decoded, a few KiB as a file
    std::vector<uint8_t> rgba(size_t(side) * side * 4, 200);
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        inputs.push_back(file("big" + std::to_string(i) + ".png"));
        ASSERT_TRUE(texture2d::writePngFile(inputs.back(), rgba.data(), side, side));
    }
    rgba = {};
    // One malloc arena, so the limit counts what is allocated, not what each thread reserves.
    auto limited = [](long kib) {
        return "ulimit -v " + std::to_string(kib) + "; LP_NUM_THREADS=0 MALLOC_ARENA_MAX=1 ";
    };
    long fits = 4 << 20, fails = 64 << 10;  // KiB
    ASSERT_EQ(run({"--json", inputs[0]}, limited(fits)).status, 0);
    while (fits - fails > 4096) {
        const long middle = (fits + fails) / 2;
        (run({"--json", inputs[0]}, limited(middle)).status == 0 ? fits : fails) = middle;
    }
    const long limit = fits + 48 * 1024;  // less than a second picture's 64 MiB more
    ASSERT_EQ(run({"--json", inputs[0]}, limited(limit)).status, 0);

    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const Outcome r = run(args, limited(limit));
    EXPECT_EQ(r.status, 0) << "under " << limit << " KiB: " << r.err;
    std::istringstream lines(r.out);
    int made = 0;
    for (std::string line; std::getline(lines, line);)
        made += nlohmann::json::parse(line)["result"] == "ok";
    EXPECT_EQ(made, 4) << r.out;
}

// A texture file says what it is: its container, its layout by GL's and Vulkan's numbers (as
// those APIs define them), every level it holds, and KTX 2.0's supercompression and descriptor.
TEST_F(Batch, JsonDescribesWhatATextureFileHolds) {
    const std::string png = writePicture("p.png", noisePicture(9, 7, 1, true));
    const std::string ktx2 = file("t.ktx2"), ktx = file("t.ktx");
    ASSERT_EQ(
        run({"convert", png, "-o", ktx2, "--format", "BC1_SRGB", "--mipmaps", "--zstd"}).status, 0);
    ASSERT_EQ(run({"convert", png, "-o", ktx}).status, 0);
    const Outcome r = run({"--json", ktx2, ktx});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(nlohmann::json::parse(first)["file"],
              nlohmann::json::parse(R"({"container": "KTX2", "layout": "BC1_SRGB",
                  "glInternalFormat": 35916, "vkFormat": 132, "levels": 4, "premultiplied": false,
                  "supercompression": 2, "colourModel": 128, "transferFunction": 2, "kind": "2D",
                  "faces": 1, "layers": 1, "depth": 1})"));
    EXPECT_EQ(nlohmann::json::parse(second)["file"],
              nlohmann::json::parse(R"({"container": "KTX", "layout": "RGBA8888",
                  "glInternalFormat": 6408, "vkFormat": 37, "levels": 1, "premultiplied": false,
                  "kind": "2D", "faces": 1, "layers": 1, "depth": 1})"));
}

// --native keeps a picture's size, --max-side reduces it with the scale reported.
TEST_F(Batch, NativePicturesReportTheirScale) {
    const std::string png = writePicture("p.png", noisePicture(1500, 1000, 2, true));
    const Outcome r = run({"--json", png, "--native", "--max-side", "300"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["pixelsWide"], 300);
    EXPECT_EQ(j["pixelsHigh"], 200);
    EXPECT_EQ(j["layout"], "RGBA8888");      // the PNG holds alpha: the automatic choice
    EXPECT_EQ(j["glInternalFormat"], 6408);  // GL_RGBA
    EXPECT_FLOAT_EQ(j["scale"].get<float>(), 0.2f);
    const Outcome plain = run({png, "--native"});
    EXPECT_NE(plain.out.find("pixelsWide: 1500\npixelsHigh: 1000\n"), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("\nscale: 1\n"), std::string::npos) << plain.out;
    const Outcome refused = run({png, "--max-side", "300"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
              "texture2d: --max-side goes with --native");
}

// The colour choices hold at a picture's own size too: sRGB, straight colour, in OpenGL ES 3; and
// a context without sRGB textures says so.
TEST_F(Batch, ColourChoicesHoldAtTheNativeSize) {
    const std::string png = writePicture("p.png", noisePicture(1100, 3, 4, false));
    const Outcome r =
        run({"--json", png, "--native", "--srgb", "--straight", "--context", "gles3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["layout"], "SRGB8_ALPHA8");
    EXPECT_EQ(j["glInternalFormat"], 0x8C43);  // GL_SRGB8_ALPHA8
    EXPECT_EQ(j["pixelsWide"], 1100);
    EXPECT_EQ(j["premultiplied"], false);
    const Outcome es1 = run({"--json", png, "--native", "--srgb"});
    EXPECT_EQ(es1.status, 1);
    EXPECT_EQ(nlohmann::json::parse(es1.out)["error"]["message"],
              "SRGB8_ALPHA8: this context has no sRGB textures (GLES1 without GL_EXT_sRGB)");
}

TEST_F(Batch, RefusesWhatOneRunAtATimeNeeds) {
    const std::string a = writePicture("a.png", noisePicture(4, 4, 1, true));
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{a, a, "--dump", file("d.png")}, "--dump takes one input"},
        {{"--json", "--text", "hi", "--dimensions", "8x8"}, "--json is for IMAGE"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
