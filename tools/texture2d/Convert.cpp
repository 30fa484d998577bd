#include "Convert.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "ConvertColour.h"
#include "ConvertInputs.h"
#include "ConvertSource.h"
#include "HtmlReport.h"
#include "NormalMap.h"
#include "Options.h"
#include "texture2d/TextureFile.h"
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
    "_SRGB forms, each compressed layout the library has an encoder for (BC1_RGB, BC1_RGBA,\n"
    "BC2, BC3 and their _SRGB forms, ETC1, ETC2, EAC, BC4, BC5, BC7, and the PVRTC layouts, whose\n"
    "sides are powers of two up to 4096), and the deep ones (RGBA16F, RGB16F, RG16F, R16F,\n"
    "RGBA32F, R11F_G11F_B10F, RGB9_E5, RGBA16, RGB16), where 16-bit and float pictures keep their\n"
    "depth (in 8-bit layouts they keep 8 bits, with a line saying so) and 8-bit ones widen\n"
    "exactly. --mipmaps adds every smaller level down to 1x1 (or --levels N), each filtered from\n"
    "the one above (a Kaiser window unless --mip-filter says box, triangle or lanczos; in linear\n"
    "light for the sRGB and deep layouts; colour weighted by alpha, and kept under clear pixels).\n"
    "Colour is written straight unless --premultiply asks for it premultiplied by alpha.\n"
    "A picture whose file declares sRGB colour is written in the sRGB form of the layout\n"
    "(--linear keeps the layout named, --srgb asks for the sRGB form). Each lossy choice is one\n"
    "line on standard error: alpha a layout holds none of, soft alpha cut to 1 bit, channels of\n"
    "more than 8 bits cut to 8. --swizzle XYZW places the channels before encoding.\n"
    "--normal-map reads RGB as a unit vector, writes BC5 unless --format names a layout of two\n"
    "channels or more, makes each level's averaged vectors unit length again and reports the\n"
    "mean and largest angle between what it wrote and the vectors, one line a file.\n"
    "--report FILE.html writes one page of every texture written, each level decoded back.\n"
    "\n"
    "--threads N (one a core) shares one file's blocks out, or converts several files at once;\n"
    "the files written and the lines said are the same however many.\n"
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
    EncodeOptions encode;  // its threads: the whole run's (0: one a core), shared out in runConvert
    std::string weights = "1,1,1,1", swizzleText, reportPath;
    std::optional<Swizzle> swizzle;
    bool normalMap = false, srgb = false, linear = false;
};

// "R,G,B,A": four numbers, none below 0, not all 0.
bool parseWeights(const std::string& text, float* weights) {
    const char* at = text.data();
    const char* end = at + text.size();
    float sum = 0;
    for (int c = 0; c < 4; ++c) {
        if (c > 0) {
            if (at == end || *at != ',') return false;
            ++at;
        }
        const auto r = std::from_chars(at, end, weights[c]);
        if (r.ec != std::errc() || !std::isfinite(weights[c]) || weights[c] < 0) return false;
        at = r.ptr;
        sum += weights[c];
    }
    return at == end && sum > 0;
}

// Whether a layout can be written here.
bool writable(Texture2DPixelFormat layout) {
    return !texture2DPixelFormatFacts(layout)->compressed || canEncodeBlocks(layout);
}

// The checks of --normal-map, --srgb and --linear; empty when they hold together.
std::string finishColour(const CLI::App& cli, ConvertOptions& o) {
    if (o.srgb && o.linear) return "give at most one of --srgb and --linear";
    if (o.normalMap) {
        for (const char* wrong :
             {"--premultiply", "--srgb", "--mip-filter", "--mip-edge", "--alpha-coverage"})
            if (cli.count(wrong))
                return std::string(wrong) +
                       " is not for --normal-map: its levels are averaged vectors, unit length";
        if (!holdsNormals(o.layout))
            return std::string("--normal-map needs two channels or more: ") +
                   texture2DPixelFormatFacts(o.layout)->name + " holds fewer";
        if (texture2DPixelFormatFacts(o.layout)->srgb)
            return std::string("--normal-map writes vectors, not sRGB colour: ") +
                   texture2DPixelFormatFacts(o.layout)->name + " is an sRGB layout";
        o.linear = true;  // vectors, whatever the file says of its colour
    }
    if (o.srgb) {
        const auto form = srgbFormOf(o.layout);
        if (!form)
            return std::string(texture2DPixelFormatFacts(o.layout)->name) + " has no sRGB form";
        o.layout = *form;
    }
    if (o.linear && texture2DPixelFormatFacts(o.layout)->srgb)
        return std::string("--linear: ") + texture2DPixelFormatFacts(o.layout)->name +
               " is an sRGB layout";
    if (!parseWeights(o.weights, o.encode.channelWeights))
        return "--weights takes four numbers R,G,B,A, none below 0 and not all 0";
    if (cli.count("--swizzle")) {
        o.swizzle = parseSwizzle(o.swizzleText);
        if (!o.swizzle) return "--swizzle takes four of r, g, b, a, 0 and 1, such as gggg or rgb1";
    }
    return {};
}

// The comparison is exact, so ".KTX2" does not count, and finish refuses it as a name for -o.
bool isKtx2(const std::string& path) {
    return fs::path(path).extension() == ".ktx2";
}

// The checks CLI11 cannot make; an empty answer when the options hold together.
std::string finish(const CLI::App& cli, ConvertOptions& o, int orientation) {
    if (o.normalMap && !cli.count("--format")) o.formatName = "BC5";
    const auto format = pixelFormatNamed(o.formatName);
    if (!format || *format == kTexture2DPixelFormat_Automatic)
        return "unknown layout '" + o.formatName + "'";
    o.layout = *format;
    if (auto problem = finishColour(cli, o); !problem.empty()) return problem;
    const Texture2DPixelFormatFacts& facts = *texture2DPixelFormatFacts(o.layout);
    if (!writable(o.layout))
        return std::string("cannot write ") + facts.name + ": it has no encoder here" +
               (o.normalMap && !cli.count("--format")
                    ? " (--normal-map writes it unless --format names another layout)"
                    : "");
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
    if (ktx2 && facts.vkFormat == 0)
        return std::string("KTX 2.0 has no format number for ") + facts.name +
               ": write it as a KTX 1.1 file (.ktx)";
    return {};
}

// What became of one input: the lines it says (each ending in a line feed), and its row of the
// report.
struct FileOutcome {
    enum class Kind { Written, Failed, Skipped } kind = Kind::Failed;
    std::string lines;
    uint64_t bytesIn = 0, bytesOut = 0;
    std::optional<ReportTexture> report;
    bool outOfMemory = false;  // failed for want of memory: worth a second go alone
};

// One level in the layout's own bytes.
std::optional<TextureLevel> encodeLevel(Texture2DPixelFormat layout, const RgbaLevel& level,
                                        const EncodeOptions& encode, Error* error) {
    TextureLevel out{level.width, level.height, {}};
    out.bytes =
        texture2DPixelFormatFacts(layout)->compressed
            ? encodeBlocks(layout, level.rgba.data(), level.width, level.height, encode, error)
            : packRgba8(layout, level.rgba.data(), level.width, level.height, error);
    if (*error) return std::nullopt;
    return out;
}

// A level as the file holds it, decoded back to 8-bit RGBA; empty with the reason when it cannot.
std::vector<uint8_t> decodedBack(Texture2DPixelFormat layout, const TextureLevel& level,
                                 Error* error) {
    auto rgba = decodeTextureLevel(layout, level, error);
    if (rgba.empty()) error->message = "cannot read back what was written: " + error->message;
    return rgba;
}

// The report's picture of a level: straight colour.
std::string levelPicture(std::vector<uint8_t> rgba, const TextureLevel& level, bool premultiplied) {
    if (premultiplied) unpremultiplyRgba8(rgba.data(), rgba.size() / 4);
    return pngBytes(rgba.data(), level.width, level.height);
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

// What the file is made from: level 0 as 8-bit RGBA, or for a deep layout as floats (a deep
// picture kept deep, an 8-bit one widened), colour as the file holds it. A normal map's levels
// are made one at a time as they are written, from the vectors of the level above: only the
// current one is kept.
struct Prepared {
    Texture2DPixelFormat layout;
    RgbaLevel base;
    std::optional<RgbaFloatLevel> deep;
    NormalLevel normals;
};

bool prepare(const ConvertOptions& o, SourcePixels& source, Prepared& out, std::string* lines,
             const std::string& input) {
    RgbaLevel& base = source.level;
    const size_t pixels = size_t(base.width) * base.height;
    const auto say = [&](const std::string& line) {
        *lines += "texture2d convert: " + input + ": " + line + "\n";
    };
    // A swizzle and a normal map read colour straight, whatever the file holds.
    if ((o.swizzle || o.normalMap) && source.premultiplied) {
        if (source.deep)
            premultiplyFloats(source.deep->rgba, false);
        else
            unpremultiplyRgba8(base.rgba.data(), pixels);
        source.premultiplied = false;
    }
    if (o.swizzle && source.deep) applySwizzle(*source.deep, *o.swizzle);
    if (o.swizzle) applySwizzle(base, *o.swizzle);

    out.layout = o.layout;
    if (!o.srgb && !o.linear && source.declaresSrgb) {
        const auto form = srgbFormOf(o.layout);
        if (form && *form != o.layout && writable(*form)) {
            out.layout = *form;
            say(std::string("its file declares sRGB colour: written as ") +
                texture2DPixelFormatFacts(*form)->name + " (--linear keeps " +
                texture2DPixelFormatFacts(o.layout)->name + ")");
        }
    }
    // Pixels kept at their depth lose none of it; those read in 8 bits say what they lost.
    const auto lossy = source.deep ? lossyChoices(out.layout, *source.deep, 8, o.normalMap)
                                   : lossyChoices(out.layout, base, source.storedBits, o.normalMap);
    for (const std::string& line : lossy) say(line);

    if (o.normalMap) {
        out.normals = normalsOf(base);
        base = {};
        return true;
    }
    if (isDeepLayout(out.layout)) {
        out.deep = source.deep ? std::move(*source.deep) : widened(std::move(base));
        source.deep.reset();
        if (o.premultiply != source.premultiplied) premultiplyFloats(out.deep->rgba, o.premultiply);
        return true;
    }
    if (source.deep) {  // not read deep for an 8-bit layout; narrowed should it ever be
        base = narrowed(*source.deep, source.premultiplied);
        source.deep.reset();
    }
    if (o.premultiply && !source.premultiplied) premultiplyRgba8(base.rgba.data(), pixels);
    if (!o.premultiply && source.premultiplied) unpremultiplyRgba8(base.rgba.data(), pixels);
    out.base = std::move(base);
    return true;
}

// Each level of the chain `o` asks for, made from the one above and handed to `write` before the
// next is made: never the whole chain at once.
template <typename Level>
bool eachLevel(const ConvertOptions& o, Level base, bool srgb,
               const std::function<bool(const Level&)>& write, Error* error) {
    if (!o.mipmaps) return write(base);
    MipmapOptions mips = o.mips;
    mips.srgb = srgb;
    mips.premultiplied = o.premultiply;
    Error why;
    if (forEachMipmapLevel(std::move(base), mips, write, &why)) return true;
    if (why) *error = why;  // else `write` said why
    return false;
}

// KtxFileWriter::finish for files encoded on several threads at once. It puts the file in place
// through a named temporary file, and the signal handler that removes an interrupted write's
// temporary file knows one at a time, so the files are finished one at a time (the encoding,
// which takes the time, still runs in parallel).
bool finishOneAtATime(KtxFileWriter& file, Error* error) {
    static std::mutex writing;
    std::lock_guard lock(writing);
    return file.finish(error);
}

// A failure of the file being written to `output`, naming it when the system said no.
Error writeFailure(const std::string& output, const Error& why) {
    if (why.kind != ErrorKind::Unreadable) return why;
    return {why.kind, "cannot write " + output + ": " + why.message};
}

bool convertOne(const ConvertOptions& o, const ConvertJob& job, const EncodeOptions& encode,
                FileOutcome* outcome, Error* error) {
    const std::string& input = job.input;
    const std::string& output = job.output;
    // A deep layout keeps a deep picture's depth; a normal map's vectors are read in 8 bits.
    const bool keepDeep = isDeepLayout(o.layout) && !o.normalMap;
    auto source = readSource(input, o.orientation, o.size, keepDeep, &error->message, &error->kind);
    if (!source) return false;
    const uint32_t width = source->deep ? source->deep->width : source->level.width;
    const uint32_t height = source->deep ? source->deep->height : source->level.height;
    Prepared prepared;
    if (!prepare(o, *source, prepared, &outcome->lines, input)) return false;
    source.reset();

    Error why;
    auto file = KtxFileWriter::begin(
        output, isKtx2(output) ? KtxFileWriter::Container::Ktx2 : KtxFileWriter::Container::Ktx1,
        prepared.layout, o.premultiply,
        o.zstd ? KtxSupercompression::Zstd : KtxSupercompression::None, &why);
    if (!file) {
        *error = writeFailure(output, why);
        return false;
    }
    const bool report = !o.reportPath.empty();
    std::optional<ReportTexture> row;
    if (report)
        row = ReportTexture{input, output, texture2DPixelFormatFacts(prepared.layout)->name,
                            width, height, 0,
                            0,     0,      {}};
    NormalError angles;
    size_t levels = 0;
    // Each level's bytes into the file as it is made, read back first for the report's picture
    // and the normal map's error: `pixels` are what it was made from (for level 0's PSNR).
    const auto add = [&](const std::function<std::vector<uint8_t>()>& pixels,
                         TextureLevel encoded) {
        if (report || o.normalMap) {
            auto decoded = decodedBack(prepared.layout, encoded, error);
            if (decoded.empty()) return false;
            if (o.normalMap)
                angles.add(prepared.normals, decoded, twoChannelNormals(prepared.layout));
            if (report) {
                if (levels == 0) row->psnr = psnrOf(pixels(), decoded);
                row->levels.push_back(levelPicture(std::move(decoded), encoded, o.premultiply));
            }
        }
        ++levels;
        Error failed;
        if (file->add(encoded, &failed)) return true;
        *error = writeFailure(output, failed);
        return false;
    };
    const auto addEightBit = [&](const RgbaLevel& level) {
        auto encoded = encodeLevel(prepared.layout, level, encode, error);
        return encoded && add([&] { return level.rgba; }, std::move(*encoded));
    };

    if (o.normalMap) {
        const uint32_t normalLevels = o.mipmaps ? o.mips.levels : 1;  // 0: down to 1x1
        for (size_t i = 0;; ++i) {
            if (i > 0) {
                if ((normalLevels != 0 && i >= normalLevels) ||
                    (prepared.normals.width == 1 && prepared.normals.height == 1))
                    break;
                prepared.normals = halvedNormals(prepared.normals);
            }
            if (!addEightBit(rgbaOf(prepared.normals))) return false;
        }
    } else if (prepared.deep) {
        // A deep layout's levels are made on the floats, in linear light.
        const std::function<bool(const RgbaFloatLevel&)> write = [&](const RgbaFloatLevel& level) {
            Error packing;
            TextureLevel out{level.width, level.height,
                             packRgbaFloat(prepared.layout, level.rgba.data(), level.width,
                                           level.height, &packing)};
            if (packing) {
                *error = packing;
                return false;
            }
            return add([&] { return narrowed(level, o.premultiply).rgba; }, std::move(out));
        };
        RgbaFloatLevel base = std::move(*prepared.deep);
        prepared.deep.reset();
        if (!eachLevel(o, std::move(base), false, write, error)) return false;
    } else {
        const bool srgb = texture2DPixelFormatFacts(prepared.layout)->srgb;
        const std::function<bool(const RgbaLevel&)> write = addEightBit;
        if (!eachLevel(o, std::move(prepared.base), srgb, write, error)) return false;
    }
    if (!finishOneAtATime(*file, &why)) {
        *error = {why.kind, "cannot write " + output + ": " + why.message};
        return false;
    }
    if (o.normalMap) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "normal map in %s, %zu level%s: mean error %.2f degrees, max %.2f degrees",
                      texture2DPixelFormatFacts(prepared.layout)->name, levels,
                      levels == 1 ? "" : "s", angles.meanDegrees(), angles.maxDegrees());
        outcome->lines += "texture2d convert: " + input + ": " + line + "\n";
    }
    outcome->report = std::move(row);
    return true;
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

// One job, start to end: its clash, --newer, its folder, then the file itself. A job that runs
// out of memory is a failure like any other here; the pool gives it a second go alone.
FileOutcome runJob(const ConvertOptions& o, const ConvertJob& job, bool newer,
                   const EncodeOptions& encode) {
    FileOutcome outcome;
    Error error;
    if (!job.clashesWith.empty()) {
        error.message =
            "would be written to " + job.output + ", which " + job.clashesWith + " is written to";
    } else if (newer && upToDate(job)) {
        outcome.kind = FileOutcome::Kind::Skipped;
        return outcome;
    } else if (std::error_code ec;
               !fs::path(job.output).parent_path().empty() &&
               !fs::create_directories(fs::path(job.output).parent_path(), ec) && ec) {
        error.message = "cannot make the folder " + fs::path(job.output).parent_path().string() +
                        ": " + ec.message();
    } else if (convertOne(o, job, encode, &outcome, &error)) {
        outcome.kind = FileOutcome::Kind::Written;
        outcome.bytesIn = fileSize(job.input);
        outcome.bytesOut = fileSize(job.output);
        if (outcome.report) {
            outcome.report->bytesIn = outcome.bytesIn;
            outcome.report->bytesOut = outcome.bytesOut;
        }
        return outcome;
    }
    outcome.kind = FileOutcome::Kind::Failed;
    outcome.outOfMemory = error.kind == ErrorKind::OutOfMemory;
    outcome.report.reset();
    outcome.lines += "texture2d convert: " + job.input + ": " + error.message + "\n";
    return outcome;
}

// Runs the jobs on `workers` threads, each taking the next job as it finishes one, and hands
// their outcomes over in job order. A job that runs out of memory is run again alone, once no
// other is under way, so that every file that converts on its own converts in a batch too.
class FilePool {
public:
    using Run = std::function<FileOutcome(size_t)>;
    // `outOfMemory`: the outcome of a job that ran out of memory even alone.
    FilePool(size_t jobs, size_t workers, Run run, Run outOfMemory)
        : run_(std::move(run)),
          outOfMemory_(std::move(outOfMemory)),
          results_(jobs),
          ready_(jobs, false) {
        // With one worker, or none that could be made, the jobs run as they are taken.
        if (workers < 2) return;
        try {
            for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }
    ~FilePool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) t.join();
    }

    FileOutcome take(size_t i) {
        if (threads_.empty()) {
            auto out = attempt(i);
            return out ? std::move(*out) : outOfMemory_(i);
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return bool(ready_[i]); });
        FileOutcome out = std::move(results_[i]);
        results_[i] = {};
        return out;
    }

private:
    // Nothing when the job ran out of memory.
    std::optional<FileOutcome> attempt(size_t i) {
        try {
            return run_(i);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    std::optional<FileOutcome> attemptLocked(std::unique_lock<std::mutex>& lock, size_t i) {
        ++running_;
        lock.unlock();
        auto out = attempt(i);
        lock.lock();
        --running_;
        changed_.notify_all();
        return out;
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || (!alone_ && next_ < results_.size()); });
            if (stopping_ || next_ >= results_.size()) return;
            const size_t i = next_++;
            auto out = attemptLocked(lock, i);
            if (!out || out->outOfMemory) {
                changed_.wait(lock, [&] { return stopping_ || (!alone_ && running_ == 0); });
                if (stopping_) return;
                alone_ = true;
                auto again = attemptLocked(lock, i);
                alone_ = false;
                if (again) out = std::move(again);
            }
            results_[i] = out ? std::move(*out) : outOfMemory_(i);
            ready_[i] = true;
            changed_.notify_all();
        }
    }

    Run run_, outOfMemory_;
    std::vector<FileOutcome> results_;
    std::vector<char> ready_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0, running_ = 0;
    bool alone_ = false, stopping_ = false;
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
    const std::map<std::string, EncodeQuality> qualities = {{"fast", EncodeQuality::Fast},
                                                            {"normal", EncodeQuality::Normal},
                                                            {"best", EncodeQuality::Best}};
    cli.add_option("--quality", o.encode.quality,
                   "Compressed layouts: how long the encoder searches, fast, normal (the "
                   "default) or best")
        ->transform(CLI::CheckedTransformer(qualities, CLI::ignore_case))
        ->type_name("LEVEL");
    cli.add_option("--threads", o.encode.threads,
                   "Threads to encode on (one a core): one file's blocks shared out, or several "
                   "files at once; the files are the same however many")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    cli.add_option("--weights", o.weights,
                   "Compressed layouts: how much an error in each channel counts (1,1,1,1)")
        ->type_name("R,G,B,A");
    cli.add_option("--swizzle", o.swizzleText,
                   "Each written channel taken from r, g, b or a, or 0 or 1, before encoding "
                   "(gggg: green everywhere)")
        ->type_name("XYZW");
    cli.add_flag("--srgb", o.srgb,
                 "Write the sRGB form of the layout (RGBA8888: SRGB8_ALPHA8); a picture whose "
                 "file declares sRGB gets it unless --linear");
    cli.add_flag("--linear", o.linear, "Write the layout as named, whatever the file declares");
    cli.add_flag("--normal-map", o.normalMap,
                 "RGB is a unit vector (2 c - 1): written in BC5 unless --format says otherwise, "
                 "each level's vectors averaged and made unit length; the error is reported");
    cli.add_option("--report", o.reportPath,
                   "Write an HTML page of every texture written: each level decoded back, its "
                   "sizes and PSNR")
        ->type_name("FILE.html");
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

    // A layout of fewer colour channels loses them from every file: said once, before the files.
    // A normal map's vectors keep their z in the two channels they are read back from.
    if (const std::string kept = channelsKept(o.layout);
        !kept.empty() && !jobs.empty() && !(o.normalMap && twoChannelNormals(o.layout)))
        std::fprintf(stderr, "texture2d convert: %s %s\n",
                     texture2DPixelFormatFacts(o.layout)->name, kept.c_str());
    // The library's own failure lines would repeat what each refusal below says.
    setFailureSink([](const std::string&) {});
    const bool batch = jobs.size() > 1 || o.output.empty();
    Progress progress(jobs.size(), batch && isatty(STDERR_FILENO));
    const auto start = Clock::now();
    size_t written = 0, failed = 0, skipped = 0;
    uint64_t bytesIn = 0, bytesOut = 0;
    // Whole files in parallel when there are several, each on its share of the threads.
    const size_t threads =
        o.encode.threads ? o.encode.threads : std::max(1u, std::thread::hardware_concurrency());
    const size_t files = std::max<size_t>(1, std::min(threads, jobs.size()));
    EncodeOptions encode = o.encode;
    encode.threads = uint32_t(std::max<size_t>(1, threads / files));
    std::vector<ReportTexture> reported;
    {
        FilePool pool(
            jobs.size(), files, [&](size_t i) { return runJob(o, jobs[i], newer, encode); },
            [&](size_t i) {
                FileOutcome out;
                out.lines = "texture2d convert: " + jobs[i].input + ": out of memory\n";
                return out;
            });
        for (size_t i = 0; i < jobs.size(); ++i) {
            FileOutcome outcome = pool.take(i);
            if (!outcome.lines.empty()) {
                progress.clear();
                std::fputs(outcome.lines.c_str(), stderr);
            }
            switch (outcome.kind) {
                case FileOutcome::Kind::Written:
                    ++written;
                    bytesIn += outcome.bytesIn;
                    bytesOut += outcome.bytesOut;
                    break;
                case FileOutcome::Kind::Skipped:
                    ++skipped;
                    break;
                case FileOutcome::Kind::Failed:
                    ++failed;
                    break;
            }
            if (outcome.report) reported.push_back(std::move(*outcome.report));
            progress.done(i + 1);
        }
    }
    bool reportFailed = false;
    if (!o.reportPath.empty()) {
        Error why;
        const std::string page = reportPage(reported);
        reported.clear();
        if (!writeFileWhole(o.reportPath, std::vector<uint8_t>(page.begin(), page.end()), &why)) {
            progress.clear();
            std::fprintf(stderr, "texture2d convert: cannot write the report %s: %s\n",
                         o.reportPath.c_str(), why.message.c_str());
            reportFailed = true;
        }
    }
    progress.clear();
    if (batch)
        std::fprintf(stderr,
                     "texture2d convert: %zu written, %zu failed, %zu up to date; %s read, %s "
                     "written in %.1f s\n",
                     written, failed, skipped, mebibytes(bytesIn).c_str(),
                     mebibytes(bytesOut).c_str(), secondsSince(start));
    return failed || unlisted || reportFailed ? 1 : 0;
}

}  // namespace texture2d_tool
