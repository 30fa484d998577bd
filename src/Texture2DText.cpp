// Styled text: text textures in three kinds and any colour, in every script, with what fitted
// reported; and measuring a string with the same layout.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Texture2DColour.h"
#include "Texture2DSupport.h"
#include "core/PowerOfTwo.h"
#include "raster/Image.h"
#include "raster/OverRows.h"
#include "text/StyledText.h"
#include "texture2d/Texture2D.h"

namespace texture2d {

namespace {

const char* const kStyledTextMethod =
    "-[Texture2D(Text) initWithString:dimensions:alignment:font:style:fit:]";
const char* const kMeasureMethod = "measureString";

// An enum can hold a number outside its enumerators after a cast, hence the range test. It relies
// on Left being the lowest value and Natural the highest; a new alignment has to go between them
// or this test must change.
bool validAlignment(TextAlignment alignment) {
    return alignment >= TextAlignment::Left && alignment <= TextAlignment::Natural;
}

// The reason a style cannot be used, or null.
const char* styleProblem(const TextStyle& style) {
    // The same kind of range test: Luminance and RGBA must stay the first and last kinds, Auto and
    // RightToLeft the first and last directions.
    if (style.kind < TextKind::Luminance || style.kind > TextKind::RGBA) return "Invalid text kind";
    if (style.direction < TextDirection::Auto || style.direction > TextDirection::RightToLeft)
        return "Invalid text direction";
    return nullptr;
}

platform::StyledTextRequest requestFor(TextAlignment alignment, const TextStyle& style) {
    platform::StyledTextRequest request;
    // Natural travels as a flag of its own, with Left filling the alignment field. The other
    // alignments, and the direction, are cast by number, so the public and platform enums must
    // agree on their values.
    request.natural = alignment == TextAlignment::Natural;
    request.alignment = request.natural ? platform::TextAlignment::Left
                                        : static_cast<platform::TextAlignment>(alignment);
    request.direction = static_cast<platform::textengine::BaseDirection>(style.direction);
    request.ellipsis = style.ellipsis;
    return request;
}

// Sides from here on round up to no power of two a texture side can be.
constexpr float kSideTooLarge = 2147483648.0f;

// The smallest power of two at or above the dimension cut to a whole number, as plain text's.
uint32_t textureSide(float dimension) {
    // The bounds keep the conversion defined, since a float outside the range of uint32_t may not
    // be cast to it. A side of 100.7 is cut to 100 and rounds up to 128; 0.5, a negative side and
    // NaN, which fails both comparisons, become 0.
    const uint32_t side =
        dimension >= 1.0f && dimension < kSideTooLarge ? static_cast<uint32_t>(dimension) : 0u;
    return platform::powerOfTwoSide(side, false);
}

// The reason a side of 2^31 pixels or more (infinite too) is refused, with the largest the
// context takes; empty for any other side.
std::string sideTooLarge(Size dimensions, const platform::GLLimits& limits) {
    const float side = dimensions.width >= kSideTooLarge ? dimensions.width : dimensions.height;
    // Written as a negated comparison so that NaN counts as not too large and is left to the check
    // for sides under one pixel. When both sides are too large, the width is the one reported.
    if (!(side >= kSideTooLarge)) return {};
    char line[160];
    std::snprintf(line, sizeof line,
                  "Invalid dimensions: a side of %g pixels is too large (at most %u here)",
                  static_cast<double>(side), std::min<uint32_t>(limits.largestSide, INT32_MAX));
    return line;
}

// The premultiplied RGBA of each coverage value: colour (r, g, b, a) at coverage c is (r*a*c,
// g*a*c, b*a*c, a*c), laid over the premultiplied background, rounded once.
std::array<std::array<uint8_t, 4>, 256> colourTable(TextColor colour, TextColor background) {
    // Works in fractions of 1 and rounds once at the end. Opaque red (255, 0, 0, 255) on opaque
    // white at coverage 128 has alpha 128/255, so red and alpha come to 255 and green and blue to
    // 127. The sums stay between 0 and 1, so the rounded result fits a byte.
    const double a = colour.a / 255.0;
    const double bgAlpha = background.a / 255.0;
    // The fourth entry is 1.0, not the colour's alpha, so that the loop's one formula also yields
    // the alpha channel; the colour's alpha is already in the factor.
    const double src[4] = {colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 1.0};
    const double bg[4] = {background.r / 255.0 * bgAlpha, background.g / 255.0 * bgAlpha,
                          background.b / 255.0 * bgAlpha, bgAlpha};
    std::array<std::array<uint8_t, 4>, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const double alpha = a * (c / 255.0);
        for (int k = 0; k < 4; ++k) {
            const double value = src[k] * alpha + bg[k] * (1.0 - alpha);
            table[c][k] = static_cast<uint8_t>(std::lround(value * 255.0));
        }
    }
    return table;
}

// Draws the text once into a coverage bitmap and uploads that as it is for Luminance and Alpha.
// For RGBA it turns coverage into colour through a table, lays the colour glyphs on top and
// uploads the result. The checks run from the cheapest on, so a refused size costs no bitmap. The
// caller must have a NestedLoad alive for the upload.
std::shared_ptr<Texture2D> styledTexture(const std::string* string, Size dimensions,
                                         TextAlignment alignment, const platform::Font& font,
                                         const TextStyle& style, const TextureOptions& options,
                                         TextFit* fit, const detail::GLCall& call, Error* error) {
    // Has to come before textureSide, which turns such a side into 0; the failure would otherwise
    // read as a side under one pixel.
    if (const std::string tooLarge = sideTooLarge(dimensions, call.limits); !tooLarge.empty()) {
        detail::fail(error, ErrorKind::TooLarge, kStyledTextMethod, tooLarge);
        return nullptr;
    }
    const uint32_t width = textureSide(dimensions.width);
    const uint32_t height = textureSide(dimensions.height);
    if (width == 0 || height == 0) {
        detail::fail(error, ErrorKind::InvalidArgument, kStyledTextMethod,
                     "Invalid dimensions: each side must be at least one pixel");
        return nullptr;
    }
    const Texture2DPixelFormat format = style.kind == TextKind::RGBA
                                            ? kTexture2DPixelFormat_RGBA8888
                                        : style.kind == TextKind::Alpha ? kTexture2DPixelFormat_A8
                                                                        : kTexture2DPixelFormat_L8;
    TextureOptions textOptions = options;
    // Luminance is opaque, the same either way; alpha carries no colour to be premultiplied.
    textOptions.premultipliedAlpha = style.kind != TextKind::Alpha && !options.straightAlpha;

    // A size the context does not take is handed to initWithData without pixels, before a bitmap
    // is allocated or text drawn, and its answer is returned as it is. The fit report then stays
    // as initWithString cleared it.
    if (!call.limits.holds(width, height))
        return Texture2D::initWithData(nullptr, format, width, height, dimensions, textOptions,
                                       error);
    // The raster side has a limit of its own, apart from the context's, and it is tested before
    // the bitmaps are sized.
    if (!platform::Image::sizeAllowed(width, height)) {
        detail::fail(error, ErrorKind::TooLarge, kStyledTextMethod, "Text texture too large");
        return nullptr;
    }

    // Widened before multiplying: 65536 by 65536 in 32 bits would wrap to 0.
    const size_t pixels = static_cast<size_t>(width) * height;
    // The trailing parentheses zero the bitmap, so pixels the text does not touch have no
    // coverage. With nothrow, running out of memory is reported here under its own message instead
    // of by guarded().
    std::unique_ptr<uint8_t[]> coverage(new (std::nothrow) uint8_t[pixels]());
    if (!coverage) {
        detail::fail(error, ErrorKind::OutOfMemory, kStyledTextMethod, "Failed creating bitmap");
        return nullptr;
    }
    const platform::GrayBitmapView view{coverage.get(), static_cast<int>(width),
                                        static_cast<int>(height), static_cast<int>(width)};
    // The RGBA kind draws colour glyphs (emoji) in their own colours, on a layer of their own.
    std::unique_ptr<uint8_t[]> rgba;
    if (style.kind == TextKind::RGBA) {
        // Zeroed too, which makes the layer fully transparent wherever no colour glyph is drawn.
        rgba.reset(new (std::nothrow) uint8_t[pixels * 4]());
        if (!rgba) {
            detail::fail(error, ErrorKind::OutOfMemory, kStyledTextMethod,
                         "Failed creating bitmap");
            return nullptr;
        }
    }
    const platform::RgbaBitmapView colourLayer{
        rgba.get(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width) * 4};
    // A null string is laid out as empty text, not refused.
    const std::string_view text = string ? std::string_view(*string) : std::string_view();
    const platform::StyledTextFit set = platform::drawStyledText(
        view, dimensions, text, font, requestFor(alignment, style), rgba ? &colourLayer : nullptr);
    // Filled before the upload, so the report describes the layout even when making the texture
    // then fails.
    if (fit) {
        fit->bytes = set.bytes;
        fit->characters = set.characters;
        fit->lines = set.lines;
        fit->truncated = set.truncated;
        fit->clipped = set.clipped;
        // Complete needs all three: for a 10-byte string, bytes must be 10 with neither flag set.
        // The byte count alone would miss text that was laid out but clipped.
        fit->complete = set.bytes == text.size() && !set.truncated && !set.clipped;
    }
    if (style.kind != TextKind::RGBA)
        return Texture2D::initWithData(coverage.get(), format, width, height, dimensions,
                                       textOptions, error);

    // Colour glyphs over the text in its colour over the background, a row at a time through
    // raster's one source-over.
    const auto table = colourTable(style.color, style.background);
    // The rgba bitmap is both the glyph layer and the output, so a row of glyphs is copied here
    // before the text overwrites it. One row of scratch serves the whole picture.
    std::vector<uint32_t> glyphs(width);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = rgba.get() + y * width * 4;
        const uint8_t* cover = coverage.get() + y * width;
        std::memcpy(glyphs.data(), row, size_t(width) * 4);
        // Coverage is a byte and the table has 256 entries, so the index cannot leave it.
        for (size_t x = 0; x < width; ++x) std::memcpy(row + x * 4, table[cover[x]].data(), 4);
        platform::overrows::overRgba(glyphs.data(), row, width);
    }
    // Comes after the compositing, which works on premultiplied values; dividing by alpha earlier
    // would spoil the blend. textOptions already marks the pixels as not premultiplied in this
    // case.
    if (options.straightAlpha) colour::unpremultiplyRgba(rgba.get(), pixels);
    return Texture2D::initWithData(rgba.get(), format, width, height, dimensions, textOptions,
                                   error);
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment, const Font* font,
                                                     const TextStyle& style,
                                                     const TextureOptions& options, TextFit* fit,
                                                     Error* error) {
    return detail::guarded(kStyledTextMethod, error, [&]() -> std::shared_ptr<Texture2D> {
        // Cleared before the first check, so a call that fails early does not leave the report of
        // an earlier one.
        if (fit) *fit = TextFit{};
        // Runs ahead of the argument checks, so without a current context the error is NoContext
        // even when the font is null too.
        const auto call = detail::beginGLCall(kStyledTextMethod, error);
        if (!call) return nullptr;
        if (!font) {
            detail::fail(error, ErrorKind::NoSuchFont, kStyledTextMethod, "Invalid font");
            return nullptr;
        }
        if (!validAlignment(alignment)) {
            detail::fail(error, ErrorKind::InvalidArgument, kStyledTextMethod,
                         "Invalid text alignment");
            return nullptr;
        }
        if (const char* problem = styleProblem(style)) {
            detail::fail(error, ErrorKind::InvalidArgument, kStyledTextMethod, problem);
            return nullptr;
        }
        // Lets initWithData, called further down, begin with this call's facts instead of checking
        // the context again. It is declared after call, so it is destroyed first and the address
        // it holds stays valid.
        const detail::NestedLoad nested(*call);
        return styledTexture(string, dimensions, alignment, *font->impl().font, style, options, fit,
                             *call, error);
    });
}

// Uses the same request and style checks as the drawing path, so measured and drawn text follow
// the same settings. It makes no GL call and needs no current context. On failure the line is
// emitted and the result is nullopt.
std::optional<TextMeasurement> measureString(const std::string& string, const Font* font,
                                             float width, TextAlignment alignment,
                                             const TextStyle& style, Error* error) {
    return detail::guarded(kMeasureMethod, error, [&]() -> std::optional<TextMeasurement> {
        if (!font) {
            detail::fail(error, ErrorKind::NoSuchFont, kMeasureMethod, "Invalid font");
            return std::nullopt;
        }
        // NaN needs its own test because it is not less than 0. Zero and infinity pass on to the
        // layout.
        if (std::isnan(width) || width < 0.0f) {
            detail::fail(error, ErrorKind::InvalidArgument, kMeasureMethod, "Invalid width");
            return std::nullopt;
        }
        if (!validAlignment(alignment)) {
            detail::fail(error, ErrorKind::InvalidArgument, kMeasureMethod,
                         "Invalid text alignment");
            return std::nullopt;
        }
        if (const char* problem = styleProblem(style)) {
            detail::fail(error, ErrorKind::InvalidArgument, kMeasureMethod, problem);
            return std::nullopt;
        }
        const platform::StyledTextMeasure measured = platform::measureStyledText(
            string, *font->impl().font, width, requestFor(alignment, style));
        TextMeasurement result;
        result.size = Size{static_cast<float>(measured.width), static_cast<float>(measured.height)};
        result.lineHeight = static_cast<float>(measured.lineHeight);
        result.baseline = static_cast<float>(measured.baseline);
        result.lines.reserve(measured.lines.size());
        for (const auto& line : measured.lines) {
            // The values are matched to TextLine by position, so a change in the order of its
            // fields must be repeated here. The byte offsets go through unchanged, while the
            // positions and widths are converted to float.
            result.lines.push_back(
                TextLine{line.byteStart, line.byteEnd, static_cast<float>(line.x),
                         static_cast<float>(line.width), static_cast<float>(line.baselineY),
                         static_cast<float>(line.left), static_cast<float>(line.right),
                         line.rightToLeft, line.ellipsis});
        }
        return result;
    });
}

}  // namespace texture2d
