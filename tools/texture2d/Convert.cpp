#include "Convert.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <set>

#include "ConvertSource.h"
#include "Options.h"
#include "texture2d/TextureWriting.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

namespace fs = std::filesystem;

constexpr const char* kDescription =
    "texture2d convert: writes each input (a picture, or a PVR or KTX texture file) as a KTX 1.1\n"
    "(.ktx) or KTX 2.0 (.ktx2) texture file.\n"
    "\n"
    "Layouts (--format, default RGBA8888): the uncompressed ones (RGBA8888, RGBA4444, RGBA5551,\n"
    "RGB565, RGB888, L8, A8, LA88), ASTC_4x4 to ASTC_12x12 and their _SRGB forms, BC1_RGB,\n"
    "BC1_RGBA, BC2, BC3 and their _SRGB forms. --mipmaps adds every smaller level down to 1x1,\n"
    "each the area average of the one above (in linear light for the sRGB layouts).\n"
    "Colour is written straight unless --premultiply asks for it premultiplied by alpha.\n"
    "\n"
    "Exit status: 0 every file was written; 1 one or more were not (a line on standard error\n"
    "each); 2 bad options.";

struct ConvertOptions {
    std::vector<std::string> inputs;
    std::string output, outputDir, container = "ktx", formatName = "RGBA8888";
    Texture2DPixelFormat layout = kTexture2DPixelFormat_RGBA8888;
    bool mipmaps = false, premultiply = false, zstd = false;
    std::optional<ImageOrientation> orientation;
};

bool isKtx2(const std::string& path) {
    return fs::path(path).extension() == ".ktx2";
}

// The checks CLI11 cannot make; an empty answer when the options hold together.
std::string finish(const CLI::App& cli, ConvertOptions& o, int orientation) {
    const auto format = pixelFormatNamed(o.formatName);
    if (!format || *format == kTexture2DPixelFormat_Automatic)
        return "unknown layout '" + o.formatName + "'";
    o.layout = *format;
    const Texture2DPixelFormatFacts& facts = *texture2DPixelFormatFacts(o.layout);
    if (facts.compressed && !canEncodeBlocks(o.layout))
        return std::string("cannot write ") + facts.name +
               ": only uncompressed, ASTC and BC1 to BC3 layouts have an encoder here";
    if (cli.count("--orientation")) o.orientation = ImageOrientation(orientation);
    const bool toFile = cli.count("--output") > 0, toDir = cli.count("--output-dir") > 0;
    if (toFile == toDir) return "give exactly one of -o OUT or --output-dir DIR";
    if (toFile) {
        if (o.inputs.size() != 1) return "-o names one output: use --output-dir for several inputs";
        const auto ext = fs::path(o.output).extension();
        if (ext != ".ktx" && ext != ".ktx2") return "-o names a .ktx or .ktx2 file";
        if (cli.count("--container")) return "--container goes with --output-dir";
    }
    const bool ktx2 = toFile ? isKtx2(o.output) : o.container == "ktx2";
    if (o.zstd && !ktx2) return "--zstd is for KTX 2.0 files only";
    return {};
}

// Where each input goes: -o, or the input's name with the container's extension in the folder.
// Two inputs of one name would overwrite each other: refused.
std::optional<std::vector<std::string>> outputPaths(const ConvertOptions& o, std::string* why) {
    if (!o.output.empty()) return std::vector<std::string>{o.output};
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& input : o.inputs) {
        const fs::path name = fs::path(input).filename().replace_extension("." + o.container);
        const std::string path = (fs::path(o.outputDir) / name).string();
        if (!seen.insert(path).second) {
            *why = "two inputs would both be written to " + path;
            return std::nullopt;
        }
        out.push_back(path);
    }
    return out;
}

// One level in the layout's own bytes.
std::optional<TextureLevel> encodeLevel(Texture2DPixelFormat layout, const RgbaLevel& level,
                                        std::string* error) {
    Error why;
    TextureLevel out{level.width, level.height, {}};
    out.bytes = texture2DPixelFormatFacts(layout)->compressed
                    ? encodeBlocks(layout, level.rgba.data(), level.width, level.height, &why)
                    : packRgba8(layout, level.rgba.data(), level.width, level.height, &why);
    if (why) {
        *error = why.message;
        return std::nullopt;
    }
    return out;
}

bool convertOne(const ConvertOptions& o, const std::string& input, const std::string& output,
                std::string* error) {
    auto source = readSource(input, o.orientation, error);
    if (!source) return false;
    RgbaLevel& base = source->level;
    const size_t pixels = size_t(base.width) * base.height;
    if (o.premultiply && !source->premultiplied) premultiplyRgba8(base.rgba.data(), pixels);
    if (!o.premultiply && source->premultiplied) unpremultiplyRgba8(base.rgba.data(), pixels);

    const bool srgb = texture2DPixelFormatFacts(o.layout)->srgb;
    Error why;
    std::vector<RgbaLevel> chain;
    if (o.mipmaps)
        chain = makeMipmapChain(std::move(base), srgb, o.premultiply, &why);
    else
        chain.push_back(std::move(base));
    if (chain.empty()) {
        *error = why.message;
        return false;
    }

    TextureToWrite texture;
    texture.layout = o.layout;
    texture.premultiplied = o.premultiply;
    for (const RgbaLevel& level : chain) {
        auto encoded = encodeLevel(o.layout, level, error);
        if (!encoded) return false;
        texture.levels.push_back(std::move(*encoded));
    }
    const auto bytes =
        isKtx2(output)
            ? ktx2FileBytes(texture, o.zstd ? KtxSupercompression::Zstd : KtxSupercompression::None,
                            &why)
            : ktx1FileBytes(texture, &why);
    if (bytes.empty()) {
        *error = why.message;
        return false;
    }
    if (!writeFileWhole(output, bytes, &why)) {
        *error = "cannot write " + output + ": " + why.message;
        return false;
    }
    return true;
}

}  // namespace

int runConvert(int argc, char** argv) {
    ConvertOptions o;
    int orientation = 0;
    CLI::App cli{kDescription, "texture2d convert"};
    cli.add_option("IN", o.inputs, "Pictures or texture files to convert")
        ->type_name("FILE")
        ->required();
    cli.add_option("-o,--output", o.output, "The file to write (.ktx or .ktx2), for one input")
        ->type_name("OUT");
    cli.add_option("--output-dir", o.outputDir,
                   "The folder to write into, each file named after its input")
        ->type_name("DIR");
    cli.add_option("--container", o.container, "With --output-dir: ktx (the default) or ktx2")
        ->check(CLI::IsMember({"ktx", "ktx2"}));
    cli.add_option("--format", o.formatName, "The layout to write (RGBA8888)")->type_name("NAME");
    cli.add_flag("--mipmaps", o.mipmaps, "Write every smaller level down to 1x1");
    cli.add_flag("--premultiply", o.premultiply, "Write colour premultiplied by alpha");
    cli.add_flag("--zstd", o.zstd, "KTX 2.0: supercompress each level with zstd");
    cli.add_option("--orientation", orientation,
                   "Pictures: the stored orientation 0-7, instead of the file's own")
        ->type_name("N")
        ->check(CLI::Range(0, 7));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "texture2d convert: %s\n\n%s", e.what(), cli.help().c_str());
        return 2;
    }
    std::string problem = finish(cli, o, orientation);
    std::optional<std::vector<std::string>> outputs;
    if (problem.empty()) outputs = outputPaths(o, &problem);
    if (!problem.empty()) {
        std::fprintf(stderr, "texture2d convert: %s\n\n%s", problem.c_str(), cli.help().c_str());
        return 2;
    }

    // The library's own failure lines would repeat what each refusal below says.
    setFailureSink([](const std::string&) {});
    int status = 0;
    for (size_t i = 0; i < o.inputs.size(); ++i) {
        std::string error;
        if (!convertOne(o, o.inputs[i], (*outputs)[i], &error)) {
            std::fprintf(stderr, "texture2d convert: %s: %s\n", o.inputs[i].c_str(), error.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace texture2d_tool
