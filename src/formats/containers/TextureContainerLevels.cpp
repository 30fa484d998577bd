// The checks and copies every texture file reader shares: a file's level 0 and smaller levels,
// checked against the image caps and the file's end, copied into TextureContainer's form.

#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "core/PowerOfTwo.h"
#include "formats/containers/TextureContainerParse.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform::container {
namespace {

// A level of a level index must hold exactly the bytes its size takes in the layout: a chain whose
// sizes do not halve, or a level cut short, shows up here.
bool checkIndexed(const Parsed& p, uint32_t level, uint32_t width, uint32_t height, Refusal* why,
                  uint32_t images = 1) {
    const StoredLevel& stored = p.index[level];
    const uint64_t needed = textureLevelBytes(p.layout, width, height) * images;
    // A zstd level's stored length is its compressed size, so only its uncompressed length can be
    // compared with the layout. For 4 x 4 RGBA8888 with 6 images, either kind must come to 4 * 4 *
    // 4 * 6 = 384 bytes.
    const uint64_t holds = stored.zstd ? stored.uncompressedLength : stored.length;
    if (holds != needed)
        return refuse(why, format("level %u holds %llu bytes, not the %llu of %s%u x %u %s", level,
                                  (unsigned long long)holds, (unsigned long long)needed,
                                  images > 1 ? format("%u images of ", images).c_str() : "", width,
                                  height, textureLayoutFacts(p.layout).name));
    return true;
}

// One level of a level index, expanded when it is zstd-compressed: it must expand to exactly
// the length checkIndexed agreed to, which bounds what is allocated.
bool copyIndexed(const Parsed& p, uint32_t level, uint32_t width, uint32_t height,
                 std::unique_ptr<uint8_t[]>* out, size_t* outSize, Refusal* why,
                 uint32_t images = 1) {
    // This has to come first: the memcpy below takes *outSize bytes from stored.data, and that
    // equals stored.length only because checkIndexed compared the two.
    if (!checkIndexed(p, level, width, height, why, images)) return false;
    const StoredLevel& stored = p.index[level];
    *outSize = size_t(textureLevelBytes(p.layout, width, height) * images);
    *out = pixelrows::allocate(*outSize);
    if (!*out) return refuse(why, "out of memory", FailureKind::OutOfMemory);
    if (!stored.zstd) {
        std::memcpy(out->get(), stored.data, *outSize);
        return true;
    }
    const size_t got = ZSTD_decompress(out->get(), *outSize, stored.data, size_t(stored.length));
    if (ZSTD_isError(got))
        return refuse(why, format("level %u does not expand to its stated %zu bytes (zstd: %s)",
                                  level, *outSize, ZSTD_getErrorName(got)));
    // ZSTD_decompress returns the count it wrote and can succeed with less than the buffer holds,
    // which would leave the end of the level unfilled.
    if (got != *outSize)
        return refuse(
            why, format("level %u expands to %zu bytes, not its stated %zu", level, got, *outSize));
    return true;
}

// The bytes a KTX 1.1 level must say it holds: its rows each padded to 4 bytes, or its blocks.
uint64_t ktxLevelBytes(const Parsed& p, uint32_t width, uint32_t height) {
    const auto& facts = textureLayoutFacts(p.layout);
    if (facts.compressed()) return textureLevelBytes(facts, width, height);
    const uint64_t row = uint64_t(width) * facts.bytesPerBlock;
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: a row of 5 two-byte
    // pixels is 10 bytes and takes 12, so 3 such rows take 36.
    return ((row + 3) & ~uint64_t{3}) * height;
}

// A KTX 1.1 level's byte count, in the file's byte order.
uint32_t ktxByteCount(const Parsed& p, const uint8_t* at) {
    return p.swapFields ? swap32(le32(at)) : le32(at);
}

// A level that says it holds fewer bytes than its size takes would be filled from whatever
// follows it: the next level's byte count and rows.
bool checkKtxByteCount(const Parsed& p, uint32_t level, uint32_t count, uint32_t width,
                       uint32_t height, Refusal* why) {
    const uint64_t needed = ktxLevelBytes(p, width, height);
    // A larger count is accepted: the copies go by the layout's size, and the count then only
    // tells where the next level begins.
    if (count < needed)
        return refuse(why, format("level %u holds %u bytes, fewer than the %llu of %u x %u %s",
                                  level, count, (unsigned long long)needed, width, height,
                                  textureLayoutFacts(p.layout).name));
    return true;
}

// Stored pixels rearranged into the layout's fields.
void remapPixels(const Parsed& p, const uint8_t* data, size_t pixels, uint8_t* out) {
    // Each pixel is read little-endian into a 32-bit word, cut up by the stored masks and put
    // together again at the layout's shifts. Stored bytes 0x10, 0x20, 0x30 give the word 0x302010,
    // from which a field with mask 0xFF0000 and shift 16 takes 0x30.
    const ChannelRemap& remap = p.remap;
    const auto& facts = textureLayoutFacts(p.layout);
    const PixelChannels& channels = *facts.channels;
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t stored = 0;
        for (size_t k = 0; k < remap.storedBytes; ++k)
            stored |= uint32_t(data[i * remap.storedBytes + k]) << (8 * k);
        uint32_t value = 0;
        for (uint8_t f = 0; f < channels.count; ++f) {
            const ChannelBits& field = channels.fields[f];
            const ChannelRemap::Field& from = remap.fields[f];
            // A field the file has no bits for is filled with ones, so a missing 8-bit alpha
            // becomes (1 << 8) - 1 = 255, which is opaque.
            const uint32_t v = from.storedMask ? (stored & from.storedMask) >> from.storedShift
                                               : (1u << field.bits) - 1;
            // The mask keeps a stored field wider than the layout's from spilling into its
            // neighbour.
            value |= (v << field.shift) & field.mask();
        }
        for (size_t k = 0; k < facts.bytesPerBlock; ++k)
            out[i * facts.bytesPerBlock + k] = uint8_t(value >> (8 * k));
    }
}

// One stored image copied into level 0's form: rows tightly packed, 16-bit pixels native.
void copyInto(const Parsed& p, const uint8_t* data, size_t rowStride, uint32_t width,
              uint32_t height, uint8_t* out, size_t outSize) {
    // The source is one of three: pixels to remap, which are read as tightly packed; rows with a
    // stride, whose padding is dropped; or data already in the final form, blocks included.
    // Nothing here tests bounds, so the caller must have checked that data holds the bytes.
    if (p.remap.storedBytes) {
        remapPixels(p, data, size_t(width) * height, out);
    } else if (rowStride) {
        const size_t row = size_t(width) * bytesPerPixel(p.layout);
        for (size_t y = 0; y < height; ++y) std::memcpy(out + y * row, data + y * rowStride, row);
    } else {
        std::memcpy(out, data, outSize);
    }
    // Done on the copy, once its rows are tight, so each pair of bytes is one 16-bit value; i + 1
    // < outSize keeps the last pair inside the buffer.
    if (p.swap16)
        for (size_t i = 0; i + 1 < outSize; i += 2) std::swap(out[i], out[i + 1]);
}

// The caller must have settled the bounds: checkLevel0 does so for level 0, copySmallerLevels for
// the rest.
bool copyLevel(const Parsed& p, const uint8_t* data, size_t rowStride, uint32_t width,
               uint32_t height, std::unique_ptr<uint8_t[]>* out, size_t* outSize, Refusal* why) {
    *outSize = size_t(textureLevelBytes(p.layout, width, height));
    *out = pixelrows::allocate(*outSize);
    if (!*out) return refuse(why, "out of memory", FailureKind::OutOfMemory);
    copyInto(p, data, rowStride, width, height, out->get(), *outSize);
    return true;
}

// What the header says beyond the levels: the layout, the size, premultiplied colour, KTX 2.0's
// supercompression and descriptor.
void copyHeaderFacts(const Parsed& p, TextureContainer* out) {
    out->layout = p.layout;
    out->width = p.width;
    out->height = p.height;
    out->premultiplied = p.premultiplied;
    out->supercompression = p.supercompression;
    out->colourModel = p.colourModel;
    out->transferFunction = p.transferFunction;
}

const char* imagesName(const Parsed& p) {
    return p.shape == TextureShape::Cube    ? "faces"
           : p.shape == TextureShape::Array ? "layers"
                                            : "slices";
}

uint32_t imagesStated(const Parsed& p) {
    return p.shape == TextureShape::Cube ? 6 : p.shape == TextureShape::Array ? p.layers : p.depth;
}

// Every image of one level that is not in a level index: a KTX 1.1 level's byte count then its
// images, rows padded to 4 bytes (a cube map that is not an array counts one face, each face
// padded to 4 bytes); a DDS level within each image's chain, or a volume's slices one after
// another. `*next` is where the next level's stored bytes begin, from `base`.
bool copyStoredImages(const Parsed& p, const uint8_t* base, uint64_t available, uint64_t at,
                      uint64_t ddsChain, uint32_t level, uint8_t* out, uint64_t* next,
                      Refusal* why) {
    const uint32_t width = textureLevelSide(p.width, level);
    const uint32_t height = textureLevelSide(p.height, level);
    const uint32_t images = p.imagesAt(level);
    const size_t imageSize = size_t(textureLevelBytes(p.layout, width, height));
    const auto truncated = [&] { return refuse(why, format("level %u is truncated", level)); };
    if (p.ktx) {
        // The position is tested against available first, as the unsigned subtraction would wrap
        // round if it were larger.
        if (at > available || available - at < 4) return truncated();
        const uint32_t count = ktxByteCount(p, base + at);
        const bool packed = !textureLayoutFacts(p.layout).compressed();
        const uint64_t row = uint64_t(width) * bytesPerPixel(p.layout);
        const size_t rowStride = packed ? size_t((row + 3) & ~uint64_t{3}) : 0;
        const uint64_t storedImage = packed ? uint64_t(rowStride) * height : imageSize;
        // A cube map's count covers a single face, while an array's or a volume's covers its
        // images together, so the two are checked and stepped through differently.
        const bool perFace = p.shape == TextureShape::Cube;
        const uint64_t needed = perFace ? storedImage : storedImage * images;
        if (uint64_t(count) < needed)
            return refuse(
                why, format("level %u holds %u bytes, fewer than the %llu of %s%u x %u %s", level,
                            count, (unsigned long long)needed,
                            perFace ? "a face of " : format("%u images of ", images).c_str(), width,
                            height, textureLayoutFacts(p.layout).name));
        const uint64_t padded = (uint64_t(count) + 3) & ~uint64_t{3};
        for (uint32_t i = 0; i < images; ++i) {
            // Faces are spaced by the padded count, layers and slices by the size of one image.
            // With a stated count of 36, face 2 begins 4 + 2 * 36 = 76 bytes after at.
            const uint64_t from = at + 4 + (perFace ? i * padded : i * storedImage);
            // The last row's padding need not be in the file, so height - 1 full strides and one
            // bare row are enough. At 5 x 3 with two-byte pixels that is 12 * 2 + 10 = 34 bytes,
            // though the count still has to state 36.
            const uint64_t length = packed ? uint64_t(rowStride) * (height - 1) + row : imageSize;
            if (from > available || available - from < length) return truncated();
            copyInto(p, base + from, rowStride, width, height, out + i * imageSize, imageSize);
        }
        *next = at + 4 + (perFace ? 6 * padded : padded);
        return true;
    }
    // This can differ from imageSize, since a pixel to be remapped may be stored in another number
    // of bytes than the layout takes.
    const uint64_t stored = storedLevelBytes(p, width, height);
    for (uint32_t i = 0; i < images; ++i) {
        // With chainPerImage, at is the level's offset inside one image's chain. For 4 x 4 pixels
        // of 4 bytes and 3 levels a chain is 64 + 16 + 4 = 84 bytes, so level 1 of image 2 begins
        // at 2 * 84 + 64 = 232.
        const uint64_t from = p.chainPerImage ? i * ddsChain + at : at + i * stored;
        if (from > available || available - from < stored) return truncated();
        copyInto(p, base + from, 0, width, height, out + i * imageSize, imageSize);
    }
    *next = at + (p.chainPerImage ? stored : stored * images);
    return true;
}

}  // namespace

uint64_t storedLevelBytes(const Parsed& p, uint32_t width, uint32_t height) {
    // Pixels stored in 3 bytes take 48 bytes at 4 x 4, even when the layout they are turned into
    // takes 64.
    if (p.remap.storedBytes) return uint64_t(width) * height * p.remap.storedBytes;
    return textureLevelBytes(p.layout, width, height);
}

bool isPlain2d(bool volume, bool array, bool cube, Refusal* why) {
    if (volume) return refuse(why, "volume textures are not read", FailureKind::Unsupported);
    if (array) return refuse(why, "texture arrays are not read", FailureKind::Unsupported);
    if (cube) return refuse(why, "cube maps are not read", FailureKind::Unsupported);
    return true;
}

bool takeShape(Parsed* p, bool volume, uint32_t depth, bool array, uint32_t layers, bool cube,
               Refusal* why) {
    if (!volume && !array && !cube) return true;
    if (!p->layeredAllowed) return isPlain2d(volume, array, cube, why);
    // Combinations are refused before count is chosen, so that exactly one of the three flags is
    // set from there on.
    if (cube && array) return refuse(why, "cube map arrays are not read", FailureKind::Unsupported);
    if (volume && (array || cube))
        return refuse(why, "a volume texture cannot also be an array or a cube map");
    const uint32_t count = volume ? depth : layers;
    if (!cube && count == 0) return refuse(why, format("no %s", volume ? "slices" : "layers"));
    if (!cube && count > kMostLayers)
        return refuse(why,
                      format("%u %s, more than the %u a texture may have", count,
                             volume ? "slices" : "layers", kMostLayers),
                      FailureKind::TooLarge);
    p->shape = cube ? TextureShape::Cube : array ? TextureShape::Array : TextureShape::Volume;
    p->faces = cube ? 6 : 1;
    p->layers = array ? layers : 1;
    p->depth = volume ? depth : 1;
    return true;
}

bool copyLayered(const Parsed& p, const uint8_t* end, bool allLevels, TextureContainer* out,
                 Refusal* why) {
    // Every image of every level the file holds, counted before anything is allocated.
    uint64_t total = 0, ddsChain = 0;
    // All the levels are counted even when only level 0 is wanted: ddsChain has to span an image's
    // whole chain for the next image to be found, and total is held to the cap either way.
    for (uint32_t level = 0; level < p.levels; ++level) {
        const uint32_t width = textureLevelSide(p.width, level);
        const uint32_t height = textureLevelSide(p.height, level);
        total += textureLevelBytes(p.layout, width, height) * p.imagesAt(level);
        ddsChain += storedLevelBytes(p, width, height);
    }
    // The message rounds up to whole MiB, so a total one byte over the cap reads as 513 MiB, not
    // 512.
    if (total > kMostLayeredBytes)
        return refuse(why,
                      format("%u %s of %u x %u %s take %llu MiB with their levels, more than the "
                             "%llu MiB a texture of several images may hold",
                             imagesStated(p), imagesName(p), p.width, p.height,
                             textureLayoutFacts(p.layout).name,
                             (unsigned long long)((total + (1u << 20) - 1) >> 20),
                             (unsigned long long)(kMostLayeredBytes >> 20)),
                      FailureKind::TooLarge);
    copyHeaderFacts(p, out);
    out->shape = p.shape;
    out->faces = p.faces;
    out->layers = p.layers;
    out->depth = p.depth;
    const uint32_t levels = allLevels ? p.levels : 1;
    out->levelsSkipped = p.levels - levels;
    // For KTX, p.data lies just past level 0's byte count; stepping back 4 makes at = 0 land on
    // that count, as at does for the later levels.
    const uint8_t* base = p.ktx ? p.data - 4 : p.data;
    const uint64_t available = uint64_t(end - base);
    uint64_t at = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t width = textureLevelSide(p.width, level);
        const uint32_t height = textureLevelSide(p.height, level);
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        if (!p.index.empty()) {
            if (!copyIndexed(p, level, width, height, &bytes, &size, why, p.imagesAt(level)))
                return false;
        } else {
            size = size_t(textureLevelBytes(p.layout, width, height) * p.imagesAt(level));
            bytes = pixelrows::allocate(size);
            if (!bytes) return refuse(why, "out of memory", FailureKind::OutOfMemory);
            // The same at is passed in and written back, which carries the position from one level
            // to the next, so the levels must be taken in order.
            if (!copyStoredImages(p, base, available, at, ddsChain, level, bytes.get(), &at, why))
                return false;
        }
        if (level == 0) {
            out->level0 = std::move(bytes);
            out->level0Size = size;
        } else {
            TextureContainer::Level copy;
            copy.width = width;
            copy.height = height;
            copy.bytes = std::move(bytes);
            copy.size = size;
            out->smallerLevels.push_back(std::move(copy));
        }
    }
    return true;
}

bool checkLevel0(const Parsed& p, Refusal* why) {
    // Zero sides get a reason of their own instead of TooLarge. Later arithmetic such as p.height
    // - 1 depends on their being refused here.
    if (!Image::sizeAllowed(p.width, p.height)) {
        if (p.width == 0 || p.height == 0) return refuse(why, "no pixels");
        return refuse(why, pixelrows::sizeRefusal(p.width, p.height), FailureKind::TooLarge);
    }
    if (textureLayoutFacts(p.layout).family == LayoutFamily::Pvrtc &&
        (!isPowerOfTwo(p.width) || !isPowerOfTwo(p.height)))
        return refuse(why, "PVRTC needs sides that are powers of two");
    const bool volume = p.shape == TextureShape::Volume;
    // A volume's depth halves along with its sides, so it counts towards the longest chain: the
    // larger of width and depth is passed as the width.
    const uint32_t mostLevels =
        textureChainLevels(volume ? std::max(p.width, p.depth) : p.width, p.height);
    if (p.levels > mostLevels)
        return refuse(why,
                      format("%u levels, but a %u x %u%s texture has at most %u", p.levels, p.width,
                             p.height, volume ? format(" x %u", p.depth).c_str() : "", mostLevels));
    if (p.shape != TextureShape::Plain) return true;  // copyLayered checks each image
    if (!p.index.empty()) return checkIndexed(p, 0, p.width, p.height, why);
    if (p.ktx && !checkKtxByteCount(p, 0, ktxByteCount(p, p.data - 4), p.width, p.height, why))
        return false;
    const uint64_t stored = p.rowStride ? uint64_t(p.rowStride) * (p.height - 1) +
                                              uint64_t(p.width) * bytesPerPixel(p.layout)
                                        : storedLevelBytes(p, p.width, p.height);
    if (stored > p.available) return refuse(why, "level 0 is truncated");
    return true;
}

bool copyLevel0(const Parsed& p, TextureContainer* out, Refusal* why) {
    copyHeaderFacts(p, out);
    // Counts the smaller levels as left out; copySmallerLevels sets this back to 0 once it has
    // read them. It relies on p.levels being at least 1, as the unsigned subtraction would wrap at
    // 0.
    out->levelsSkipped = p.levels - 1;
    if (!p.index.empty())
        return copyIndexed(p, 0, p.width, p.height, &out->level0, &out->level0Size, why);
    return copyLevel(p, p.data, p.rowStride, p.width, p.height, &out->level0, &out->level0Size,
                     why);
}

bool copySmallerLevels(const Parsed& p, const uint8_t* end, TextureContainer* out, Refusal* why) {
    if (!p.index.empty()) {
        for (uint32_t level = 1; level < p.levels; ++level) {
            TextureContainer::Level copy;
            copy.width = textureLevelSide(p.width, level);
            copy.height = textureLevelSide(p.height, level);
            if (!copyIndexed(p, level, copy.width, copy.height, &copy.bytes, &copy.size, why))
                return false;
            out->smallerLevels.push_back(std::move(copy));
        }
        out->levelsSkipped = 0;
        return true;
    }
    const uint8_t* at = p.data;
    // Holds the size of the level before the one being read: at starts on level 0 and moves past
    // it on the first pass of the loop.
    uint64_t stored = storedLevelBytes(p, p.width, p.height);
    // KTX steps by the count the file states, padded to 4, and not by the computed size, so extra
    // bytes at a level's end are passed over.
    if (p.ktx) stored = (uint64_t(ktxByteCount(p, p.data - 4)) + 3) & ~uint64_t{3};
    for (uint32_t level = 1; level < p.levels; ++level) {
        // Tested before at moves, so that at does not step past end and the differences taken
        // below stay non-negative.
        if (stored > uint64_t(end - at)) return refuse(why, format("level %u is truncated", level));
        at += stored;
        const uint32_t width = textureLevelSide(p.width, level);
        const uint32_t height = textureLevelSide(p.height, level);
        const uint64_t row = uint64_t(width) * bytesPerPixel(p.layout);
        size_t rowStride = 0;
        uint64_t needed = storedLevelBytes(p, width, height);
        if (p.ktx) {
            if (end - at < 4) return refuse(why, format("level %u is truncated", level));
            const uint32_t count = ktxByteCount(p, at);
            // From here at points to the level's pixels, as p.data does for level 0, so the next
            // pass can add stored to it.
            at += 4;
            if (!checkKtxByteCount(p, level, count, width, height, why)) return false;
            stored = (uint64_t(count) + 3) & ~uint64_t{3};
            if (!textureLayoutFacts(p.layout).compressed()) {
                // A 3 x 3 texture of 3-byte pixels has level 0 rows of 9 bytes padded to 12, and a
                // count of at least 36. Its 1 x 1 level has a stride of 4 and must state at least
                // 4 bytes, but needs only 4 * 0 + 3 = 3 of them present.
                rowStride = size_t((row + 3) & ~uint64_t{3});
                needed = uint64_t(rowStride) * (height - 1) + row;
            }
        } else {
            stored = needed;
        }
        if (needed > uint64_t(end - at)) return refuse(why, format("level %u is truncated", level));
        TextureContainer::Level copy;
        copy.width = width;
        copy.height = height;
        if (!copyLevel(p, at, rowStride, width, height, &copy.bytes, &copy.size, why)) return false;
        out->smallerLevels.push_back(std::move(copy));
    }
    // Reached only when every level was read; an earlier refusal makes parse drop the whole
    // result, levels already copied included.
    out->levelsSkipped = 0;
    return true;
}

}  // namespace platform::container
