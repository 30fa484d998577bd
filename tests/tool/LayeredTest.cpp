// texture2d with cube maps, arrays and volumes: the report and --json name the kind and the
// shape, and --dump writes the face, layer or slice --face or --layer chose, as the driver holds
// it.

#include <fstream>
#include <nlohmann/json.hpp>

#include "ToolFixture.h"
#include "support/TextureFiles.h"

namespace tooltest {
namespace {

using texturefiles::Bytes;

class Layered : public ToolTest {
protected:
    // A 2 x 2 RGBA8888 KTX 2.0 file of one level: six faces, three layers or four slices, image i
    // of colour colourOf(i).
    std::string write(const std::string& name, uint32_t faces, uint32_t layers, uint32_t depth) {
        // A count of 0 in the header means "not an array" or "not a volume", yet there is still
        // one image along that axis. A cube given as 6, 0, 0 has 6 * 1 * 1 = 6 images.
        const uint32_t images = faces * std::max(layers, 1u) * std::max(depth, 1u);
        Bytes level;
        // Images follow one another whole, four texels of 4 bytes each, so image i starts at byte
        // 16 * i of the level.
        for (uint32_t i = 0; i < images; ++i)
            for (int texel = 0; texel < 4; ++texel) {
                const Rgba c = colourOf(i);
                level.insert(level.end(), c.begin(), c.end());
            }
        texturefiles::Ktx2 k;
        k.width = k.height = 2, k.faces = faces, k.layers = layers, k.depth = depth;
        k.levels = {level};
        const Bytes bytes = texturefiles::ktx2File(k);
        const std::string path = file(name);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the tool is run on it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Distinct and in range up to image 6, where green is 200 - 180 = 20; from image 7 on the
    // bytes would wrap. Full alpha keeps the colours the same whether or not they are
    // premultiplied.
    static Rgba colourOf(uint32_t image) {
        return {uint8_t(20 + 35 * image), uint8_t(200 - 30 * image), uint8_t(90 + 17 * image), 255};
    }
};

TEST_F(Layered, TheReportNamesTheShapeAndTheDumpIsTheChosenImage) {
    const std::string cube = write("cube.ktx2", 6, 0, 0);
    const std::string array = write("array.ktx2", 1, 3, 0);
    const std::string volume = write("volume.ktx2", 1, 0, 4);
    // The image chosen is not the first in any case, so a dump that ignored the option would show
    // the wrong colour. Face 4 of the cube, for one, is 160, 80, 158. The axes written as 0 in the
    // header are expected back as 1.
    const struct {
        std::string path, option, kind;
        uint32_t image, faces, layers, depth;
    } kCases[] = {
        {cube, "--face", "Cube", 4, 6, 1, 1},
        {array, "--layer", "Array2D", 2, 1, 3, 1},
        {volume, "--layer", "Volume", 3, 1, 1, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        const std::string dump = file("dump.png");
        const Outcome r =
            run({c.path, "--context", "gles3", "--dump", dump, c.option, std::to_string(c.image)});
        ASSERT_EQ(r.status, 0) << r.err;
        // The report is compared whole, so a line added, dropped or moved in it fails here.
        EXPECT_EQ(r.out, "format: RGBA8888\npixelsWide: 2\npixelsHigh: 2\nkind: " + c.kind +
                             "\nfaces: " + std::to_string(c.faces) +
                             "\nlayers: " + std::to_string(c.layers) +
                             "\ndepth: " + std::to_string(c.depth) + "\nlevels: 1\n");
        const Picture picture = readStraightPng(dump);
        // One colour in all four texels shows that the dump took its texels from a single image.
        EXPECT_EQ(picture.pixels, std::vector<Rgba>(4, colourOf(c.image)));

        const Outcome json = run({"--json", c.path, "--context", "gles3"});
        ASSERT_EQ(json.status, 0) << json.err;
        const auto j = nlohmann::json::parse(json.out);
        EXPECT_EQ(j["kind"], c.kind);
        EXPECT_EQ(j["faces"], c.faces);
        EXPECT_EQ(j["layers"], c.layers);
        EXPECT_EQ(j["depth"], c.depth);
        // The kind is reported twice in the JSON, for the loaded texture and for the file it came
        // from; both must agree with the case.
        EXPECT_EQ(j["file"]["kind"], c.kind);
    }
}

// Exit status 2 goes with options that conflict among themselves, whatever the file holds; status
// 1 goes with options that do not fit this texture's kind or its number of images. Images count
// from 0, so --layer 3 is one past the last of three.
TEST_F(Layered, ImagesThatAreNotThereAreOneLine) {
    const std::string cube = write("cube.ktx2", 6, 0, 0);
    const std::string array = write("array.ktx2", 1, 3, 0);
    // One face with neither layers nor depth: an ordinary 2D texture.
    const std::string plain = write("plain.ktx2", 1, 0, 0);
    const std::string dump = file("dump.png");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;
    } kCases[] = {
        {{array, "--dump", dump, "--face", "1"},
         1,
         "texture2d: --face is for cube maps; this texture's kind is Array2D"},
        {{cube, "--dump", dump, "--layer", "1"},
         1,
         "texture2d: --layer is for arrays and volumes; this is a cube map"},
        {{array, "--dump", dump, "--layer", "3"},
         1,
         "texture2d: cannot dump the texels to " + dump +
             ": no image 3 of level 0: the texture has 1 levels, and 3 images at that level"},
        {{plain, "--dump", dump, "--layer", "0"},
         1,
         "texture2d: " + plain +
             " is not a cube map, array or volume, which --face and --layer "
             "are for"},
        {{cube, "--face", "1"}, 2, "texture2d: --face and --layer choose the image --dump writes"},
        {{cube, "--dump", dump, "--face", "1", "--layer", "0"},
         2,
         "texture2d: give --face or --layer, not both"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--context", "gles3"});
        const Outcome r = run(args);
        EXPECT_EQ(r.status, c.status);
        // Just the first line is compared, so text may follow it. With no newline at all, find
        // gives npos and substr takes the whole of stderr.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line);
    }
}

}  // namespace
}  // namespace tooltest
