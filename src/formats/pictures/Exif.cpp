/*
 * Finds the orientation value in EXIF data and maps it to an ImageOrientation.
 * exifOrientationValue insists on the "Exif" prefix and hands over to exifOrientationFromTiff,
 * which strips the prefix if present, picks the byte order and walks the first directory.
 * Malformed data gives 0, which orientationFromExif turns into Up.
 */
#include "formats/pictures/Exif.h"

#include <cstring>

#include "core/ByteOrder.h"

namespace platform {
namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// Reads TIFF integers in the byte order the header announced.
struct TiffReader {
    const uint8_t* data;
    size_t size;
    bool bigEndian;

    // Subtracts instead of adding, so a huge offset cannot wrap round: with size 20, offset 18 has
    // room for 2 bytes but not for 4.
    bool has(size_t offset, size_t length) const {
        return offset <= size && length <= size - offset;
    }
    // Neither reader checks bounds, so has() or the 8-byte minimum must cover the offset first.
    uint16_t u16(size_t offset) const {
        return bigEndian ? be16(data + offset) : le16(data + offset);
    }
    uint32_t u32(size_t offset) const {
        return bigEndian ? be32(data + offset) : le32(data + offset);
    }
};

}  // namespace

int exifOrientationValue(const uint8_t* payload, size_t size) {
    if (!payload || size < sizeof kExifHeader + 8) return 0;
    if (std::memcmp(payload, kExifHeader, sizeof kExifHeader) != 0) return 0;
    return exifOrientationFromTiff(payload, size);
}

int exifOrientationFromTiff(const uint8_t* data, size_t size) {
    if (data && size >= sizeof kExifHeader &&
        std::memcmp(data, kExifHeader, sizeof kExifHeader) == 0)
        data += sizeof kExifHeader, size -= sizeof kExifHeader;
    if (!data || size < 8) return 0;
    TiffReader tiff{data, size, false};
    if (std::memcmp(tiff.data, "II", 2) == 0)
        tiff.bigEndian = false;
    else if (std::memcmp(tiff.data, "MM", 2) == 0)
        tiff.bigEndian = true;
    else
        return 0;
    if (tiff.u16(2) != 42) return 0;

    // Offsets count from the byte-order mark, after any "Exif" prefix.
    const size_t ifd = tiff.u32(4);
    if (!tiff.has(ifd, 2)) return 0;
    const size_t count = tiff.u16(ifd);
    for (size_t i = 0; i < count; ++i) {
        // The directory is a 2-byte count, then 12-byte entries: with ifd 8, entry 1 starts at 8 +
        // 2 + 12 = 22.
        const size_t entry = ifd + 2 + i * 12;
        if (!tiff.has(entry, 12)) return 0;
        if (tiff.u16(entry) != kOrientationTag) continue;
        const uint16_t type = tiff.u16(entry + 2);
        if (tiff.u32(entry + 4) < 1) return 0;
        // A value of 4 bytes or less sits in the entry itself, at its start.
        uint32_t value = 0;
        // The type decides the width read: a big-endian short 6 is stored as 00 06 00 00, which a
        // 32-bit read would take for 393216.
        if (type == kTypeShort)
            value = tiff.u16(entry + 8);
        else if (type == kTypeLong)
            value = tiff.u32(entry + 8);
        else
            return 0;
        return value >= 1 && value <= 8 ? int(value) : 0;
    }
    return 0;
}

ImageOrientation orientationFromExif(int value) {
    // Indexed by the EXIF value, 1 to 8; 0 stands for none.
    constexpr ImageOrientation kByValue[9] = {
        ImageOrientation::Up,           ImageOrientation::Up,
        ImageOrientation::UpMirrored,   ImageOrientation::Down,
        ImageOrientation::DownMirrored, ImageOrientation::LeftMirrored,
        ImageOrientation::Right,        ImageOrientation::RightMirrored,
        ImageOrientation::Left,
    };
    return value >= 1 && value <= 8 ? kByValue[value] : ImageOrientation::Up;
}

}  // namespace platform
