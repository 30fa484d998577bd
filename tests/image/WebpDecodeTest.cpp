// WebP decoding against files made with libwebp's own encoders: lossless pictures texel for
// texel, lossy ones against libwebp's simple decoder, alpha, an animation's first frame and the
// EXIF orientation.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "Texels.h"
#include "formats/pictures/PictureFrames.h"
#include "raster/Image.h"
#include "support/EncodedImages.h"
#include "support/Sanitized.h"

using namespace platform;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<uint8_t, 4>;

// Neither side is a multiple of 16, the size of a lossy macroblock, so the blocks at the right and
// bottom edges are partial.
constexpr int kWidth = 19;
constexpr int kHeight = 14;

// Smooth enough for a lossy encoder to keep close to; `salt` tells frames apart.
Rgba pattern(int x, int y, bool alpha, int salt = 0) {
    // Without salt no colour wraps: red ends at 216, green at 221, and blue runs from 200 down to
    // 63. With salt 40 red reaches 256 at x = 18 and wraps to 0, which is harmless as salted
    // frames are encoded losslessly. Alpha does wrap, and is 0 at pixel (0, 0).
    return {uint8_t(x * 12 + salt), uint8_t(y * 17), uint8_t(200 - x * 4 - y * 5 + salt),
            uint8_t(alpha ? (x * 13 + y * 9) % 256 : 255)};
}

// Rows are packed without padding, so the stride is kWidth * 4 = 76 bytes and a picture is 1064
// bytes; the encoders and the frame test rely on both.
Bytes patternPixels(bool alpha, int salt = 0) {
    Bytes rgba;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba p = pattern(x, y, alpha, salt);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    return rgba;
}

// Takes over a buffer that libwebp allocated: the bytes are copied, then released with the
// library's own function.
Bytes take(uint8_t* out, size_t size) {
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// The simple lossless encoder may change the colour under alpha 0, as at pixel (0, 0). The tests
// compare premultiplied values, where that colour is 0 anyway.
Bytes encodeStill(bool lossless, bool alpha) {
    const Bytes rgba = patternPixels(alpha);
    uint8_t* out = nullptr;
    const size_t size = lossless
                            ? WebPEncodeLosslessRGBA(rgba.data(), kWidth, kHeight, kWidth * 4, &out)
                            : WebPEncodeRGBA(rgba.data(), kWidth, kHeight, kWidth * 4, 90, &out);
    EXPECT_GT(size, 0u);
    return take(out, size);
}

// Two lossless frames; the second is a different picture.
Bytes encodeAnimation(bool alpha) {
    WebPAnimEncoderOptions options;
    EXPECT_TRUE(WebPAnimEncoderOptionsInit(&options));
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
    for (int frame = 0; frame < 2; ++frame) {
        WebPConfig config;
        EXPECT_TRUE(WebPConfigInit(&config));
        config.lossless = 1;
        // Keeps the colours under fully transparent pixels as they were given.
        config.exact = 1;
        WebPPicture picture;
        EXPECT_TRUE(WebPPictureInit(&picture));
        // Must be set before the import, which would otherwise convert the pixels to YUV and lose
        // the exact values.
        picture.use_argb = 1;
        picture.width = kWidth;
        picture.height = kHeight;
        const Bytes rgba = patternPixels(alpha, frame * 40);
        EXPECT_TRUE(WebPPictureImportRGBA(&picture, rgba.data(), kWidth * 4));
        // The third argument is the time at which the frame starts, in milliseconds: 0 and 100.
        EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, frame * 100, &config));
        WebPPictureFree(&picture);
    }
    // A null frame marks the end of the animation. Its time of 200 gives the second frame a
    // duration of 100 ms.
    EXPECT_TRUE(WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr));
    WebPData data;
    WebPDataInit(&data);
    EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    WebPAnimEncoderDelete(encoder);
    // The assembled data belongs to the library, so it is copied before being cleared.
    Bytes bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

Bytes withExif(const Bytes& webp, const Bytes& exif) {
    const WebPData in{webp.data(), webp.size()};
    // The 1 here and in WebPMuxSetChunk makes the mux copy its input, so it does not depend on the
    // caller's buffers.
    WebPMux* mux = WebPMuxCreate(&in, 1);
    EXPECT_TRUE(mux);
    const WebPData chunk{exif.data(), exif.size()};
    EXPECT_EQ(WebPMuxSetChunk(mux, "EXIF", &chunk, 1), WEBP_MUX_OK);
    WebPData out;
    WebPDataInit(&out);
    EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
    WebPMuxDelete(mux);
    Bytes bytes(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    return bytes;
}

// Colour under alpha 0 becomes 127 / 255 = 0, and under alpha 255 it stays as it is.
Rgba premultiplied(Rgba c) {
    for (int i = 0; i < 3; ++i) c[size_t(i)] = uint8_t((c[size_t(i)] * c[3] + 127) / 255);
    return c;
}

// encode is a plain function pointer, so the lambdas in the table capture nothing. The file is
// made when its test runs, and a failed expectation in the encoder counts against that test.
struct WebpCase {
    const char* name;
    Bytes (*encode)();
    RawPixelLayout layout;
    bool exact;  // lossless: the pattern itself; lossy: libwebp's own decode of the file
    bool alpha;
};

const WebpCase kCases[] = {
    {"lossless", [] { return encodeStill(true, false); }, RawPixelLayout::RGBX8888, true, false},
    {"lossless_alpha", [] { return encodeStill(true, true); }, RawPixelLayout::RGBA8888, true,
     true},
    {"lossy", [] { return encodeStill(false, false); }, RawPixelLayout::RGBX8888, false, false},
    {"lossy_alpha", [] { return encodeStill(false, true); }, RawPixelLayout::RGBA8888, false, true},
    {"animation_first_frame", [] { return encodeAnimation(true); }, RawPixelLayout::RGBA8888, true,
     true},
    {"animation_opaque", [] { return encodeAnimation(false); }, RawPixelLayout::RGBX8888, true,
     false},
};

void PrintTo(const WebpCase& c, std::ostream* out) {
    *out << c.name;
}

class WebpDecode : public testing::TestWithParam<WebpCase> {};

TEST_P(WebpDecode, EveryPixel) {
    const WebpCase& c = GetParam();
    const Bytes bytes = c.encode();
    std::string error;
    // No file here carries an orientation, so the decoder has to replace Left with Up itself.
    ImageOrientation orientation = ImageOrientation::Left;
    const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(orientation, ImageOrientation::Up);
    EXPECT_EQ(image->pixelLayout(), c.layout);
    ASSERT_EQ(image->width(), size_t(kWidth));
    ASSERT_EQ(image->height(), size_t(kHeight));

    // Stays null for lossless cases, which the loop uses to pick what to compare with; WebPFree
    // accepts null at the end.
    uint8_t* reference = nullptr;
    if (!c.exact) {
        int w = 0, h = 0;
        reference = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
        ASSERT_TRUE(reference);
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgba want = pattern(x, y, c.alpha);
            if (reference) {
                // The lossy check has two steps. Comparing with libwebp alone would pass if the
                // encoded picture were wrong from the start, so each channel must first be within
                // 48 of the pattern: 152 passes for 200, 151 does not.
                const Rgba lossy{
                    reference[(y * kWidth + x) * 4], reference[(y * kWidth + x) * 4 + 1],
                    reference[(y * kWidth + x) * 4 + 2], reference[(y * kWidth + x) * 4 + 3]};
                // Still the picture that was encoded...
                for (int i = 0; i < 4; ++i)
                    ASSERT_LE(std::abs(lossy[size_t(i)] - want[size_t(i)]), 48) << x << "," << y;
                want = lossy;  // ...and exactly what libwebp makes of it.
            }
            // The reference is straight RGBA, so it is premultiplied here, like the pattern.
            ASSERT_EQ(imagetest::texel(*image, size_t(x), size_t(y)), premultiplied(want))
                << "pixel " << x << "," << y;
        }
    WebPFree(reference);
}

INSTANTIATE_TEST_SUITE_P(Variants, WebpDecode, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WebpDecodeExif, OrientationFromTheExifChunk) {
    const Bytes plain = encodeStill(true, false);
    // The chunk holds the TIFF structure; some writers keep the "Exif\0\0" prefix as well.
    const Bytes motorola = imagetest::exifPayload(6, true);
    // Values 6 and 3 are the EXIF orientations expected as Right and Down. The first payload loses
    // its six-byte prefix in the table, the second keeps it, so both forms are covered. The third
    // is a TIFF header cut off after its signature: the picture must still decode, as Up.
    const Bytes intel = imagetest::exifPayload(3, false);
    const struct {
        Bytes exif;
        ImageOrientation want;
    } cases[] = {
        {Bytes(motorola.begin() + 6, motorola.end()), ImageOrientation::Right},
        {intel, ImageOrientation::Down},
        {Bytes{'I', 'I', 42, 0}, ImageOrientation::Up},
    };
    for (const auto& c : cases) {
        const Bytes bytes = withExif(plain, c.exif);
        std::string error;
        ImageOrientation orientation = ImageOrientation::Left;
        const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(orientation, c.want);
        // The pixels stay in stored order whatever the orientation says: (3, 2) is 36, 34, 178 in
        // each case.
        EXPECT_EQ(imagetest::texel(*image, 3, 2), pattern(3, 2, false));
    }
}

TEST(WebpDecodeRefusals, OneLineReasons) {
    std::string error;
    for (const Bytes& bytes : {encodeStill(false, true), encodeAnimation(true)}) {
        // The first 12 bytes are "RIFF", the size and "WEBP", so even the shortest cut is
        // recognisable as WebP.
        for (size_t n = 12; n < bytes.size(); n += 5) {
            EXPECT_FALSE(Image::decodeMemory(bytes.data(), n, &error)) << n << " bytes";
            EXPECT_EQ(error.rfind("WebP: ", 0), 0u) << error;
        }
    }
    // A lossless header declaring 16384 x 16384: within each side's cap, over the pixel cap.
    Bytes huge = encodeStill(true, false);
    ASSERT_EQ(huge[15], 'L');  // VP8L: signature byte, then 14-bit width - 1 and height - 1
    // The signature byte is at 20, and the packed sides start at 21, lowest bits first. Two 14-bit
    // fields of 16383 fill 28 bits: three bytes of 0xFF and the low half of the fourth.
    const uint32_t sides = 16383u | 16383u << 14;
    huge[21] = uint8_t(sides), huge[22] = uint8_t(sides >> 8), huge[23] = uint8_t(sides >> 16);
    // The upper four bits hold the alpha flag and the version, so they are kept.
    huge[24] = uint8_t((huge[24] & 0xF0) | (sides >> 24));
    EXPECT_FALSE(Image::decodeMemory(huge.data(), huge.size(), &error));
    EXPECT_EQ(error.rfind("WebP: image too large", 0), 0u) << error;
}

using testsupport::kSanitized;

// A valid animation on an 8192 x 8192 canvas needs two canvases of 256 MiB from the library.
// Under an address-space limit that leaves no room for them, the reason is the memory, not the
// file. Decoded in a child, whose limit ends with it.
TEST(WebpDecodeRefusals, AnAnimationShortOfMemorySaysSo) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit does not work with shadow memory";
    Bytes bytes = encodeAnimation(true);
    // The offsets below hold when the extended header comes first: its tag is at 12, its size at
    // 16, its flags at 20, and the canvas width and height at 24 and 27.
    ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "VP8X");
    for (size_t at : {24u, 27u}) {  // canvas width - 1 and height - 1, 24 bits each
        // 8191 is 0x1FFF, so the bytes are FF, 1F and 00. The frames stay 19 x 14 at most and
        // still fit the larger canvas.
        const uint32_t side = 8192 - 1;
        bytes[at] = uint8_t(side), bytes[at + 1] = uint8_t(side >> 8), bytes[at + 2] = 0;
    }
    long sizeKiB = 0;
    std::ifstream status("/proc/self/status");
    // The line gives the address space in use, in KiB; stol skips the blanks before the number and
    // stops at the unit after it.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) sizeKiB = std::stol(line.substr(7));
    ASSERT_GT(sizeKiB, 0);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Leaves 128 MiB beyond what the process already uses, too little for a single canvas of
        // 8192 * 8192 * 4 bytes = 256 MiB. The child starts with the parent's address space, so
        // the size measured before the fork holds for it.
        const rlim_t limit = rlim_t(sizeKiB + 128 * 1024) * 1024;
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_AS, &bound);
        // If the decode succeeds and leaves this text alone, the parent sees "decoded" and fails;
        // a child that crashes sends nothing, which fails as well.
        std::string error = "decoded";
        Image::decodeMemory(bytes.data(), bytes.size(), &error);
        (void)!write(pipeEnds[1], error.data(), error.size());
        // Ends the child without running the exit handlers or flushing the output buffers it
        // inherited from the test program.
        _exit(0);
    }
    // While the parent holds its own write end open, read() never reports the end of the data and
    // the loop below would hang.
    close(pipeEnds[1]);
    std::string error;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int childStatus = 0;
    // Reaps the child. Its status is not checked, since the text from the pipe decides the test.
    waitpid(child, &childStatus, 0);
    EXPECT_EQ(error, "WebP: out of memory");
}

}  // namespace

namespace {

// Every frame of an animation, premultiplied, with the time each shows.
TEST(WebpFrames, EveryFrameAndItsDuration) {
    const Bytes webp = encodeAnimation(true);
    std::string error;
    const auto frames = decodePictureFrames(webp.data(), webp.size(), &error);
    ASSERT_TRUE(frames) << error;
    ASSERT_EQ(frames->count(), 2u);
    // The differences between the times given to the encoder: 100 - 0 and 200 - 100.
    EXPECT_EQ(frames->delaysMs, (std::vector<uint32_t>{100, 100}));
    ASSERT_EQ(frames->size, size_t(2 * kWidth * kHeight * 4));
    for (int frame = 0; frame < 2; ++frame) {
        // Each frame is expected as a whole canvas of 1064 bytes, one after the other, although
        // the encoder may store just the rectangle that changed.
        const Bytes straight = patternPixels(true, frame * 40);
        for (size_t i = 0; i < straight.size(); i += 4) {
            const Rgba want =
                premultiplied({straight[i], straight[i + 1], straight[i + 2], straight[i + 3]});
            const uint8_t* got = frames->pixels.get() + size_t(frame) * straight.size() + i;
            ASSERT_EQ((Rgba{got[0], got[1], got[2], got[3]}), want) << frame << " " << i / 4;
        }
    }
}

}  // namespace
