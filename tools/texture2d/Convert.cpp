#include "Convert.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "ConvertInputs.h"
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
    "RGB565, RGB888, L8, A8, LA88, SRGB8_ALPHA8, SRGB8), ASTC_4x4 to ASTC_12x12 and their\n"
    "_SRGB forms, BC1_RGB, BC1_RGBA, BC2, BC3 and their _SRGB forms; the deep ones (RGBA16F,\n"
    "RGB16F, RG16F, R16F, RGBA32F, R11F_G11F_B10F, RGB9_E5, RGBA16, RGB16), where 16-bit and\n"
    "float pictures keep their depth (in 8-bit layouts they keep 8 bits, with a line saying so)\n"
    "and 8-bit ones widen exactly. --mipmaps adds every smaller level down to 1x1 (or\n"
    "--levels N), each filtered from the one above (a Kaiser window unless --mip-filter says\n"
    "box, triangle or lanczos; in linear light for the sRGB and deep layouts; colour weighted\n"
    "by alpha, and kept under clear pixels).\n"
    "Colour is written straight unless --premultiply asks for it premultiplied by alpha.\n"
    "\n"
    "Each input is written at its own size (up to 16384 a side), or reduced by an area average\n"
    "to --max-side N (its shape kept) and with --pot to powers of two.\n"
    "\n"
    "A folder stands for the pictures and texture files under it, at any depth; each is written\n"
    "at the same place under --output-dir, whose folders are made as needed. An input whose\n"
    "output another input already writes is refused, and the rest go on. With --newer an input\n"
    "whose output is newer than it is skipped. Several inputs end with a summary line (on a\n"
    "terminal, a progress line until then).\n"
    "\n"
    "Exit status: 0 every file was written; 1 one or more were not (a line on standard error\n"
    "each); 2 bad options.";

constexpr const char* kUsage =
    "Usage: texture2d convert IN... (-o OUT.ktx|OUT.ktx2 | --output-dir DIR) [OPTIONS]; --help "
    "for the options\n";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ConvertOptions {
    std::vector<std::string> inputs;
    std::string output, outputDir, container = "ktx", formatName = "RGBA8888";
    Texture2DPixelFormat layout = kTexture2DPixelFormat_RGBA8888;
    bool mipmaps = false, premultiply = false, zstd = false;
    SourceSize size;
    MipmapOptions mips{MipmapFilter::Kaiser, MipmapEdge::Clamp, 0, false, false, 0};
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
    for (const char* mipOption : {"--mip-filter", "--mip-edge", "--levels", "--alpha-coverage"})
        if (cli.count(mipOption) && !o.mipmaps)
            return std::string(mipOption) + " goes with --mipmaps";
    const bool toFile = cli.count("--output") > 0, toDir = cli.count("--output-dir") > 0;
    if (toFile == toDir) return "give exactly one of -o OUT or --output-dir DIR";
    if (toFile) {
        if (o.inputs.size() != 1) return "-o names one output: use --output-dir for several inputs";
        if (std::error_code ec; fs::is_directory(o.inputs[0], ec))
            return "-o names one output: use --output-dir for a folder";
        const auto ext = fs::path(o.output).extension();
        if (ext != ".ktx" && ext != ".ktx2") return "-o names a .ktx or .ktx2 file";
        if (cli.count("--container")) return "--container goes with --output-dir";
    }
    const bool ktx2 = toFile ? isKtx2(o.output) : o.container == "ktx2";
    if (o.zstd && !ktx2) return "--zstd is for KTX 2.0 files only";
    return {};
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

// 8-bit pixels widened to floats: each byte v as v / 255.
RgbaFloatLevel widened(RgbaLevel level) {
    RgbaFloatLevel out{level.width, level.height, std::vector<float>(level.rgba.size())};
    for (size_t i = 0; i < level.rgba.size(); ++i) out.rgba[i] = float(level.rgba[i]) / 255.0f;
    return out;
}

// Float pixels to 8 bits, each channel clamped to 0..1 and rounded (NaN as 0); premultiplied
// colour kept within its alpha.
RgbaLevel narrowed(const RgbaFloatLevel& level, bool premultiplied) {
    RgbaLevel out{level.width, level.height, std::vector<uint8_t>(level.rgba.size())};
    const auto byte = [](float v) {
        return uint8_t(std::lround((v > 0 ? (v < 1 ? v : 1.0f) : 0.0f) * 255.0f));
    };
    for (size_t i = 0; i < level.rgba.size(); i += 4) {
        const uint8_t a = byte(level.rgba[i + 3]);
        out.rgba[i + 3] = a;
        for (size_t c = 0; c < 3; ++c) {
            const uint8_t v = byte(level.rgba[i + c]);
            out.rgba[i + c] = premultiplied && v > a ? a : v;
        }
    }
    return out;
}

// Straight colour to premultiplied and back, in floats; colour under zero alpha comes back as 0.
void premultiplyFloats(std::vector<float>& rgba, bool premultiply) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const float a = rgba[i + 3];
        for (size_t c = 0; c < 3; ++c)
            rgba[i + c] = premultiply ? rgba[i + c] * a : (a > 0 ? rgba[i + c] / a : 0.0f);
    }
}

// Each level of the chain `options` asks for, made from the one above and handed to `write` before
// the next is made: level 0 and its file bytes, then each smaller one, never the whole chain.
template <typename Level>
bool eachLevel(const ConvertOptions& o, Level base, bool srgb,
               const std::function<bool(const Level&)>& write, std::string* error) {
    if (!o.mipmaps) return write(base);
    MipmapOptions mips = o.mips;
    mips.srgb = srgb;
    mips.premultiplied = o.premultiply;
    Error why;
    if (forEachMipmapLevel(std::move(base), mips, write, &why)) return true;
    if (why) *error = why.message;  // else `write` said why
    return false;
}

// A level's bytes into the file being written to `output`; false with the reason.
bool addLevel(KtxFileWriter& file, const std::string& output, TextureLevel level,
              std::string* error) {
    Error why;
    if (file.add(level, &why)) return true;
    *error = why.kind == ErrorKind::Unreadable ? "cannot write " + output + ": " + why.message
                                               : why.message;
    return false;
}

// A deep layout's levels from float pixels: mipmaps made on the floats (linear light).
bool deepLevels(const ConvertOptions& o, RgbaFloatLevel base, KtxFileWriter& file,
                const std::string& output, std::string* error) {
    const std::function<bool(const RgbaFloatLevel&)> write = [&](const RgbaFloatLevel& level) {
        Error why;
        TextureLevel out{
            level.width, level.height,
            packRgbaFloat(o.layout, level.rgba.data(), level.width, level.height, &why)};
        if (why) {
            *error = why.message;
            return false;
        }
        return addLevel(file, output, std::move(out), error);
    };
    return eachLevel(o, std::move(base), false, write, error);
}

// An 8-bit layout's levels: the source in 8 bits (a deep picture cut to 8), mipmaps made on them.
bool eightBitLevels(const ConvertOptions& o, SourcePixels source, KtxFileWriter& file,
                    const std::string& output, std::string* error) {
    RgbaLevel base =
        source.deep ? narrowed(*source.deep, source.premultiplied) : std::move(source.level);
    source.deep.reset();
    const size_t pixels = size_t(base.width) * base.height;
    if (o.premultiply && !source.premultiplied) premultiplyRgba8(base.rgba.data(), pixels);
    if (!o.premultiply && source.premultiplied) unpremultiplyRgba8(base.rgba.data(), pixels);
    const std::function<bool(const RgbaLevel&)> write = [&](const RgbaLevel& level) {
        auto encoded = encodeLevel(o.layout, level, error);
        return encoded && addLevel(file, output, std::move(*encoded), error);
    };
    return eachLevel(o, std::move(base), texture2DPixelFormatFacts(o.layout)->srgb, write, error);
}

// The name of what a picture holds beyond 8 bits, for the line that says it is cut to 8.
const char* depthName(ImageDepth depth) {
    return depth == ImageDepth::Float ? "a float picture" : "a 16-bit picture";
}

bool convertOne(const ConvertOptions& o, const std::string& input, const std::string& output,
                std::string* error) {
    const bool deepLayout = isDeepLayout(o.layout);
    auto source = readSource(input, o.orientation, o.size, deepLayout, error);
    if (!source) return false;
    if (!deepLayout && source->depth != ImageDepth::Eight)
        std::fprintf(stderr, "texture2d convert: %s: %s written as %s keeps 8 bits a channel\n",
                     input.c_str(), depthName(source->depth), texture2DPixelFormatName(o.layout));

    Error why;
    auto file = KtxFileWriter::begin(
        output, isKtx2(output) ? KtxFileWriter::Container::Ktx2 : KtxFileWriter::Container::Ktx1,
        o.layout, o.premultiply, o.zstd ? KtxSupercompression::Zstd : KtxSupercompression::None,
        &why);
    if (!file) {
        *error = why.kind == ErrorKind::Unreadable ? "cannot write " + output + ": " + why.message
                                                   : why.message;
        return false;
    }
    if (deepLayout) {
        RgbaFloatLevel base =
            source->deep ? std::move(*source->deep) : widened(std::move(source->level));
        if (o.premultiply != source->premultiplied) premultiplyFloats(base.rgba, o.premultiply);
        source.reset();
        if (!deepLevels(o, std::move(base), *file, output, error)) return false;
    } else if (!eightBitLevels(o, std::move(*source), *file, output, error)) {
        return false;
    }
    if (!file->finish(&why)) {
        *error = "cannot write " + output + ": " + why.message;
        return false;
    }
    return true;
}

// A line for a file that was not written.
void refuse(const ConvertJob& job, const std::string& why) {
    std::fprintf(stderr, "texture2d convert: %s: %s\n", job.input.c_str(), why.c_str());
}

// Whether the output already holds what the input would make: it is newer than the input.
bool upToDate(const ConvertJob& job) {
    std::error_code ec;
    const auto in = fs::last_write_time(job.input, ec);
    if (ec) return false;
    const auto out = fs::last_write_time(job.output, ec);
    return !ec && out > in;
}

uint64_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

std::string mebibytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// Where the run has got to, on one line a terminal redraws: files done of all, and the time left
// at the pace so far.
class Progress {
public:
    Progress(size_t total, bool shown) : total_(total), shown_(shown), start_(Clock::now()) {}
    ~Progress() { clear(); }
    void done(size_t count) {
        if (!shown_) return;
        const double seconds = secondsSince(start_);
        const double left = count ? seconds / double(count) * double(total_ - count) : 0;
        std::fprintf(stderr, "\r\033[Ktexture2d convert: %zu of %zu files, %.0f s left", count,
                     total_, left);
        std::fflush(stderr);
    }
    // Before any other line, so it never runs into the progress.
    void clear() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }

private:
    size_t total_;
    bool shown_;
    Clock::time_point start_;
};

}  // namespace

int runConvert(int argc, char** argv) {
    ConvertOptions o;
    int orientation = 0;
    bool newer = false;
    CLI::App cli{kDescription, "texture2d convert"};
    cli.add_option("IN", o.inputs, "Pictures, texture files or folders of them to convert")
        ->type_name("FILE|DIR")
        ->required();
    cli.add_option("-o,--output", o.output, "The file to write (.ktx or .ktx2), for one input")
        ->type_name("OUT");
    cli.add_option("--output-dir", o.outputDir,
                   "The folder to write into (made as needed), each file named after its input; "
                   "a folder's files keep their sub-folders")
        ->type_name("DIR");
    cli.add_option("--container", o.container, "With --output-dir: ktx (the default) or ktx2")
        ->check(CLI::IsMember({"ktx", "ktx2"}));
    cli.add_option("--format", o.formatName, "The layout to write (RGBA8888)")->type_name("NAME");
    cli.add_flag("--mipmaps", o.mipmaps, "Write every smaller level down to 1x1");
    const std::map<std::string, MipmapFilter> filters = {{"box", MipmapFilter::Box},
                                                         {"triangle", MipmapFilter::Triangle},
                                                         {"kaiser", MipmapFilter::Kaiser},
                                                         {"lanczos", MipmapFilter::Lanczos}};
    cli.add_option("--mip-filter", o.mips.filter,
                   "With --mipmaps: box (the area average), triangle, kaiser (the default) or "
                   "lanczos")
        ->transform(CLI::CheckedTransformer(filters, CLI::ignore_case))
        ->type_name("FILTER");
    const std::map<std::string, MipmapEdge> edges = {{"clamp", MipmapEdge::Clamp},
                                                     {"wrap", MipmapEdge::Wrap}};
    cli.add_option("--mip-edge", o.mips.edge,
                   "With --mipmaps: clamp (the default) or wrap, for a texture that tiles")
        ->transform(CLI::CheckedTransformer(edges, CLI::ignore_case))
        ->type_name("EDGE");
    cli.add_option("--levels", o.mips.levels,
                   "With --mipmaps: at most N levels, level 0 included (all, down to 1x1)")
        ->type_name("N")
        ->check(CLI::Range(1u, 32u));
    cli.add_option("--alpha-coverage", o.mips.alphaCoverageThreshold,
                   "With --mipmaps: keep the share of pixels whose alpha reaches this (0 to 1) in "
                   "every level, for cut-outs")
        ->type_name("ALPHA")
        ->check(CLI::Range(0.0f, 1.0f));
    cli.add_flag("--premultiply", o.premultiply, "Write colour premultiplied by alpha");
    cli.add_flag("--zstd", o.zstd, "KTX 2.0: supercompress each level with zstd");
    cli.add_option("--orientation", orientation,
                   "Pictures: the stored orientation 0-7, instead of the file's own")
        ->type_name("N")
        ->check(CLI::Range(0, 7));
    cli.add_flag("--newer", newer, "Skip each input whose output is newer than it");
    cli.add_option("--max-side", o.size.maxSide,
                   "Reduce what is larger to at most N pixels a side, its shape kept (each input "
                   "is written at its own size otherwise)")
        ->type_name("N")
        ->check(CLI::Range(1u, kTexture2DMaxSide));
    cli.add_flag("--pot", o.size.powerOfTwo,
                 "Reduce each side to the largest power of two at or below it");
    cli.set_version_flag("--version", std::string("texture2d ") + TEXTURE2D_VERSION);
    std::string problem;
    try {
        cli.parse(argc, argv);
        problem = finish(cli, o, orientation);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "texture2d convert: %s\n%s", problem.c_str(), kUsage);
        return 2;
    }
    bool unlisted = false;
    const std::vector<ConvertJob> jobs =
        convertJobs(o.inputs, o.output, o.outputDir, "." + o.container, &unlisted);

    // The library's own failure lines would repeat what each refusal below says.
    setFailureSink([](const std::string&) {});
    const bool batch = jobs.size() > 1 || o.output.empty();
    Progress progress(jobs.size(), batch && isatty(STDERR_FILENO));
    const auto start = Clock::now();
    size_t written = 0, failed = 0, skipped = 0;
    uint64_t bytesIn = 0, bytesOut = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const ConvertJob& job = jobs[i];
        std::string error;
        if (!job.clashesWith.empty()) {
            error = "would be written to " + job.output + ", which " + job.clashesWith +
                    " is written to";
        } else if (newer && upToDate(job)) {
            ++skipped;
            progress.done(i + 1);
            continue;
        } else if (std::error_code ec;
                   !fs::path(job.output).parent_path().empty() &&
                   !fs::create_directories(fs::path(job.output).parent_path(), ec) && ec) {
            error = "cannot make the folder " + fs::path(job.output).parent_path().string() + ": " +
                    ec.message();
        } else if (convertOne(o, job.input, job.output, &error)) {
            ++written;
            bytesIn += fileSize(job.input);
            bytesOut += fileSize(job.output);
            progress.done(i + 1);
            continue;
        }
        progress.clear();
        refuse(job, error);
        ++failed;
        progress.done(i + 1);
    }
    progress.clear();
    if (batch)
        std::fprintf(stderr,
                     "texture2d convert: %zu written, %zu failed, %zu up to date; %s read, %s "
                     "written in %.1f s\n",
                     written, failed, skipped, mebibytes(bytesIn).c_str(),
                     mebibytes(bytesOut).c_str(), secondsSince(start));
    return failed || unlisted ? 1 : 0;
}

}  // namespace texture2d_tool
