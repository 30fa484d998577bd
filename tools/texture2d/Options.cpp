/*
 * Turns the command line into a checked Options, or into an exit status. parseCommandLine
 * registers the options, lets CLI11 fill Options directly where the parser's own checks are enough
 * and Typed where the meaning depends on the source, then calls finish. That settles the source,
 * converts the typed strings and hands over to the check for that source. Each check returns a
 * complaint, empty when all is well, and the first complaint ends the run with status 2. Checks
 * ask the parser whether an option was typed, not what value it has, so defaults never count as
 * misplaced.
 */
#include "Options.h"

#include <strings.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TextStyleOptions.h"
#include "texture2d/Image.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

// Must keep the %PICTURES% mark: description() looks it up and replaces it, and
// std::string::replace throws when the position was not found.
constexpr const char* kDescription =
    "texture2d: loads a picture, raw pixels or text into an OpenGL ES texture through Texture2D\n"
    "on a headless context and reports the texture, one 'name: value' line each for format,\n"
    "pixelsWide, pixelsHigh, contentSize, maxS, maxT and description.\n"
    "\n"
    "Sources (exactly one):\n"
    "  IMAGE                          a picture (of the formats under Pictures) turned\n"
    "                                 upright by its orientation, or a PVR or KTX texture file\n"
    "                                 (or by --orientation), drawn into a power-of-two texture.\n"
    "                                 A cube map, 2D array or volume (KTX, KTX 2.0, DDS) loads as\n"
    "                                 one, its report adding kind, faces, layers, depth and "
    "levels\n"
    "                                 lines; --dump writes one of its images (--face, --layer)\n"
    "  IMAGE... or FOLDER             several at once, in one context, decoded on every core;\n"
    "                                 a folder (with --json or other inputs) stands for its\n"
    "                                 files in name order. Each report\n"
    "                                 follows an 'input: PATH' line; --json writes one JSON\n"
    "                                 object a line instead.\n"
    "  --raw FILE --format NAME --size WxH\n"
    "                                 pixels in any layout, rows tightly packed, row 0 first,\n"
    "                                 16-bit words in the machine's byte order. The file must "
    "hold\n"
    "                                 exactly W x H pixels; compressed blocks are taken as the\n"
    "                                 file holds them.\n"
    "  --text STRING --dimensions WxH [--font NAME] [--size PT] [--align left|center|right]\n"
    "                                 white text on black, wrapped within the dimensions\n"
    "\n"
    "%PICTURES%"
    "Layouts: Automatic (images only, the default), RGBA8888, RGBA4444, RGBA5551, RGB565,\n"
    "RGB888, L8, A8, LA88, SRGB8_ALPHA8, SRGB8; for --raw only the deep ones RGBA16F, RGB16F,\n"
    "RG16F, R16F, RGBA32F, R11F_G11F_B10F, RGB9_E5, RGBA16, RGB16 and the compressed ones:\n"
    "RGB_PVRTC2, RGB_PVRTC4,\n"
    "RGBA_PVRTC2, RGBA_PVRTC4, ETC1_RGB8, ETC2_RGB8, ETC2_RGB8A1, ETC2_RGBA8, EAC_R11, EAC_RG11,\n"
    "BC1_RGB, BC1_RGBA, BC2, BC3, BC4, BC5, BC7, ASTC_4x4 to ASTC_12x12 (every block size), and\n"
    "the _SRGB forms of ETC2, BC1, BC2, BC3, BC7 and ASTC.\n"
    "Orientations: 0 Up, 1 Down, 2 Left, 3 Right, 4 UpMirrored, 5 DownMirrored, 6 LeftMirrored,\n"
    "7 RightMirrored.\n"
    "The --dump texels are as GL samples them: luminance as gray, alpha-only as black with alpha,\n"
    "colours as stored (premultiplied where the texture holds premultiplied colour); a 16-bit PNG\n"
    "for RGBA16 and RGB16, an OpenEXR file for the float layouts (halves for the 16F ones).\n"
    "\n"
    "Also: texture2d convert --help, to write KTX 1.1 and KTX 2.0 texture files; texture2d\n"
    "compare A B, the PSNR between two pictures or texture files.\n"
    "\n"
    "Exit status: 0 the texture (every texture) was made; 1 it was not (the texture class's own "
    "lines are on\n"
    "standard output, other reasons on standard error); 2 bad options.";

// "W x H" with a separator of 'x' or 'X'; each side parsed by `parse`.
template <typename T>
bool parsePair(const std::string& text, T* first, T* second) {
    // Both numbers must use up their part of the text: "64x32" gives 64 and 32, while "64x32x8"
    // fails because the second number stops at the next x. from_chars skips no leading spaces and
    // reports overflow as an error, so those fail too. *first may already be written when the
    // result is false.
    const auto cut = text.find_first_of("xX");
    if (cut == std::string::npos) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto a = std::from_chars(begin, begin + cut, *first);
    auto b = std::from_chars(begin + cut + 1, end, *second);
    return a.ec == std::errc() && a.ptr == begin + cut && b.ec == std::errc() && b.ptr == end;
}

bool parseNumber(const std::string& text, float* value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
    // Trailing characters are refused, so "12.5" passes and "17pt" does not.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The options that belong to one source only, by name, to name them in a complaint.
std::string misplaced(const CLI::App& cli, std::initializer_list<const char*> names) {
    // Returns the first name that was typed, in list order, or an empty string. Each name has to
    // be registered in addOptions, as CLI11 throws when asked to count an option it does not know.
    for (const char* name : names)
        if (cli.count(name) > 0) return name;
    return {};
}

std::string finishImage(const CLI::App& cli, const Options& o) {
    const std::string wrong = misplaced(cli, {"--size", "--dimensions", "--font", "--align"});
    if (!wrong.empty()) return wrong + " belongs with --raw or --text";
    // isBatch reads source and inputs, so both must be set by now. It is also true for a single
    // input with --json, which therefore excludes --dump as well.
    if (isBatch(o) && !o.dumpPath.empty()) return "--dump takes one input";
    // These are optionals, so --face 0 counts as given although its value is zero.
    if ((o.face || o.layer) && o.dumpPath.empty())
        return "--face and --layer choose the image --dump writes";
    if (o.face && o.layer) return "give --face or --layer, not both";
    if (cli.count("--max-side") && !o.native) return "--max-side goes with --native";
    if (o.native && (o.fit || o.padEdges))
        return std::string(o.fit ? "--fit" : "--pad-edges") +
               " is for power-of-two textures, not --native";
    // The pointer is tested first, so a layout without facts is let through here.
    if (const auto* facts = texture2DPixelFormatFacts(o.format); facts && facts->compressed)
        return "compressed layouts are for --raw only: images are drawn, then packed";
    return {};
}

std::string finishRaw(const CLI::App& cli, Options& o, const std::string& size) {
    const std::string wrong = misplaced(
        cli, {"--fit", "--orientation", "--mipmaps", "--native", "--max-side", "--pad-edges",
              "--straight", "--dither", "--dimensions", "--font", "--align"});
    if (!wrong.empty()) return wrong + " does not go with --raw";
    // A raw file says nothing about its layout, so Automatic is refused even when it is typed out.
    if (!cli.count("--format") || o.format == kTexture2DPixelFormat_Automatic)
        return "--raw needs --format with a layout other than Automatic";
    // The sides are unsigned integers, so a sign or a fraction already fails in parsePair; "64x0"
    // parses and is caught by the zero test.
    if (!parsePair(size, &o.pixelsWide, &o.pixelsHigh) || o.pixelsWide == 0 || o.pixelsHigh == 0 ||
        o.pixelsWide > kTexture2DMaxSide || o.pixelsHigh > kTexture2DMaxSide)
        return "--raw needs --size WxH, each side 1 to " + std::to_string(kTexture2DMaxSide) +
               " pixels";
    return {};
}

std::string finishText(const CLI::App& cli, Options& o, const std::string& size,
                       const std::string& dimensions, const std::string& align) {
    const std::string wrong =
        misplaced(cli, {"--fit", "--orientation", "--mipmaps", "--native", "--max-side",
                        "--pad-edges", "--format", "--srgb", "--dither"});
    if (!wrong.empty()) return wrong + " does not go with --text";
    // from_chars reads "inf" as a valid float, so "infx20" gets through parsePair and only the
    // isfinite tests stop it.
    if (!parsePair(dimensions, &o.dimensions.width, &o.dimensions.height) ||
        !std::isfinite(o.dimensions.width) || !std::isfinite(o.dimensions.height))
        return "--text needs --dimensions WxH (in pixels, fractions allowed)";
    // Without --size the default point size in Options stays. The same option means WxH for --raw,
    // which is why it arrives here as a string.
    if (cli.count("--size") && !parseNumber(size, &o.pointSize))
        return "--size for text is a point size, such as 17 or 12.5";
    // Compared exactly, in lower case only, unlike layout names. Without --align the text is
    // "left", from the default in Typed.
    if (align == "left")
        o.alignment = TextAlignment::Left;
    else if (align == "center")
        o.alignment = TextAlignment::Center;
    else if (align == "right")
        o.alignment = TextAlignment::Right;
    else if (align == "natural")
        o.alignment = TextAlignment::Natural;
    else
        return "--align is left, center, right or natural";
    return {};
}

// Option values as typed, before finish checks and converts them.
struct Typed {
    // CLI11 writes into these fields through references while parsing, so the object has to
    // outlive the parse call.
    std::vector<std::string> imagePaths;
    std::string rawPath, formatName, size, dimensions, align = "left", svgSize;
    int orientation = 0;
    TypedTextStyle style;
};

// Checks what the parser cannot: one source, and each option with the source it belongs to.
std::string finish(const CLI::App& cli, Options& o, const Typed& t) {
    const bool image = cli.count("IMAGE") > 0, raw = cli.count("--raw") > 0,
               text = cli.count("--text") > 0;
    // Counts sources, not values: several IMAGE paths are one source, and --raw with an empty name
    // still counts and is caught below by the test for an empty path.
    if (int(image) + int(raw) + int(text) != 1)
        return "give exactly one of IMAGE, --raw FILE or --text STRING";
    // Set before anything else is checked, since the tests below and isBatch depend on it.
    o.source = raw ? Source::Raw : text ? Source::Text : Source::Image;
    if (o.source != Source::Text && o.path.empty()) return "the file name is empty";
    if (o.json && o.source != Source::Image) return "--json is for IMAGE inputs";
    if ((o.face || o.layer) && o.source != Source::Image)
        return "--face and --layer are for texture files";

    // Converted before the switch below, because finishImage and finishRaw judge o.format rather
    // than the typed name.
    if (cli.count("--format")) {
        const auto format = pixelFormatNamed(t.formatName);
        if (!format) return "unknown layout '" + t.formatName + "'";
        o.format = *format;
    }
    // The parser has already limited the number to 0 to 7, so the cast always gets one of the
    // listed orientations.
    if (cli.count("--orientation")) o.orientation = ImageOrientation(t.orientation);
    if (cli.count("--svg-size")) {
        if (o.source != Source::Image) return "--svg-size is for IMAGE inputs";
        // Bound by reference, so parsePair writes straight into o.svgSize. "512x0" passes and
        // leaves the height to the picture's proportions; "0x0" is refused, as it would ask for
        // nothing.
        auto& [w, h] = o.svgSize;
        if (!parsePair(t.svgSize, &w, &h) || (w == 0 && h == 0) || w > kTexture2DMaxSide ||
            h > kTexture2DMaxSide)
            return "--svg-size needs WxH, each side 0 to " + std::to_string(kTexture2DMaxSide) +
                   " pixels (0: from the picture's proportions), not both 0";
    }

    // For images and raw files the style options are checked before the source's own rules, whose
    // result the switch then returns. For text they are checked last, when o already holds the
    // dimensions, point size and alignment from finishText.
    if (o.source != Source::Text) {
        if (auto problem = finishTextStyle(cli, t.style, o); !problem.empty()) return problem;
    }
    switch (o.source) {
        case Source::Image:
            return finishImage(cli, o);
        case Source::Raw:
            return finishRaw(cli, o, t.size);
        case Source::Text:
            if (auto problem = finishText(cli, o, t.size, t.dimensions, t.align); !problem.empty())
                return problem;
            break;
    }
    return finishTextStyle(cli, t.style, o);
}

// Binds each option to a field of o or t, so both must stay alive until parsing is over. Values go
// to t when finish still has to convert them or when their form depends on the source. An option
// added here that suits only some sources also needs a place in the misplaced lists of the others.
void addOptions(CLI::App& cli, Options& o, Typed& t) {
    cli.add_option("IMAGE", t.imagePaths, "Images, texture files or folders of them to load")
        ->type_name("FILE");
    cli.add_flag("--json", o.json, "One JSON object a line for each input, instead of the report");
    cli.add_flag("--fit", o.fit,
                 "Images: shrink into the largest power-of-two size below and fill the texture");
    cli.add_flag("--native", o.native,
                 "Images: keep the picture's own size, not a power of two, where the context "
                 "takes it; the report adds a 'scale:' line");
    // The range starts at 1, so a maxSide of 0 can only mean that the option was not given.
    cli.add_option("--max-side", o.maxSide,
                   "With --native: the largest side, a larger picture reduced to fit (GL's "
                   "largest)")
        ->type_name("N")
        ->check(CLI::Range(1u, kTexture2DMaxSide));
    cli.add_flag("--pad-edges", o.padEdges,
                 "Images in power-of-two textures: the picture's edge texels fill the padding, "
                 "not transparent black");
    cli.add_flag("--srgb", o.srgb,
                 "Images and RGBA8888/RGB888 --raw pixels: sRGB-encoded colour, sampled in linear "
                 "light (SRGB8_ALPHA8 or SRGB8), where the context has sRGB textures");
    cli.add_flag("--straight", o.straight, "Images and --text: colour not premultiplied by alpha");
    cli.add_flag("--dither", o.dither,
                 "Images in RGB565, RGBA4444 or RGBA5551: an ordered dither, not cut bits");
    cli.add_flag("--mipmaps", o.mipmaps,
                 "Images and texture files: every level, a texture file's own (each checked "
                 "against the file) or generated; the report adds a 'levels:' line");
    cli.add_option("--format", t.formatName, "Pixel layout by name (images: default Automatic)")
        ->type_name("NAME");
    cli.add_option("--orientation", t.orientation,
                   "Images: the stored orientation 0-7, instead of the file's own")
        ->type_name("N")
        ->check(CLI::Range(0, 7));
    cli.add_option(
           "--dump", o.dumpPath,
           "Write every texel, read back through GL as RGBA, to a PNG (row 0 on top; 16 bits or "
           "OpenEXR for the deep layouts)")
        ->type_name("OUT.png");
    cli.add_option("--face", o.face,
                   "With --dump: the cube map face to write, 0 to 5 for +X, -X, +Y, -Y, +Z, -Z "
                   "(0)")
        ->type_name("N")
        ->check(CLI::Range(0u, 5u));
    cli.add_option("--layer", o.layer,
                   "With --dump: the layer of a 2D array, or the slice of a volume, to write (0)")
        ->type_name("N");
    // The one setting besides --dump that every source accepts without a further check in finish;
    // an unknown kind is already refused by the parser.
    cli.add_option("--context", o.context,
                   "The kind of GL context to load and dump in: gles1 (OpenGL ES 1.1, the "
                   "default), gles2, gles3, gl (desktop compatibility profile) or glcore")
        ->type_name("KIND")
        ->check(CLI::IsMember({"gles1", "gles2", "gles3", "gl", "glcore"}));
    cli.add_option("--svg-size", t.svgSize,
                   "Images: SVG pictures rasterised at WxH (one side 0: from the picture's "
                   "proportions; default its own size, at most 2048 a side)")
        ->type_name("WxH");
    cli.add_option("--raw", t.rawPath, "Raw pixel file (with --format and --size WxH)")
        ->type_name("FILE");
    cli.add_option("--size", t.size, "--raw: WxH pixels; --text: font size in points (17)")
        ->type_name("WxH|PT");
    cli.add_option("--text", o.text, "Text to render (UTF-8)")->type_name("STRING");
    cli.add_option("--dimensions", t.dimensions, "--text: the text's rectangle in pixels")
        ->type_name("WxH");
    cli.add_option("--font", o.fontName, "--text: font name (sans-serif)")->type_name("NAME");
    cli.add_option("--align", t.align, "--text: left, center, right or natural (left)")
        ->type_name("ALIGN");
    addTextStyleOptions(cli, t.style, o);
}

}  // namespace

std::optional<Texture2DPixelFormat> pixelFormatNamed(const std::string& name) {
    // There is no upper bound: the loop ends at the first value without a name. The named layouts
    // must therefore follow one another without a gap from Automatic on, or those after the gap
    // could not be found.
    for (int i = kTexture2DPixelFormat_Automatic;; ++i) {
        const auto format = static_cast<Texture2DPixelFormat>(i);
        const char* known = texture2DPixelFormatName(format);
        if (!known) break;
        if (strcasecmp(name.c_str(), known) == 0) return format;
    }
    return std::nullopt;
}

// The description with the picture formats the library reads, from the library itself, in place
// of %PICTURES%: "Pictures: PNG, JPEG, ..." wrapped at 94 columns.
std::string description() {
    std::string list = "Pictures:";
    size_t lineStart = 0;
    const std::vector<std::string>& names = Image::formatNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // The closing phrase is joined to the last name as one word, so the wrapping below never
        // splits it.
        const std::string word =
            names[i] + (i + 1 < names.size() ? "," : ", told apart by content.");
        // Counts the current line, a space and the word: after "Pictures:" (9) the word "PNG," (4)
        // makes 14. A line may reach 94 exactly; beyond that a line break takes the place of the
        // space, and lineStart moves past it so that the break is not counted.
        if (list.size() - lineStart + 1 + word.size() > 94) {
            list += "\n";
            lineStart = list.size();
        } else {
            list += " ";
        }
        list += word;
    }
    std::string text = kDescription;
    const std::string mark = "%PICTURES%";
    text.replace(text.find(mark), mark.size(), list + "\n");
    return text;
}

bool isBatch(const Options& o) {
    // One path alone, folder or not, loads as it always has.
    return o.source == Source::Image && (o.json || o.inputs.size() > 1);
}

ParseResult parseCommandLine(int argc, char** argv) {
    Options o;
    Typed typed;
    // Declared after o and typed, because it keeps references to their fields.
    CLI::App cli{description(), "texture2d"};
    addOptions(cli, o, typed);

    // The reason and the usage line: the whole help would bury the reason.
    auto usageError = [&](const std::string& reason) {
        std::fprintf(
            stderr,
            "texture2d: %s\nUsage: texture2d IMAGE... | --raw FILE --format NAME --size WxH "
            "| --text STRING --dimensions WxH [OPTIONS]; --help for the options\n",
            reason.c_str());
        return ParseResult{std::nullopt, 2};
    };
    cli.set_version_flag("--version", std::string("texture2d ") + TEXTURE2D_VERSION);
    try {
        // CLI11 derives its help and version signals from ParseError, so they must be caught
        // before it, or --help would end as a usage error. For these two, exit prints the text and
        // returns 0.
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return {std::nullopt, cli.exit(e)};
    } catch (const CLI::CallForVersion& e) {
        return {std::nullopt, cli.exit(e)};
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    o.inputs = typed.imagePaths;
    // Set before finish, which refuses an empty path for images and raw files. With --raw it comes
    // from that option even if images were given too; finish then rejects the mix.
    o.path = cli.count("--raw") ? typed.rawPath : o.inputs.empty() ? std::string() : o.inputs[0];
    const std::string problem = finish(cli, o, typed);
    if (!problem.empty()) return usageError(problem);
    return {std::move(o), 0};
}

}  // namespace texture2d_tool
