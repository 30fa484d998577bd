// Input that is not a usable image answers null with a one-line reason, quickly, never crashing
// and never reading past the bytes given (the sanitizer build checks the last part).

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>

#include "raster/Image.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

std::vector<uint8_t> smallPng() {
    imagetest::PngOptions o;
    o.width = 5;
    o.height = 4;
    std::vector<uint8_t> rows(5 * 4 * 4);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13);
    return imagetest::encodePng(o, rows);
}

std::vector<uint8_t> smallJpeg() {
    std::vector<uint8_t> pixels(24 * 16 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    return imagetest::encodeJpeg(24, 16, 3, pixels, 90);
}

// A well-formed PNG whose header declares another size.
std::vector<uint8_t> pngDeclaring(uint32_t width, uint32_t height) {
    return imagetest::withPngSize(smallPng(), width, height);
}

std::vector<uint8_t> jpegDeclaring(uint16_t width, uint16_t height) {
    auto bytes = smallJpeg();
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // start of frame: length, precision, H, W
            bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no SOF0 marker";
    return bytes;
}

// Decodes from a heap block of exactly `size` bytes.
std::shared_ptr<Image> decodeExact(const std::vector<uint8_t>& bytes, size_t size,
                                   std::string* error) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(size), exact.get());
    return Image::decodeMemory(exact.get(), size, error);
}

void expectRefused(const std::shared_ptr<Image>& image, const std::string& error,
                   const std::string& mentions, const std::string& what) {
    EXPECT_FALSE(image) << what;
    EXPECT_NE(error.find(mentions), std::string::npos) << what << ": \"" << error << "\"";
    EXPECT_EQ(error.find('\n'), std::string::npos) << what;
}

TEST(BadInput, FilesThatAreNotImages) {
    imagetest::TempDir dir;
    imagetest::writeFile(dir.path() / "empty.png", {});
    imagetest::writeFile(dir.path() / "garbage.png", std::vector<uint8_t>(5000, 0x5A));
    std::filesystem::create_directory(dir.path() / "folder.png");
    const struct {
        std::string file;
        const char* mentions;
    } cases[] = {
        {"missing.png", "No such file"},
        {"empty.png", "empty"},
        {"garbage.png", "not a PNG, JPEG"},
        {"folder.png", "directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        ImageOrientation orientation = ImageOrientation::Left;
        const auto image = Image::decodeFile(dir.file(c.file), &error, &orientation);
        expectRefused(image, error, c.mentions, c.file);
        EXPECT_EQ(orientation, ImageOrientation::Up);
    }
}

TEST(BadInput, HugeDeclaredSizesAreRefusedBeforeAllocating) {
    imagetest::TempDir dir;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"PNG 100000 x 100000", pngDeclaring(100000, 100000)},
        {"PNG 16385 x 1", pngDeclaring(16385, 1)},
        {"PNG 16384 x 8192 (too many pixels)", pngDeclaring(16384, 8192)},
        {"JPEG 60000 x 60000", jpegDeclaring(60000, 60000)},
        {"JPEG 1 x 20000", jpegDeclaring(1, 20000)},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / "huge";
        imagetest::writeFile(path, c.bytes);
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        const auto image = Image::decodeFile(path.string(), &error);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        expectRefused(image, error, "too large", c.what);
        // Not a speed figure, only a bound against work on the declared size: a refusal takes
        // microseconds, and a second leaves room for any load.
        EXPECT_LT(elapsed, std::chrono::seconds(1)) << c.what;
    }
    // Exactly at the caps is still allowed past the size check (the data then runs short).
    std::string error;
    const auto bytes = pngDeclaring(16384, 4096);
    EXPECT_FALSE(Image::decodeMemory(bytes.data(), bytes.size(), &error));
    EXPECT_EQ(error.find("too large"), std::string::npos) << error;
}

TEST(BadInput, EveryTruncationFails) {
    for (const auto& [format, bytes] : {std::pair{"PNG", smallPng()}, {"JPEG", smallJpeg()}}) {
        std::string error;
        ASSERT_TRUE(decodeExact(bytes, bytes.size(), &error)) << format << ": " << error;
        for (size_t size = 0; size < bytes.size(); ++size) {
            error.clear();
            const auto image = decodeExact(bytes, size, &error);
            EXPECT_FALSE(image) << format << " cut to " << size << " of " << bytes.size();
            EXPECT_FALSE(error.empty()) << format << " cut to " << size;
        }
    }
    // libjpeg only warns about a truncated stream (and makes up the rest): that must fail.
    const auto jpeg = smallJpeg();
    std::string error;
    EXPECT_FALSE(decodeExact(jpeg, jpeg.size() - 40, &error));
    EXPECT_NE(error.find("Premature end"), std::string::npos) << error;
}

TEST(BadInput, CorruptedDataFails) {
    auto png = smallPng();
    png[png.size() - 20] ^= 0x40;  // inside the image data: the chunk's CRC no longer matches
    std::string error;
    expectRefused(Image::decodeMemory(png.data(), png.size(), &error), error, "PNG",
                  "PNG with a damaged chunk");

    const uint8_t gifHead[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0, 0};
    expectRefused(Image::decodeMemory(gifHead, sizeof gifHead, &error), error,
                  "GIF: ", "a GIF cut short");
    const uint8_t garbage[] = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
    expectRefused(Image::decodeMemory(garbage, sizeof garbage, &error), error, "not a PNG",
                  "another format");
    expectRefused(Image::decodeMemory(nullptr, 0, &error), error, "no data", "no bytes");
}

// The process's peak resident memory since the last reset (VmHWM).
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(BadInput, HugeAncillaryChunksAreSkippedInBoundedMemory) {
    constexpr size_t kChunk = size_t{16} << 20;
    std::vector<uint8_t> text(kChunk, 'a');
    std::memcpy(text.data(), "Comment", 8);  // keyword, NUL, then the text
    std::vector<uint8_t> priv(kChunk, 0x17);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"tEXt", imagetest::withPngChunk(smallPng(), "tEXt", text)},
        {"private chunk", imagetest::withPngChunk(smallPng(), "prIv", priv)},
        {"eXIf", imagetest::withPngChunk(smallPng(), "eXIf", priv)},
        {"many small chunks",
         [] {
             auto png = smallPng();
             for (int i = 0; i < 3000; ++i)
                 png = imagetest::withPngChunk(std::move(png), "tEXt", {'k', 0, 'v'});
             return png;
         }()},
    };
    text = {};
    priv = {};
    for (const auto& c : cases) {
        resetPeakResident();
        const long before = peakResidentKiB();
        std::string error;
        const auto image = Image::decodeMemory(c.bytes.data(), c.bytes.size(), &error);
        EXPECT_TRUE(image) << c.what << ": " << error;  // the pixels are still good
        EXPECT_LT(peakResidentKiB() - before, 4 * 1024) << c.what;
    }
}

// From a file too: the decoder reads past what it skips instead of holding the whole file.
TEST(BadInput, HugeChunksInAFileAreReadPastNotKept) {
    imagetest::TempDir dir;
    const std::string path = dir.file("commented.png");
    {
        std::vector<uint8_t> text(size_t{64} << 20, 'a');
        std::memcpy(text.data(), "Comment", 8);
        imagetest::writeFile(path, imagetest::withPngChunk(smallPng(), "tEXt", text));
    }
    resetPeakResident();
    const long before = peakResidentKiB();
    std::string error;
    EXPECT_TRUE(Image::decodeFile(path, &error)) << error;
    EXPECT_LT(peakResidentKiB() - before, 8 * 1024);

    // And a file that ends early ends the read with the reason.
    const auto whole = smallPng();
    imagetest::writeFile(path, std::vector<uint8_t>(whole.begin(), whole.end() - 30));
    EXPECT_FALSE(Image::decodeFile(path, &error));
    EXPECT_EQ(error, "PNG: truncated data");
}

}  // namespace
