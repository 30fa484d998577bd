// The picture readers, one a format, recognised by their first bytes whatever the file is called:
// where Image::decodeMemory and Image::decodeFile find them.

#include <string_view>
#include <vector>

#include "formats/pictures/AvifDecoder.h"
#include "formats/pictures/BmpDecoder.h"
#include "formats/pictures/DeepPictures.h"
#include "formats/pictures/ExrDecoder.h"
#include "formats/pictures/FileBytes.h"
#include "formats/pictures/GifDecoder.h"
#include "formats/pictures/HeifDecoder.h"
#include "formats/pictures/JpegDecoder.h"
#include "formats/pictures/JxlDecoder.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/pictures/PngDecoder.h"
#include "formats/pictures/PnmDecoder.h"
#include "formats/pictures/PsdDecoder.h"
#include "formats/pictures/QoiDecoder.h"
#include "formats/pictures/RadianceDecoder.h"
#include "formats/pictures/SvgDecoder.h"
#include "formats/pictures/TgaDecoder.h"
#include "formats/pictures/TiffDecoder.h"
#include "formats/pictures/WebpDecoder.h"
#include "raster/Image.h"

namespace platform {
namespace {

// Recognised by their first bytes, whatever the file is called. `names` are the formats a row
// reads, as the unknown-format line and the tool's help list them.
struct Format {
    // Several names in one row are separated by exactly a comma and a space, which
    // pictureFormatNames splits on.
    const char* names;
    bool (*matches)(const uint8_t* bytes, size_t size);
    // Also serves as the row's identity: the code below compares it with decodeSvg to learn
    // whether a file is SVG.
    std::shared_ptr<Image> (*decode)(const uint8_t* bytes, size_t size, std::string* error,
                                     ImageOrientation* orientation, FailureKind* kind);
};

// clang-format off
constexpr Format kFormats[] = {
    {"PNG", hasPngSignature, decodePng},
    {"JPEG", hasJpegSignature, decodeJpeg},
    {"GIF", hasGifSignature, decodeGif},
    {"BMP", hasBmpSignature, decodeBmp},
    {"ICO, CUR", hasIcoSignature, decodeIco},
    {"TIFF", hasTiffSignature, decodeTiff},
    {"WebP", hasWebpSignature, decodeWebp},
    {"Radiance HDR", hasRadianceSignature, decodeRadiance},
    {"OpenEXR", hasExrSignature, decodeExr},
    {"PBM, PGM, PPM, PAM, PFM", hasPnmSignature, decodePnm},
    {"QOI", hasQoiSignature, decodeQoi},
    {"PSD, PSB", hasPsdSignature, decodePsd},
    // AVIF before HEIF: an AVIF file is a HEIF file too, and may name HEIF's brands.
    {"AVIF", hasAvifSignature, decodeAvif},
    {"HEIF, HEIC", hasHeifSignature, decodeHeif},
    {"JPEG XL", hasJxlSignature, decodeJxl},
    // Text, after every binary signature.
    {"SVG", hasSvgSignature, decodeSvg},
    // TGA has no signature: its header is checked for consistency, after every format that has one.
    {"TGA", hasTgaSignature, decodeTga},
};
// clang-format on

// Enough for every signature above, and for a PNG's size in its first chunk.
constexpr size_t kSignatureBytes = 24;

// The first matching row wins, which is why the table's order matters. The pointer leads into the
// static table, so it stays valid and nobody frees it; null means that no row matched.
const Format* recognise(const uint8_t* bytes, size_t size) {
    for (const Format& format : kFormats)
        if (format.matches(bytes, size)) return &format;
    return nullptr;
}

// "not a PNG, JPEG, ... or TGA image", from the table.
const std::string& unknownFormat() {
    // Built on first use and kept for the life of the program, so openPicture can pass on its
    // c_str() without holding a copy.
    static const std::string line = [] {
        const std::vector<std::string>& names = pictureFormatNames();
        std::string out = "not a ";
        // Nothing goes before the first name, " or " before the last and a comma before the
        // others: names A, B and C give "A, B or C".
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
        return out + " image";
    }();
    return line;
}

}  // namespace

const std::vector<std::string>& pictureFormatNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Format& format : kFormats) {
            std::string_view row = format.names;
            // For "ICO, CUR" the separator is found at 3: "ICO" is added, five characters are
            // dropped and "CUR" remains. With no further separator the loop ends, and the line
            // after it adds the rest. A row with a single name skips the loop.
            for (size_t comma; (comma = row.find(", ")) != std::string_view::npos;
                 row.remove_prefix(comma + 2))
                out.emplace_back(row.substr(0, comma));
            out.emplace_back(row);
        }
        return out;
    }();
    return names;
}

std::shared_ptr<Image> Image::decodeMemory(const uint8_t* bytes, size_t size, std::string* error,
                                           ImageOrientation* orientation, FailureKind* kind) {
    // Set before any return, so a caller that reads the orientation after a failure still finds a
    // defined value.
    if (orientation) *orientation = ImageOrientation::Up;
    // Missing data is reported as Corrupt, while bytes that no reader recognises are Unsupported
    // further down.
    if (!bytes || size == 0) {
        if (error) *error = "no data";
        setFailureKind(kind, FailureKind::Corrupt);
        return nullptr;
    }
    const Format* format = recognise(bytes, size);
    // The chosen reader's answer is final, a null one included: no later row is tried after a
    // failed decode.
    if (format) return format->decode(bytes, size, error, orientation, kind);
    if (error) *error = unknownFormat();
    setFailureKind(kind, FailureKind::Unsupported);
    return nullptr;
}

namespace {

// The file at `path` opened and its first bytes recognised as a picture's; no file after the
// reason. The orientation starts upright.
RecognisedFile openPicture(const std::string& path, std::string* error,
                           ImageOrientation* orientation, FailureKind* kind) {
    // Done here because openRecognisedFile is not given the orientation, and some paths after it,
    // such as decodeSvgAt, are not either; they rely on this value.
    if (orientation) *orientation = ImageOrientation::Up;
    return openRecognisedFile(
        path, kSignatureBytes,
        [](const uint8_t* bytes, size_t size) { return recognise(bytes, size) != nullptr; },
        unknownFormat().c_str(), error, kind);
}

}  // namespace

namespace {

// An SVG picture at `sides` when they are given; anything else as decodeMemory decodes it.
std::shared_ptr<Image> decodeOpened(RecognisedFile opened, VectorSides sides, std::string* error,
                                    ImageOrientation* orientation, FailureKind* kind) {
    // A PNG is decoded as it is read, so skipped chunks of any size cost nothing. The other
    // decoders take the whole file in memory.
    if (hasPngSignature(opened.head.data(), opened.head.size()))
        return decodePngFile(*opened.file, opened.head, error, orientation, kind);
    // `opened` is moved from here, so its head and file must not be used after this line; the PNG
    // branch above has already returned.
    const FileBytes file = readRest(std::move(opened), error, kind);
    if (!file.bytes) return nullptr;
    const Format* format = recognise(file.bytes.get(), file.size);
    // One non-zero side is enough to ask for a size. For other formats the sides are ignored and
    // the picture comes out as decodeMemory gives it.
    if ((sides.width || sides.height) && format && format->decode == decodeSvg)
        return decodeSvgAt(file.bytes.get(), file.size, sides, error, kind);
    return Image::decodeMemory(file.bytes.get(), file.size, error, orientation, kind);
}

}  // namespace

std::shared_ptr<Image> Image::decodeFile(const std::string& path, std::string* error,
                                         ImageOrientation* orientation, FailureKind* kind) {
    RecognisedFile opened = openPicture(path, error, orientation, kind);
    // openPicture has been given `error` and `kind`, so there is nothing left to report; the same
    // holds in the functions below.
    if (!opened.file) return nullptr;
    return decodeOpened(std::move(opened), {}, error, orientation, kind);
}

// The same path as Image::decodeFile, except that the sides reach decodeOpened, where only an SVG
// picture uses them.
std::shared_ptr<Image> decodeFileAtVectorSides(const std::string& path, VectorSides sides,
                                               std::string* error, ImageOrientation* orientation,
                                               FailureKind* kind) {
    RecognisedFile opened = openPicture(path, error, orientation, kind);
    if (!opened.file) return nullptr;
    return decodeOpened(std::move(opened), sides, error, orientation, kind);
}

// Only a JPEG is decoded toward fitSide. Other formats come back at the size their reader gives,
// so the caller must still be ready to scale the answer down.
std::shared_ptr<Image> Image::decodeFileToFit(const std::string& path, uint32_t fitSide,
                                              StoredSides* stored, std::string* error,
                                              ImageOrientation* orientation, FailureKind* kind) {
    RecognisedFile opened = openPicture(path, error, orientation, kind);
    if (!opened.file) return nullptr;
    std::shared_ptr<Image> image;
    if (hasPngSignature(opened.head.data(), opened.head.size())) {
        image = decodePngFile(*opened.file, opened.head, error, orientation, kind);
    } else {
        const FileBytes file = readRest(std::move(opened), error, kind);
        if (!file.bytes) return nullptr;
        // Returns directly because decodeJpegToFit fills *stored itself. The image may be a
        // reduced one: an 8000 x 6000 picture decoded at 1/8 is 1000 x 750, and the assignment at
        // the end would report those sides as the stored ones.
        if (hasJpegSignature(file.bytes.get(), file.size))
            return decodeJpegToFit(file.bytes.get(), file.size, fitSide, stored, error, orientation,
                                   kind);
        image = decodeMemory(file.bytes.get(), file.size, error, orientation, kind);
    }
    // No reduced scale was asked for on these paths, so the image's own sides are reported. After
    // a failure *stored is left untouched here.
    if (image && stored) *stored = {image->width(), image->height()};
    return image;
}

// A null answer has two meanings: the picture is in *deep, or the decode failed and *deep is
// empty. Callers must look at *deep before treating null as an error. `deep` itself must not be
// null, since it is cleared at once.
std::shared_ptr<Image> decodeFileKeepingDepth(const std::string& path, DeepImage* deep,
                                              std::string* error, ImageOrientation* orientation,
                                              FailureKind* kind, VectorSides sides) {
    *deep = DeepImage{};
    RecognisedFile opened = openPicture(path, error, orientation, kind);
    if (!opened.file) return nullptr;
    // The head and the open file go in together: the decoder starts with the bytes already read
    // and takes the rest from the file as it needs them.
    if (hasPngSignature(opened.head.data(), opened.head.size()))
        return decodePngKeepingDepth(opened.head.data(), opened.head.size(), &*opened.file, deep,
                                     error, orientation, kind);
    const FileBytes file = readRest(std::move(opened), error, kind);
    if (!file.bytes) return nullptr;
    // Radiance and OpenEXR pictures have no 8-bit answer here: the result goes to *deep, a failure
    // to `error` and `kind`, and null is returned either way.
    if (hasRadianceSignature(file.bytes.get(), file.size)) {
        decodeRadianceDeep(file.bytes.get(), file.size, deep, error, kind);
        return nullptr;
    }
    if (hasExrSignature(file.bytes.get(), file.size)) {
        decodeExrDeep(file.bytes.get(), file.size, deep, error, kind);
        return nullptr;
    }
    if (hasPsdSignature(file.bytes.get(), file.size))
        return decodePsdKeepingDepth(file.bytes.get(), file.size, deep, error, orientation, kind);
    if (hasPnmSignature(file.bytes.get(), file.size))
        return decodePnmKeepingDepth(file.bytes.get(), file.size, deep, error, orientation, kind);
    // AVIF has to stay ahead of HEIF in this chain as in the table, because an AVIF file can match
    // the HEIF test too. The table's order does not protect these separate checks.
    if (hasAvifSignature(file.bytes.get(), file.size))
        return decodeAvifKeepingDepth(file.bytes.get(), file.size, deep, error, orientation, kind);
    if (hasHeifSignature(file.bytes.get(), file.size))
        return decodeHeifKeepingDepth(file.bytes.get(), file.size, deep, error, orientation, kind);
    if (hasJxlSignature(file.bytes.get(), file.size))
        return decodeJxlKeepingDepth(file.bytes.get(), file.size, deep, error, orientation, kind);
    if (hasTiffSignature(file.bytes.get(), file.size))
        return decodeTiffKeepingDepth(file.bytes.get(), file.size, deep, error, orientation, kind);
    // Reached by formats without a branch above, such as JPEG, GIF or SVG. They give an ordinary
    // Image and leave *deep empty.
    const Format* format = recognise(file.bytes.get(), file.size);
    if ((sides.width || sides.height) && format && format->decode == decodeSvg)
        return decodeSvgAt(file.bytes.get(), file.size, sides, error, kind);
    return Image::decodeMemory(file.bytes.get(), file.size, error, orientation, kind);
}

}  // namespace platform
