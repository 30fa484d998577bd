// GIF decoding, against frames written with giflib's own encoder: every pixel of the first frame,
// placed on the screen, interlaced rows in order, the transparent colour clear.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Texels.h"
#include "formats/pictures/PictureFrames.h"
#include "raster/Image.h"

using namespace platform;

namespace {

// Encodes small GIFs in memory and checks the pixels that decoding gives back. A Frame describes
// one picture; pixelIndex and paletteColor turn it into palette indices and colours, and both
// encodeGif and the checks call them, so expected values are computed rather than stored. The
// parameterised test and the refusal test go through Image::decodeMemory, which yields the first
// frame, while the GifFrames tests go through decodePictureFrames, which yields the frames
// composed on the screen. A change to the pattern or the palette therefore moves input and
// expectation together.
constexpr int kScreenWidth = 11;
constexpr int kScreenHeight = 10;

// The byte casts reduce each sum modulo 256: index 15 with salt 0 gives red 555 - 512 = 43, green
// 1522 - 1280 = 242 and blue 60. Blue falls by 13 per index without wrapping, so the 16 entries
// all differ; salt moves red alone.
GifColorType paletteColor(int index, int salt) {
    return {GifByteType(index * 37 + salt), GifByteType(index * 101 + 7),
            GifByteType(255 - index * 13)};
}

// One frame to encode, by default covering the whole screen. The cases set fields with designated
// initialisers, which must follow the declaration order, so reordering the fields breaks them.
struct Frame {
    int left = 0, top = 0, width = kScreenWidth, height = kScreenHeight;
    bool interlaced = false;
    bool localColors = false;
    int transparent = NO_TRANSPARENT_COLOR;
    int salt = 0;  // changes the pattern and the local colours, to tell frames apart
    int disposal = DISPOSAL_UNSPECIFIED;
    int delay = 0;  // hundredths of a second
};

// Takes x and y relative to the frame, not the screen. As 5 and 16 share no factor, no index
// repeats within a row of up to 16 pixels, so a shifted row shows up.
int pixelIndex(const Frame& f, int x, int y) {
    return (x * 5 + y * 3 + f.salt) % 16;
}

// giflib calls this for each piece of output. UserData is the vector given to EGifOpen, and
// returning the full count tells giflib that the write succeeded.
int writeOutput(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// Writes in the order the format needs: screen descriptor with the global colours, then for each
// frame its control block, image descriptor and rows, then the trailer on closing.
std::vector<uint8_t> encodeGif(const std::vector<Frame>& frames) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeOutput, &error);
    EXPECT_TRUE(gif);
    std::vector<GifColorType> global(16);
    for (int i = 0; i < 16; ++i) global[size_t(i)] = paletteColor(i, 0);
    ColorMapObject* globalMap = GifMakeMapObject(16, global.data());
    // Selects GIF89a, the version that defines the graphics control extension written below.
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, 8, 0, globalMap), GIF_OK);
    for (const Frame& f : frames) {
        // A frame that asks for nothing special gets no control block, so decoding without one is
        // covered too.
        if (f.transparent != NO_TRANSPARENT_COLOR || f.disposal || f.delay) {
            GraphicsControlBlock control{};
            control.TransparentColor = f.transparent;
            control.DisposalMode = f.disposal;
            control.DelayTime = f.delay;
            GifByteType block[4];
            const size_t n = EGifGCBToExtension(&control, block);
            EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), block), GIF_OK);
        }
        ColorMapObject* local = nullptr;
        if (f.localColors) {
            std::vector<GifColorType> colors(16);
            for (int i = 0; i < 16; ++i) colors[size_t(i)] = paletteColor(i, f.salt);
            local = GifMakeMapObject(16, colors.data());
        }
        EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local),
                  GIF_OK);
        // giflib has made its own copy of the map by now, so this one still belongs to the caller.
        GifFreeMapObject(local);
        // An interlaced frame is written in its four passes.
        std::vector<int> rows;
        // Ten rows go out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. The encoder only records
        // the interlaced flag and writes lines as they come, so the order must be made here.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (f.interlaced ? 4 : 1); ++pass)
            for (int y = f.interlaced ? start[pass] : 0; y < f.height;
                 y += f.interlaced ? step[pass] : 1)
                rows.push_back(y);
        for (int y : rows) {
            std::vector<GifPixelType> line(size_t(f.width));
            // y is the row's place in the picture, not its turn in the passes, so interlacing
            // leaves the expected pattern unchanged.
            for (int x = 0; x < f.width; ++x) line[size_t(x)] = GifPixelType(pixelIndex(f, x, y));
            EXPECT_EQ(EGifPutLine(gif, line.data(), f.width), GIF_OK);
        }
    }
    // Closing writes the trailer through writeOutput and frees gif, so the bytes are complete only
    // after this call.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(globalMap);
    return out;
}

struct GifCase {
    const char* name;
    std::vector<Frame> frames;
    RawPixelLayout layout;
};

// The layout is RGBX when the first frame covers the screen with no transparent colour, and RGBA
// when pixels can stay clear. In the animation the second frame differs in pattern and colours, so
// decoding it by mistake would fail.
const GifCase kCases[] = {
    {"plain", {Frame{}}, RawPixelLayout::RGBX8888},
    {"interlaced", {Frame{.interlaced = true}}, RawPixelLayout::RGBX8888},
    {"transparent", {Frame{.transparent = 3}}, RawPixelLayout::RGBA8888},
    {"local_colours", {Frame{.localColors = true, .salt = 9}}, RawPixelLayout::RGBX8888},
    {"inset_interlaced",
     {Frame{.left = 2, .top = 3, .width = 6, .height = 5, .interlaced = true}},
     RawPixelLayout::RGBA8888},
    {"animation",
     {Frame{.salt = 1}, Frame{.localColors = true, .salt = 4}},
     RawPixelLayout::RGBX8888},
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of a dump
// of the struct.
void PrintTo(const GifCase& c, std::ostream* out) {
    *out << c.name;
}

class GifDecode : public testing::TestWithParam<GifCase> {};

TEST_P(GifDecode, FirstFrameEveryPixel) {
    const GifCase& c = GetParam();
    const auto bytes = encodeGif(c.frames);
    std::string error;
    // Starts at a value the decoder must not return, so the check for Up proves that it was
    // written.
    ImageOrientation orientation = ImageOrientation::Down;
    const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(orientation, ImageOrientation::Up);
    EXPECT_EQ(image->width(), size_t(kScreenWidth));
    EXPECT_EQ(image->height(), size_t(kScreenHeight));
    EXPECT_EQ(image->pixelLayout(), c.layout);
    const Frame& f = c.frames.front();
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            std::array<uint8_t, 4> want{0, 0, 0, 0};
            const bool inside =
                x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height;
            // The inset frame starts at screen (2, 3), so that pixel is (0, 0) of the pattern; -1
            // marks the screen outside the frame.
            const int index = inside ? pixelIndex(f, x - f.left, y - f.top) : -1;
            // Pixels outside the frame and those of the transparent colour are expected as four
            // zero bytes, colour included, not just zero alpha.
            if (inside && index != f.transparent) {
                // The global palette was built with salt 0, so the frame's salt counts only when
                // it carries local colours.
                const GifColorType rgb = paletteColor(index, f.localColors ? f.salt : 0);
                want = {rgb.Red, rgb.Green, rgb.Blue, 255};
            }
            ASSERT_EQ(imagetest::texel(*image, size_t(x), size_t(y)), want)
                << "pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, GifDecode, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(GifDecodeRefusals, OneLineReasons) {
    const auto good = encodeGif({Frame{}});
    std::string error;
    // Every cut into the first frame is refused (the trailer byte after it is not needed).
    for (size_t n = 1; n < good.size() - 1; ++n) {
        // Cleared for each cut, so the line-break check sees only that cut's message.
        error.clear();
        EXPECT_FALSE(Image::decodeMemory(good.data(), n, &error)) << n << " bytes";
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // Looks at the longest cut alone, where the signature is whole; rfind with position 0 tests
    // for a prefix.
    EXPECT_EQ(error.rfind("GIF: ", 0), 0u) << error;

    auto huge = good;
    // The screen's width and height follow the six signature bytes, two bytes each.
    huge[6] = 0xFF, huge[7] = 0xFF, huge[8] = 0xFF, huge[9] = 0xFF;  // 65535 x 65535 screen
    EXPECT_FALSE(Image::decodeMemory(huge.data(), huge.size(), &error));
    EXPECT_NE(error.find("image too large"), std::string::npos) << error;
}

}  // namespace

namespace {

using Rgba = std::array<uint8_t, 4>;

// Frames as a viewer shows them: each drawn over what the frames before it left, its transparent
// colour letting that show through, then disposed of as it asks: left (frame 0), its rectangle
// cleared (frame 1), the screen put back as it was before it (frame 2).
TEST(GifFrames, EachFrameIsComposedOverTheOnesBeforeAndDisposedOfAsItAsks) {
    Frame f0;
    f0.disposal = DISPOSE_DO_NOT, f0.delay = 5;
    Frame f1;
    f1.left = 2, f1.top = 3, f1.width = f1.height = 4, f1.salt = 3;
    // salt must be set first because pixelIndex reads it: the index is 5 + 3 + 3 = 11, found at
    // frame pixel (1, 1), which is screen pixel (3, 4).
    f1.transparent = pixelIndex(f1, 1, 1), f1.disposal = DISPOSE_BACKGROUND, f1.delay = 7;
    Frame f2;
    f2.left = 5, f2.top = 1, f2.width = f2.height = 3, f2.salt = 5;
    f2.disposal = DISPOSE_PREVIOUS, f2.delay = 9;
    Frame f3;
    f3.width = f3.height = 1, f3.salt = 7;
    const std::vector<uint8_t> gif = encodeGif({f0, f1, f2, f3});
    std::string error;
    const auto frames = decodePictureFrames(gif.data(), gif.size(), &error);
    ASSERT_TRUE(frames) << error;
    ASSERT_EQ(frames->count(), 4u);
    EXPECT_EQ(frames->width, uint32_t(kScreenWidth));
    EXPECT_EQ(frames->height, uint32_t(kScreenHeight));
    // Delays go in as hundredths of a second and come out in milliseconds, so 5 becomes 50; the
    // last frame sets none and gives 0.
    EXPECT_EQ(frames->delaysMs, (std::vector<uint32_t>{50, 70, 90, 0}));
    // Four screens of 11 x 10 pixels at 4 bytes make 1760 bytes. This must hold before the lambda
    // below reads through the raw pointer.
    ASSERT_EQ(frames->size, size_t(4 * kScreenWidth * kScreenHeight * 4));
    const auto at = [&](uint32_t frame, int x, int y) {
        // The screens lie one after another: frame 1 at (3, 4) is pixel (10 + 4) * 11 + 3 = 157,
        // byte 628.
        const uint8_t* p =
            frames->pixels.get() + ((frame * kScreenHeight + y) * kScreenWidth + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // x and y are relative to the frame; salt 0 is right because none of these frames has local
    // colours.
    const auto colour = [](const Frame& f, int x, int y) {
        const GifColorType c = paletteColor(pixelIndex(f, x, y), 0);
        return Rgba{c.Red, c.Green, c.Blue, 255};
    };
    const Rgba clear{0, 0, 0, 0};
    // Frame 0 fills the screen.
    EXPECT_EQ(at(0, 3, 4), colour(f0, 3, 4));
    // Frame 1: its transparent colour shows frame 0; elsewhere its own colour.
    EXPECT_EQ(at(1, 3, 4), colour(f0, 3, 4));
    EXPECT_EQ(at(1, 4, 4), colour(f1, 2, 1));
    EXPECT_EQ(at(1, 5, 2), colour(f0, 5, 2));
    // Frame 2: frame 1's rectangle cleared, frame 2 drawn.
    EXPECT_EQ(at(2, 3, 4), clear);
    // Both points lie in frame 1's rectangle, x 2 to 5 and y 3 to 6. Disposal clears the whole
    // rectangle, even (3, 4), where frame 1 was transparent.
    EXPECT_EQ(at(2, 4, 4), clear);
    EXPECT_EQ(at(2, 5, 2), colour(f2, 0, 1));
    EXPECT_EQ(at(2, 9, 9), colour(f0, 9, 9));
    // Frame 3: the screen as it was before frame 2, frame 3 drawn at the corner.
    EXPECT_EQ(at(3, 5, 2), colour(f0, 5, 2));
    // Frame 2 was drawn after frame 1's rectangle had been cleared, so restoring the screen brings
    // back the cleared pixels, not frame 1.
    EXPECT_EQ(at(3, 4, 4), clear);
    EXPECT_EQ(at(3, 0, 0), colour(f3, 0, 0));
}

TEST(GifFrames, TruncatedFilesAndNonPicturesAreOneLine) {
    Frame f0;
    const std::vector<uint8_t> gif = encodeGif({f0, f0});
    // Ten bytes off the end reach into the second frame's data; the intact first frame does not
    // save the file.
    const std::vector<uint8_t> cut(gif.begin(), gif.end() - 10);
    std::string error;
    EXPECT_FALSE(decodePictureFrames(cut.data(), cut.size(), &error));
    EXPECT_EQ(error.rfind("GIF: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_FALSE(decodePictureFrames(png, sizeof png, &error));
    EXPECT_EQ(error, "PNG: truncated chunk");
    // Four bytes are too few for the PNG signature, so no format is recognised and the message
    // names none.
    EXPECT_FALSE(decodePictureFrames(png, 4, &error));
    EXPECT_EQ(error, "picture frames: not a GIF, WebP or PNG file");
}

}  // namespace
