/*
 * Turns the styled text options from the command line into a TextStyle, then makes a texture or
 * prints a measurement with it. The order of calls matters: addTextStyleOptions binds the options
 * to a TypedTextStyle and to Options, CLI11 fills both while parsing, and finishTextStyle then
 * checks them and stores the result in o.style. loadStyledText dereferences o.style, so it needs
 * that step to have set it, while printMeasurement falls back to a default style.
 */
#include "TextStyleOptions.h"

#include <cstdio>
#include <optional>

#include "Load.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

// RRGGBB or RRGGBBAA in hexadecimal, with or without a leading '#'.
std::optional<TextColor> parseColor(std::string text) {
    // At most one '#' goes, so "##FF8000" still has seven characters and fails the length check.
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    // Exactly 6 or 8 characters keep text[k] and bytes[i / 2] in range below, as the loop takes
    // them in pairs.
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    // The fourth byte is alpha: six digits never reach it, which leaves the colour opaque.
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            // The first digit of a pair is the high one: "80" gives 8 * 16 + 0 = 128, so "#FF8000"
            // becomes 255, 128, 0, 255.
            value = value * 16 + unsigned(digit);
        }
        bytes[i / 2] = uint8_t(value);
    }
    return TextColor{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// Auto would come out as "ltr"; the one caller passes a direction already settled as left or
// right.
std::string nameOf(TextDirection direction) {
    return direction == TextDirection::RightToLeft ? "rtl" : "ltr";
}

}  // namespace

// CLI11 keeps references to these fields and writes them during the parse, so typed and o must
// outlive it.
void addTextStyleOptions(CLI::App& cli, TypedTextStyle& typed, Options& o) {
    cli.add_option("--color", typed.color,
                   "--text: colour RRGGBB[AA] (implies --text-kind rgba; white)")
        ->type_name("RRGGBB[AA]");
    cli.add_option("--background", typed.background,
                   "--text: background RRGGBB[AA] for rgba (transparent)")
        ->type_name("RRGGBB[AA]");
    cli.add_option("--text-kind", typed.kind,
                   "--text: luminance (white on black), alpha (coverage) or rgba (premultiplied, "
                   "emoji in colour)")
        ->type_name("KIND");
    cli.add_option("--direction", typed.direction,
                   "--text: paragraph direction auto (from the text), ltr or rtl")
        ->type_name("DIR");
    cli.add_flag("--ellipsis", typed.ellipsis,
                 "--text: end the last line that fits with '\u2026' when text is left over");
    cli.add_flag("--measure", o.measure,
                 "--text: print the size, lines and baseline within the --dimensions width; no "
                 "texture");
}

// CLI11's count throws for a name that was never registered, so cli must be the app that
// addTextStyleOptions set up.
std::string finishTextStyle(const CLI::App& cli, const TypedTextStyle& typed, Options& o) {
    const char* names[] = {"--color",     "--background", "--text-kind",
                           "--direction", "--ellipsis",   "--measure"};
    // Natural alignment needs a style even when none of the options above is given; it then gets
    // the defaults.
    bool any = o.alignment == TextAlignment::Natural;
    for (const char* name : names) {
        if (!cli.count(name)) continue;
        if (o.source != Source::Text) return std::string(name) + " belongs with --text";
        any = true;
    }
    // An empty string means success; o.style stays as it was.
    if (!any) return {};
    TextStyle style;
    // An option given with an empty value still counts, and parseColor then refuses it.
    if (!typed.color.empty() || cli.count("--color")) {
        const auto color = parseColor(typed.color);
        if (!color) return "--color is RRGGBB or RRGGBBAA in hexadecimal";
        style.color = *color;
        style.kind = TextKind::RGBA;
    }
    if (cli.count("--background")) {
        const auto background = parseColor(typed.background);
        if (!background) return "--background is RRGGBB or RRGGBBAA in hexadecimal";
        style.background = *background;
        style.kind = TextKind::RGBA;
    }
    // Runs after the colours so that an explicit kind replaces the RGBA they imply. With "--color
    // FF0000 --text-kind alpha" the kind ends as Alpha, and the check below reports the clash.
    if (cli.count("--text-kind")) {
        if (typed.kind == "luminance")
            style.kind = TextKind::Luminance;
        else if (typed.kind == "alpha")
            style.kind = TextKind::Alpha;
        else if (typed.kind == "rgba")
            style.kind = TextKind::RGBA;
        else
            return "--text-kind is luminance, alpha or rgba";
        // Only an RGBA texture holds colours: a luminance or alpha one would drop them.
        for (const char* colour : {"--color", "--background"})
            if (cli.count(colour) && style.kind != TextKind::RGBA)
                return std::string(colour) + " goes with --text-kind rgba, not " + typed.kind;
    }
    if (o.measure && !o.dumpPath.empty()) return "--measure makes no texture to --dump";
    if (cli.count("--direction")) {
        if (typed.direction == "auto")
            style.direction = TextDirection::Auto;
        else if (typed.direction == "ltr")
            style.direction = TextDirection::LeftToRight;
        else if (typed.direction == "rtl")
            style.direction = TextDirection::RightToLeft;
        else
            return "--direction is auto, ltr or rtl";
    }
    style.ellipsis = typed.ellipsis;
    // Stored only once every check has passed, so an error leaves o.style untouched.
    o.style = style;
    return {};
}

std::shared_ptr<Texture2D> loadStyledText(const Options& o) {
    auto font = Font::fontWithName(o.fontName, o.pointSize);
    if (!font) {
        // The plain call prints the library's own line for a font it cannot find.
        return Texture2D::initWithString(&o.text, o.dimensions, TextAlignment::Left, o.fontName,
                                         o.pointSize);
    }
    // Filled by the call below and read only when a texture came back.
    TextFit fit;
    auto texture = Texture2D::initWithString(&o.text, o.dimensions, o.alignment, font.get(),
                                             *o.style, textureOptions(o), &fit);
    if (texture && !fit.complete)
        std::fprintf(stderr,
                     "texture2d: the text did not all fit: %zu of %zu bytes in %zu line%s%s%s\n",
                     fit.bytes, o.text.size(), fit.lines, fit.lines == 1 ? "" : "s",
                     fit.truncated ? ", ending in an ellipsis" : "",
                     fit.clipped ? ", one too wide and cut at the edge" : "");
    return texture;
}

int printMeasurement(const Options& o) {
    Error error;
    auto font = Font::fontWithName(o.fontName, o.pointSize, &error);
    // Only the width limits the layout; the height in o.dimensions is not passed. Without a font
    // nothing is measured, and error keeps the reason from the font lookup.
    const auto measured = font ? measureString(o.text, font.get(), o.dimensions.width, o.alignment,
                                               o.style.value_or(TextStyle{}), &error)
                               : std::nullopt;
    if (!measured) {
        std::fprintf(stderr, "texture2d: cannot measure the text: %s\n", error.message.c_str());
        return 1;
    }
    std::printf("size: %gx%g\nline height: %g\nbaseline: %g\nlines: %zu\n", measured->size.width,
                measured->size.height, measured->lineHeight, measured->baseline,
                measured->lines.size());
    for (size_t i = 0; i < measured->lines.size(); ++i) {
        const TextLine& line = measured->lines[i];
        // The string from nameOf is a temporary that lives until the end of this statement, long
        // enough for printf to read it.
        std::printf(
            "line %zu: bytes %zu-%zu, x %g, width %g, baseline %g, ink %g-%g, %s\n", i,
            line.byteStart, line.byteEnd, line.x, line.width, line.baselineY, line.left, line.right,
            nameOf(line.rightToLeft ? TextDirection::RightToLeft : TextDirection::LeftToRight)
                .c_str());
    }
    // Output may still sit in the stdio buffer, so a full disk may show only at this flush, which
    // then makes the exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace texture2d_tool
