// A 60-word paragraph wrapped into 256x128: platform::drawText, and the text texture's drawing
// (Texture2D::initWithString's platform calls, without the upload), against a bare loop that
// shapes each of the same lines with HarfBuzz and renders every glyph with FreeType.
// Styled text: measuring the paragraph against laying it out and drawing it; the paragraph with
// right-to-left words and characters from fallback fonts against the plain one; and the styled
// layout of a million characters against a hundred thousand.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <GLES/gl.h>
#include <hb-ft.h>
#include <hb.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "gl/GLContext.h"
#include "raster/BitmapContext.h"
#include "raster/ColorSpace.h"
#include "text/Font.h"
#include "text/StringDrawing.h"
#include "text/StyledText.h"
#include "text/TextRenderer.h"
#include "texture2d/Texture2D.h"

using namespace texture2d;

namespace {

// Buffers hold one byte a pixel with no padding between rows: pixel (x, y) is at y * kWidth + x,
// and a whole bitmap is 256 * 128 = 32768 bytes.
constexpr int kWidth = 256, kHeight = 128;
constexpr float kPointSize = 11;
constexpr double kBound = 1.5;
const char* const kFamily = "DejaVu Sans";

// BareText::draw indexes this string with the byte offsets of the lines it is given, so those
// lines must come from a layout of this same text.
const std::string kParagraph =
    "Every morning the harbour wakes slowly, gulls circling above the grey water while fishermen "
    "untangle their nets and argue about the weather. Small boats rock against the pier, their "
    "painted names faded by salt and sun. By noon the market fills with voices, baskets of silver "
    "fish, bright lemons, warm bread, and children racing between the crowded stalls until dusk.";

// The floor: FreeType and HarfBuzz with nothing of ours between them.
class BareText {
public:
    // The HarfBuzz font holds its own reference to the face, so it goes before the face, and the
    // face before the library that owns it. The null checks let an object whose open() failed
    // halfway be destroyed.
    ~BareText() {
        if (buffer_) hb_buffer_destroy(buffer_);
        if (font_) hb_font_destroy(font_);
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }

    // Asks fontconfig for a file, opens it with FreeType and puts a HarfBuzz font on the same
    // face. On failure, whatever was already made stays in the fields for the destructor. Call it
    // once per object, as a second call would overwrite live handles.
    bool open() {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
        // FcFontMatch expects both substitutions to have been applied to the pattern first.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FcChar8* file = nullptr;
        int index = 0;
        // Fontconfig answers with its nearest font, so this says that some file was found, not
        // that its family is the one asked for.
        const bool found = match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
        if (match) FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The file name belongs to the match, so it is copied before the match is destroyed.
        const std::string path = found ? reinterpret_cast<const char*>(file) : "";
        if (match) FcPatternDestroy(match);
        // FreeType takes sizes in 64ths of a point: 11 * 64 = 704. A width of 0 means the same as
        // the height, and at 72 dpi one point is one pixel.
        if (!found || FT_Init_FreeType(&library_) != 0 ||
            FT_New_Face(library_, path.c_str(), index, &face_) != 0 ||
            FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(kPointSize * 64), 72, 72) != 0)
            return false;
        // Made only after the size is set, because the HarfBuzz font takes its scale from the face
        // at this moment.
        font_ = hb_ft_font_create_referenced(face_);
        // The same flags as FT_Load_Glyph in draw(), so that advances are measured on the glyphs
        // as they are rendered; hb-ft would otherwise load them unhinted.
        hb_ft_font_set_load_flags(font_, FT_LOAD_DEFAULT);
        buffer_ = hb_buffer_create();
        return true;
    }

    // Shapes each line on its own and renders each glyph afresh onto the bitmap.
    void draw(const std::vector<platform::TextLine>& lines, uint8_t* pixels) {
        for (const auto& line : lines) {
            // Clearing also forgets the last line's direction, script and language, which is why
            // they are guessed again below before shaping.
            hb_buffer_clear_contents(buffer_);
            // HarfBuzz gets the whole paragraph but adds only the line's bytes; the rest serves as
            // context. A line from byte 90 to 180 is passed as offset 90, length 90.
            hb_buffer_add_utf8(buffer_, kParagraph.data(), static_cast<int>(kParagraph.size()),
                               static_cast<unsigned>(line.byteStart),
                               static_cast<int>(line.byteEnd - line.byteStart));
            hb_buffer_guess_segment_properties(buffer_);
            hb_shape(font_, buffer_, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_, &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_, nullptr);
            // The pen runs in 64ths of a pixel. An offset moves one glyph only, while the advance
            // moves all that follow.
            int64_t pen = 0;
            for (unsigned i = 0; i < count; ++i) {
                const int64_t x26 = pen + positions[i].x_offset, y26 = positions[i].y_offset;
                pen += positions[i].x_advance;
                // After shaping, codepoint holds a glyph index, not a character. A glyph that
                // fails is skipped with the pen already moved, so the rest of the line keeps its
                // place.
                if (FT_Load_Glyph(face_, infos[i].codepoint, FT_LOAD_DEFAULT) != 0 ||
                    FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
                    continue;
                const FT_GlyphSlot slot = face_->glyph;
                // Adding 32 before the shift rounds to the nearest pixel: 95 gives 127 >> 6 = 1,
                // and 100 gives 132 >> 6 = 2.
                const int left = static_cast<int>(line.x) + static_cast<int>((x26 + 32) >> 6) +
                                 slot->bitmap_left;
                // Font coordinates go up and bitmap rows go down, so both heights are subtracted:
                // with the baseline at 20, no offset and a bitmap_top of 8, the glyph's first row
                // is 12.
                const int top = static_cast<int>(line.baselineY) -
                                static_cast<int>((y26 + 32) >> 6) - slot->bitmap_top;
                blend(slot->bitmap, left, top, pixels);
            }
        }
    }

private:
    // White over the bitmap through the glyph's coverage, clipped to the bitmap.
    static void blend(const FT_Bitmap& bitmap, int left, int top, uint8_t* pixels) {
        for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
            const int py = top + y;
            if (py < 0 || py >= kHeight) continue;
            // Rows are stepped by pitch, not width, since FreeType may pad them.
            const uint8_t* src = bitmap.buffer + y * bitmap.pitch;
            for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
                const int px = left + x;
                if (px < 0 || px >= kWidth || src[x] == 0) continue;
                uint8_t& dst = pixels[py * kWidth + px];
                // Moves the pixel towards 255 by its coverage, with 127 added to round. From 100
                // at coverage 128: (155 * 128 + 127) / 255 = 78, giving 178. Full coverage gives
                // exactly 255, so the sum cannot overflow.
                dst = static_cast<uint8_t>(dst + ((255 - dst) * src[x] + 127) / 255);
            }
        }
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    hb_font_t* font_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
};

// Kept at file scope because main's setup callback makes it current through a raw pointer, and it
// has to outlive that callback for initWithString.
std::shared_ptr<platform::GLContext> glContext;

void drawWithDrawText(platform::Rect rect, const platform::Font& font, std::vector<uint8_t>& out) {
    // Each call starts from a blank bitmap, or repeated runs would draw over old ink. The bare
    // side clears too, so both timings carry this cost.
    std::memset(out.data(), 0, out.size());
    platform::drawText({out.data(), kWidth, kHeight, kWidth}, rect, kParagraph, font,
                       platform::TextAlignment::Left, 255);
}

// initWithString without its upload: the same platform calls, in the same order.
void drawTextureWithoutUpload(platform::Rect rect, const platform::Font& font) {
    auto gray = platform::ColorSpace::createDeviceGray();
    // The trailing parentheses zero the buffer. It is declared before the context that draws into
    // it, and so is freed after it.
    std::unique_ptr<uint8_t[]> data(new uint8_t[size_t{kWidth} * kHeight]());
    auto context =
        platform::BitmapContext::create(data.get(), kWidth, kHeight, 8, kWidth, gray.get(),
                                        static_cast<uint32_t>(platform::ImageAlphaInfo::None));
    context->setGrayFillColor(1.0f, 1.0f);
    // Together the two calls turn the y axis over: y becomes 128 - y, so 0 lands on 128 and 128 on
    // 0.
    context->translateCTM(0.0f, kHeight);
    context->scaleCTM(1.0f, -1.0f);
    platform::drawStringInRect(*context, kParagraph, rect, font, platform::LineBreakMode::WordWrap,
                               platform::TextAlignment::Left);
    benchmark::DoNotOptimize(data.get());
}

// Every word must be set, or the paragraph is not the one asked for.
bool setsEveryWord(const std::vector<platform::TextLine>& lines) {
    // Looks for anything but spaces and full stops after the last line's end. If "dusk." were left
    // over, the d would be found and the check would fail; when the line ends with the text,
    // nothing is found and it passes.
    return !lines.empty() &&
           kParagraph.find_first_not_of(" .", lines.back().byteEnd) == std::string::npos;
}

// The floor must draw the same glyphs in the same places: enough ink, at most 1% of it astray.
bool drawsTheSame(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs,
                  size_t* differing) {
    size_t inked = 0;
    *differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        inked += ours[i] != 0;
        *differing += ours[i] != theirs[i];
    }
    // With 3000 inked pixels, 30 may differ and 31 may not; any difference in value counts. The
    // minimum keeps two blank bitmaps from passing as equal.
    return inked >= 2000 && *differing * 100 <= inked;
}

// Timings of drawText, the bare loop, the texture's drawing and initWithString, in that order.
void report(benchmark::State& state, const std::vector<bench::Timing>& timings, size_t lines,
            size_t differing) {
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["differing_pixels"] = static_cast<double>(differing);
    // The bare loop, index 1, is the floor of both ratios. These indexes follow the order of the
    // parts listed in BM_Text, so change the two together.
    bench::reportRatio(state, "text/drawText", timings[0], timings[1], kBound);
    bench::reportRatio(state, "text/initWithString-no-upload", timings[2], timings[1], kBound,
                       "texture_");
    bench::reportFigure(state, "initWithString_ms", timings[3].best * 1e3, "ms");
}

void BM_Text(benchmark::State& state) {
    std::string error;
    auto font = platform::Font::fontWithName(kFamily, kPointSize, &error);
    const auto publicFont = Font::fontWithName(kFamily, kPointSize);
    BareText bare;
    if (!font || !bare.open()) {
        state.SkipWithError(("cannot open the font: " + error).c_str());
        return;
    }
    const platform::Rect rect = platform::makeRect(0, 0, kWidth, kHeight);
    // The lines are worked out once, outside the timing: the bare loop is handed its line breaks,
    // while drawText gets only the text and the rectangle.
    const auto lines = platform::layoutText(rect, kParagraph, *font, platform::TextAlignment::Left);
    if (!setsEveryWord(lines)) {
        state.SkipWithError("the paragraph does not fit 256x128");
        return;
    }

    std::vector<uint8_t> ours(size_t{kWidth} * kHeight), theirs(ours.size());
    const auto drawOurs = [&] { drawWithDrawText(rect, *font, ours); };
    const auto drawTheirs = [&] {
        std::memset(theirs.data(), 0, theirs.size());
        bare.draw(lines, theirs.data());
    };
    const auto drawTexture = [&] { drawTextureWithoutUpload(rect, *font); };
    // Held outside the lambda so that the callback passed last to timeParts can drop it. A texture
    // still held would be released by the next assignment, inside the timed call.
    std::shared_ptr<Texture2D> texture;
    const auto makeTexture = [&] {
        texture = Texture2D::initWithString(&kParagraph, Size{kWidth, kHeight}, TextAlignment::Left,
                                            publicFont.get());
    };

    // Both are drawn once before any timing, since a ratio means little unless the two do the same
    // work.
    drawOurs();
    drawTheirs();
    size_t differing = 0;
    if (!drawsTheSame(ours, theirs, &differing)) {
        state.SkipWithError("the bare loop does not draw what drawText draws");
        return;
    }

    const auto timings = bench::timeParts(state,
                                          {{"drawText", drawOurs},
                                           {"bare", drawTheirs},
                                           {"texture drawing", drawTexture},
                                           {"initWithString", makeTexture}},
                                          0, [&] { texture.reset(); });
    report(state, timings, lines.size(), differing);
}
BENCHMARK(BM_Text)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The paragraph with eight of its sixty words in Hebrew, Arabic and Chinese (from a fallback
// font), and a sum sign: every line mixes directions and fonts.
const std::string kMixedParagraph =
    "Every morning the harbour \u05E9\u05DC\u05D5\u05DD slowly, gulls circling above the grey "
    "water while \u0645\u0631\u062D\u0628\u0627 untangle their nets and argue about the "
    "\u4E2D\u6587. Small boats rock against the pier, their \u05E2\u05D5\u05DC\u05DD names "
    "faded by salt and \u2211. By noon the \u0633\u0644\u0627\u0645 fills with voices, "
    "baskets of silver fish, bright \u6587\u5B57, warm bread, and \u05D0\u05D7\u05D3 racing "
    "between the crowded stalls until dusk.";

constexpr double kMixedBound = 1.5;
// The large text is about ten times the small one, so linear layout gives a ratio near 10 and
// quadratic layout one near 100.
constexpr double kLinearBound = 12.0;

void BM_StyledText(benchmark::State& state) {
    auto font = platform::Font::fontWithName(kFamily, kPointSize);
    if (!font) {
        state.SkipWithError("cannot open the font");
        return;
    }
    const platform::Size box{kWidth, kHeight};
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight);
    platform::StyledTextFit fit;
    const auto draw = [&](const std::string& text) {
        std::memset(pixels.data(), 0, pixels.size());
        fit = platform::drawStyledText({pixels.data(), kWidth, kHeight, kWidth}, box, text, *font,
                                       {});
    };
    // Both texts must fit whole before either is timed, or a cut-off one would look cheap. Sizes
    // are in bytes, where a Hebrew letter takes two and a Chinese one three.
    for (const std::string* text : {&kParagraph, &kMixedParagraph}) {
        draw(*text);
        if (fit.bytes != text->size()) {
            state.SkipWithError("a paragraph does not fit 256x128");
            return;
        }
    }
    const auto timings = bench::timeParts(
        state,
        {{"measure",
          [&] {
              benchmark::DoNotOptimize(platform::measureStyledText(kParagraph, *font, kWidth, {}));
          }},
         {"layout and draw", [&] { draw(kParagraph); }},
         {"mixed layout and draw", [&] { draw(kMixedParagraph); }}});
    bench::reportRatio(state, "text/styled-measure-vs-draw", timings[0], timings[1], 0);
    bench::reportRatio(state, "text/styled-bidi-fallback", timings[2], timings[1], kMixedBound,
                       "mixed_");
}
BENCHMARK(BM_StyledText)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Layout alone (measuring lays out every line and draws nothing), of the mixed paragraph repeated
// to about a hundred thousand and a million characters, as paragraphs of twenty copies each.
void BM_StyledTextLinear(benchmark::State& state) {
    auto font = platform::Font::fontWithName(kFamily, kPointSize);
    if (!font) {
        state.SkipWithError("cannot open the font");
        return;
    }
    auto repeated = [](size_t characters) {
        std::string text;
        size_t copies = 0;
        // The length is counted in UTF-8 bytes and whole copies are added, so the text may run
        // past the target by up to one copy.
        while (text.size() < characters) {
            text += kMixedParagraph;
            // Copies 20, 40 and so on end in a newline, the others in a space. Paragraphs thus
            // keep one length, and the larger text differs only in having more of them.
            text += ++copies % 20 == 0 ? "\n" : " ";
        }
        return text;
    };
    const std::string small = repeated(100000), large = repeated(1000000);
    const auto timings = bench::timeParts(
        state,
        {{"1M",
          [&] { benchmark::DoNotOptimize(platform::measureStyledText(large, *font, kWidth, {})); }},
         {"100k", [&] {
              benchmark::DoNotOptimize(platform::measureStyledText(small, *font, kWidth, {}));
          }}});
    // Both texts overshoot their targets, so the true size ratio is reported for the time ratio to
    // be read against.
    state.counters["size_ratio"] = double(large.size()) / double(small.size());
    bench::reportRatio(state, "text/styled-layout-1M-vs-100k", timings[0], timings[1], kLinearBound,
                       "linear_");
}
BENCHMARK(BM_StyledTextLinear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        // This text covers a context that was made but cannot be made current, as
        // setCurrentContext is given no string to fill.
        std::string error = "it cannot be made current";
        glContext = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &error);
        if (!glContext || !platform::GLContext::setCurrentContext(glContext.get())) {
            std::fprintf(stderr, "bench_text: no GL context: %s\n", error.c_str());
            return false;
        }
        return true;
    });
}
