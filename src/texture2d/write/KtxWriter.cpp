/*
 * Builds KTX 1.1 and KTX 2.0 files, either whole in memory or a level at a time through a
 * temporary file. Both ways share the header builders and, for KTX 1.1, the code that lays out a
 * level, so a change to the format reaches both. The in-memory calls check every level first, then
 * append header and levels to one vector. The stream is opened, given its levels from level 0
 * down, and finished; it checks each level as it comes. KTX 2.0 keeps its smallest level first, so
 * finish() plans every offset before it writes anything at the path.
 */
#include "KtxWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>

#include "core/ReplaceFile.h"
#include "formats/containers/KtxIdentifiers.h"
#include "formats/layouts/TextureLayouts.h"
#include "texture2d/write/Dfd.h"

namespace platform {
namespace {

using texture2d::Error;
using texture2d::ErrorKind;
using texture2d::TextureLevel;
using texture2d::TextureToWrite;

// The constant false lets a bool function return this call directly; functions that return a
// pointer or an optional call it and then return their own empty value.
bool fail(Error* error, ErrorKind kind, std::string message) {
    error->kind = kind;
    error->message = std::move(message);
    return false;
}

// Low byte first by shifting, whatever the machine's own order: 0x04030201 goes out as the bytes
// 01 02 03 04.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already be in `out`. It serves fields whose values are known
// only once later parts have been appended.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void set64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Counts from the start of `out`, so the padding aligns a file offset only where `out` holds the
// file from its first byte. `multiple` must not be 0; 1 adds nothing.
void padTo(std::vector<uint8_t>& out, size_t multiple) {
    while (out.size() % multiple) out.push_back(0);
}

// Checks what both kinds of file need: a known layout, levels that halve down from level 0, each
// holding exactly its bytes.
const TextureLayoutFacts* checkTexture(const TextureToWrite& t, Error* error) {
    const TextureLayoutFacts* facts = textureLayoutFacts(static_cast<int32_t>(t.layout));
    if (!facts) {
        fail(error, ErrorKind::InvalidArgument, "no such layout");
        return nullptr;
    }
    if (t.levels.empty()) {
        fail(error, ErrorKind::InvalidArgument, "a texture file needs at least one level");
        return nullptr;
    }
    const uint32_t width = t.levels[0].width, height = t.levels[0].height;
    if (width == 0 || height == 0) {
        fail(error, ErrorKind::InvalidArgument, "level 0 is empty");
        return nullptr;
    }
    if (t.levels.size() > 32u) {
        fail(error, ErrorKind::InvalidArgument, "more levels than any texture holds");
        return nullptr;
    }
    // Sides are worked out from level 0 each time, not from the level before, so one wrong level
    // is named by its own number.
    for (size_t i = 0; i < t.levels.size(); ++i) {
        const TextureLevel& level = t.levels[i];
        const uint32_t w = textureLevelSide(width, uint32_t(i)),
                       h = textureLevelSide(height, uint32_t(i));
        if (level.width != w || level.height != h) {
            fail(error, ErrorKind::InvalidArgument,
                 "level " + std::to_string(i) + " is " + std::to_string(level.width) + "x" +
                     std::to_string(level.height) + ", not " + std::to_string(w) + "x" +
                     std::to_string(h));
            return nullptr;
        }
        // The exact size matters later: ktx1Level steps through the rows by width and bytes per
        // block without checking the end of the buffer.
        if (level.bytes.size() != textureLevelBytes(*facts, w, h)) {
            fail(error, ErrorKind::InvalidArgument,
                 "level " + std::to_string(i) + " holds the wrong number of bytes for " +
                     facts->name);
            return nullptr;
        }
        // A 1x1 level may only be the last. A 4x4 texture passes with levels of 4, 2 and 1; a
        // fourth level is refused here when i is 2.
        if (i + 1 < t.levels.size() && w == 1 && h == 1) {
            fail(error, ErrorKind::InvalidArgument, "levels go on past 1x1");
            return nullptr;
        }
    }
    return facts;
}

// GL's base format for a compressed layout: what its texels hold.
uint32_t compressedBaseFormat(const TextureLayoutFacts& facts) {
    constexpr uint32_t kRgb = 0x1907, kRgba = 0x1908;
    return facts.alpha ? kRgba : kRgb;
}

// One key/value entry: its length, the key and value each ending in NUL, padded to 4 bytes.
void putKeyValue(std::vector<uint8_t>& out, const std::string& key, const std::string& value) {
    // The length counts both NULs but neither itself nor the padding. "KTXorientation" with
    // "S=r,T=d" gives 14 + 1 + 7 + 1 = 23; with the length field that is 27 bytes, padded to 28.
    put32(out, uint32_t(key.size() + 1 + value.size() + 1));
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
    padTo(out, 4);
}

// The size of the unit byte swapping works in: a byte, a 16-bit word (the 16-bit layouts, half
// floats) or a 32-bit one (floats, the packed floats' words); 1 for blocks.
std::vector<uint8_t> ktx1Header(const TextureLayoutFacts& facts, uint32_t width, uint32_t height,
                                uint32_t levels);
// Declared ahead because ktx1Bytes calls it before its definition. The unnamed namespaces of one
// source file are the same namespace, so the later definition is the one meant here.
void appendKtx1Level(std::vector<uint8_t>& out, const TextureLayoutFacts& facts,
                     const TextureLevel& level);

// Type 0 is what compressed layouts carry. Any type not listed counts as 16-bit, so a new layout
// with values of another size needs a case of its own.
uint32_t typeSize(const TextureLayoutFacts& facts) {
    switch (facts.glType) {
        case 0:
        case 0x1401:  // GL_UNSIGNED_BYTE
            return 1;
        case 0x1406:  // GL_FLOAT
        case 0x8C3B:  // GL_UNSIGNED_INT_10F_11F_11F_REV
        case 0x8C3E:  // GL_UNSIGNED_INT_5_9_9_9_REV
            return 4;
        default:
            return 2;
    }
}

}  // namespace

// Levels follow the header largest first, the order they are given in, and each brings its own
// size field, so no index is needed.
std::optional<std::vector<uint8_t>> ktx1Bytes(const TextureToWrite& t, Error* error) {
    const TextureLayoutFacts* facts = checkTexture(t, error);
    if (!facts) return std::nullopt;
    std::vector<uint8_t> out =
        ktx1Header(*facts, t.levels[0].width, t.levels[0].height, uint32_t(t.levels.size()));
    for (const TextureLevel& level : t.levels) appendKtx1Level(out, *facts, level);
    return out;
}

namespace {

std::vector<uint8_t> ktx1Header(const TextureLayoutFacts& f, uint32_t width, uint32_t height,
                                uint32_t levels) {
    const TextureLayoutFacts* facts = &f;
    std::vector<uint8_t> out(kKtx1Identifier, kKtx1Identifier + 12);
    put32(out, 0x04030201);  // written in this machine's (little-endian) order
    // Block layouts have no GL type or row format, so both fields are written as 0 and only the
    // internal and base formats describe them.
    const bool compressed = facts->compressed();
    put32(out, compressed ? 0 : facts->glType);
    // glTypeSize: the size of the unit byte swapping works in.
    put32(out, typeSize(*facts));
    // The uncompressed sRGB and deep layouts: RGBA, RGB, RG or red rows of their sized internal
    // format.
    const uint32_t rows =
        facts->srgb && !compressed ? srgbPixelFormat(*facts) : facts->glPixelFormat();
    put32(out, compressed ? 0 : rows);
    put32(out, facts->glFormat);  // internal format
    put32(out, compressed ? compressedBaseFormat(*facts) : rows);
    put32(out, width);
    put32(out, height);
    put32(out, 0);  // depth
    put32(out, 0);  // array elements
    put32(out, 1);  // faces
    put32(out, levels);
    // Rows from the top down, columns left to right; and who wrote the file.
    std::vector<uint8_t> keyValues;
    putKeyValue(keyValues, "KTXorientation", "S=r,T=d");
    putKeyValue(keyValues, "KTXwriter", "texture2d");
    // The entries are built apart because their total size comes before them. The two take 28 + 24
    // = 52 bytes, so after the 64 bytes of identifier and fields the first level starts at 116, a
    // multiple of 4.
    put32(out, uint32_t(keyValues.size()));
    out.insert(out.end(), keyValues.begin(), keyValues.end());
    return out;
}

// One level as KTX 1.1 stores it: its size, then blocks, or rows padded to 4 bytes as GL's
// default unpack alignment reads them; padded to 4 itself. Handed out in pieces to `put`.
template <typename Put>
void ktx1Level(const TextureLayoutFacts& facts, const TextureLevel& level, Put&& put) {
    static const uint8_t zeros[4] = {};
    std::vector<uint8_t> size;
    if (facts.compressed()) {
        put32(size, uint32_t(level.bytes.size()));
        put(size.data(), size.size());
        put(level.bytes.data(), level.bytes.size());
        // The size written above leaves this padding out. The outer remainder turns 4 into 0 when
        // the bytes already end on a multiple of 4, so `put` has to accept a count of 0.
        put(zeros, (4 - level.bytes.size() % 4) % 4);
        return;
    }
    const size_t row = size_t(level.width) * facts.bytesPerBlock;
    // Rounds up to a multiple of 4: five pixels of 3 bytes make a row of 15 and a stride of 16.
    // Whole strides keep the level itself a multiple of 4, so nothing more is added after the
    // rows.
    const size_t stride = (row + 3) & ~size_t(3);
    // Unlike the block case, the size here includes the padding of the rows.
    put32(size, uint32_t(stride * level.height));
    put(size.data(), size.size());
    if (stride == row) {
        put(level.bytes.data(), level.bytes.size());
        return;
    }
    for (uint32_t y = 0; y < level.height; ++y) {
        put(level.bytes.data() + row * y, row);
        put(zeros, stride - row);
    }
}

void appendKtx1Level(std::vector<uint8_t>& out, const TextureLayoutFacts& facts,
                     const TextureLevel& level) {
    ktx1Level(facts, level,
              [&](const uint8_t* bytes, size_t n) { out.insert(out.end(), bytes, bytes + n); });
}

}  // namespace

namespace {

// A KTX 2.0 file's header, level index (its entries left 0), descriptor and key/value data, and
// how its levels are aligned.
struct Ktx2Head {
    std::vector<uint8_t> bytes;
    size_t index = 0;      // where the level index begins
    size_t alignment = 1;  // of each level's offset
};

// Nothing here depends on the pixels, so KtxLevelStream::open can call it with made-up sizes just
// to learn whether the layout can be described.
std::optional<Ktx2Head> ktx2Head(const TextureLayoutFacts& f, bool premultiplied, bool zstd,
                                 uint32_t width, uint32_t height, uint32_t levelCount,
                                 Error* error) {
    const TextureLayoutFacts* facts = &f;
    if (facts->vkFormat == 0) {
        fail(error, ErrorKind::Unsupported,
             std::string("KTX 2.0 has no format number for ") + facts->name);
        return std::nullopt;
    }
    const auto dfd = basicDataFormatDescriptor(facts->layout, premultiplied, zstd);
    if (!dfd) {
        fail(error, ErrorKind::Unsupported,
             std::string("no data format descriptor for ") + facts->name);
        return std::nullopt;
    }
    Ktx2Head head;
    std::vector<uint8_t>& out = head.bytes;
    out.assign(kKtx2Identifier, kKtx2Identifier + 12);
    put32(out, facts->vkFormat);
    // typeSize: the size of the values the rows hold (1 for blocks).
    put32(out, typeSize(*facts));
    put32(out, width);
    put32(out, height);
    put32(out, 0);  // depth
    put32(out, 0);  // layers
    put32(out, 1);  // faces
    put32(out, levelCount);
    put32(out, zstd ? 2 : 0);  // supercompression scheme
    // The index follows the 12-byte identifier and nine 32-bit fields, at byte 48.
    head.index = out.size();
    const size_t index = head.index;
    // Room for four 32-bit values (offset and length of descriptor and key/value data), two 64-bit
    // ones for the global data, and 24 bytes a level. With 3 levels that is 32 + 72 = 104 bytes,
    // so the descriptor starts at 152. The space is reserved now so that later offsets are final.
    out.resize(out.size() + 4 * 4 + 8 * 2 + size_t(levelCount) * 24, 0);

    const uint32_t dfdOffset = uint32_t(out.size());
    out.insert(out.end(), dfd->begin(), dfd->end());
    set32(out, index, dfdOffset);
    set32(out, index + 4, uint32_t(dfd->size()));

    const uint32_t kvdOffset = uint32_t(out.size());
    const std::string swizzle = ktxSwizzle(facts->layout);
    putKeyValue(out, "KTXorientation", "rd");  // keys in byte order
    if (!swizzle.empty()) putKeyValue(out, "KTXswizzle", swizzle);
    putKeyValue(out, "KTXwriter", "texture2d");
    set32(out, index + 8, kvdOffset);
    // Taken after the last entry's padding, which therefore counts in the length.
    set32(out, index + 12, uint32_t(out.size() - kvdOffset));
    // No supercompression global data: offset and length stay 0.

    // Levels smallest first, each aligned to the block size and 4 (1 when supercompressed).
    head.alignment = zstd ? 1 : std::lcm(size_t(facts->bytesPerBlock), size_t(4));
    return head;
}

// Level `level`'s entry in the index that begins at `index` of `bytes`.
void setLevelEntry(std::vector<uint8_t>& bytes, size_t index, size_t level, uint64_t offset,
                   uint64_t length, uint64_t raw) {
    // The 32 bytes skipped are the offsets and lengths ahead of the level entries. With the index
    // at 48, level 2 has its entry at 48 + 32 + 48 = 128. Entries go by level number, although the
    // levels' data lies in the opposite order.
    const size_t entry = index + 32 + level * 24;
    set64(bytes, entry, offset);
    set64(bytes, entry + 8, length);
    set64(bytes, entry + 16, raw);
}

// A level's bytes through zstd, or nothing with the reason.
std::optional<std::vector<uint8_t>> zstdLevel(const std::vector<uint8_t>& raw, Error* error) {
    // The bound is the worst case for this input, so the output cannot run out of room; the vector
    // is cut to the real size afterwards.
    std::vector<uint8_t> packed(ZSTD_compressBound(raw.size()));
    const size_t n = ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 9);
    // The same return value carries either a size or an error code, so it must be tested before it
    // is used as a size.
    if (ZSTD_isError(n)) {
        fail(error, ErrorKind::OutOfMemory, std::string("zstd: ") + ZSTD_getErrorName(n));
        return std::nullopt;
    }
    packed.resize(n);
    return packed;
}

}  // namespace

std::optional<std::vector<uint8_t>> ktx2Bytes(const TextureToWrite& t, bool zstd, Error* error) {
    const TextureLayoutFacts* facts = checkTexture(t, error);
    if (!facts) return std::nullopt;
    auto head = ktx2Head(*facts, t.premultiplied, zstd, t.levels[0].width, t.levels[0].height,
                         uint32_t(t.levels.size()), error);
    if (!head) return std::nullopt;
    // Only the bytes are moved out; `index` and `alignment` are plain numbers and stay usable in
    // the loop.
    std::vector<uint8_t> out = std::move(head->bytes);
    for (size_t i = t.levels.size(); i-- > 0;) {
        const std::vector<uint8_t>& raw = t.levels[i].bytes;
        padTo(out, head->alignment);
        // Read after the padding, so the gap belongs neither to this level nor to the one before
        // it.
        const size_t at = out.size();
        if (zstd) {
            const auto packed = zstdLevel(raw, error);
            if (!packed) return std::nullopt;
            out.insert(out.end(), packed->begin(), packed->end());
        } else {
            out.insert(out.end(), raw.begin(), raw.end());
        }
        setLevelEntry(out, head->index, i, at, out.size() - at, raw.size());
    }
    return out;
}

namespace {

// An unnamed file for the levels as they come: beside `path` where the system makes such files
// (so it takes the output's room, not the temporary folder's), else in the temporary folder.
std::FILE* scratchFileFor(const std::string& path) {
    // The slash is kept: "out/a.ktx" gives "out/". Without a slash the search gives npos, which
    // wraps to 0 when 1 is added, so the folder comes out empty and becomes ".".
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // A successful fdopen takes over the descriptor, and fclose then closes it; only on
        // failure must it be closed here.
        if (std::FILE* file = ::fdopen(fd, "w+b")) return file;
        ::close(fd);
    }
    return std::tmpfile();
}

bool writeAll(std::FILE* file, const uint8_t* bytes, size_t n, Error* error) {
    // Cleared first so that an old error is not reported for this write; a short write that sets
    // no errno is reported as EIO.
    errno = 0;
    if (n == 0 || std::fwrite(bytes, 1, n, file) == n) return true;
    return fail(error, ErrorKind::Unreadable, std::strerror(errno ? errno : EIO));
}

// `length` bytes of `from`, from `at` on, onto the end of `to`.
bool copyRange(std::FILE* from, uint64_t at, uint64_t length, std::FILE* to, std::string* why) {
    // The seek is needed even for a range that follows on: the stream was last written to, and C
    // asks for a flush or a reposition before reading from it.
    if (fseeko(from, off_t(at), SEEK_SET) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    // One mebibyte at a time, so memory use does not grow with the size of a level.
    std::vector<uint8_t> buffer(size_t(1) << 20);
    while (length > 0) {
        const size_t n = size_t(std::min<uint64_t>(length, buffer.size()));
        errno = 0;
        if (std::fread(buffer.data(), 1, n, from) != n) {
            *why = errno ? std::strerror(errno) : "the levels' temporary file is short";
            return false;
        }
        if (std::fwrite(buffer.data(), 1, n, to) != n) {
            *why = std::strerror(errno ? errno : EIO);
            return false;
        }
        length -= n;
    }
    return true;
}

}  // namespace

std::unique_ptr<KtxLevelStream> KtxLevelStream::open(const std::string& path, bool ktx2,
                                                     texture2d::Texture2DPixelFormat layout,
                                                     bool premultiplied, bool zstd, Error* error) {
    const TextureLayoutFacts* facts = textureLayoutFacts(static_cast<int32_t>(layout));
    if (!facts) {
        fail(error, ErrorKind::InvalidArgument, "no such layout");
        return nullptr;
    }
    // What KTX 2.0 cannot describe is refused before any level is made.
    if (ktx2 && !ktx2Head(*facts, premultiplied, zstd, 1, 1, 1, error)) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<KtxLevelStream> stream(new KtxLevelStream);
    stream->path_ = path;
    stream->ktx2_ = ktx2;
    // KTX 1.1 has no supercompression here, so the flag is dropped for it.
    stream->zstd_ = ktx2 && zstd;
    stream->premultiplied_ = premultiplied;
    stream->facts_ = facts;
    stream->scratch_ = scratchFileFor(path);
    if (!stream->scratch_) {
        fail(error, ErrorKind::Unreadable,
             std::string("cannot make a temporary file for the levels: ") + std::strerror(errno));
        return nullptr;
    }
    return stream;
}

KtxLevelStream::~KtxLevelStream() {
    // Closing also discards the temporary file, since it has no lasting name. A stream destroyed
    // before finish() has not touched the output path.
    if (scratch_) std::fclose(scratch_);
}

bool KtxLevelStream::add(const TextureLevel& level, Error* error) {
    // The count of levels stored so far is the number of the level being added, so levels must
    // come in order from 0.
    const auto n = uint32_t(levels_.size());
    if (n == 0 && (level.width == 0 || level.height == 0))
        return fail(error, ErrorKind::InvalidArgument, "level 0 is empty");
    // Set before the remaining checks. If level 0 is then refused, `levels_` is still empty and
    // the next call sets the sides again.
    if (n == 0) width_ = level.width, height_ = level.height;
    const uint32_t w = textureLevelSide(width_, n), h = textureLevelSide(height_, n);
    if (n >= 32)
        return fail(error, ErrorKind::InvalidArgument, "more levels than any texture holds");
    if (n > 0 && textureLevelSide(width_, n - 1) == 1 && textureLevelSide(height_, n - 1) == 1)
        return fail(error, ErrorKind::InvalidArgument, "levels go on past 1x1");
    if (level.width != w || level.height != h)
        return fail(error, ErrorKind::InvalidArgument,
                    "level " + std::to_string(n) + " is " + std::to_string(level.width) + "x" +
                        std::to_string(level.height) + ", not " + std::to_string(w) + "x" +
                        std::to_string(h));
    if (level.bytes.size() != textureLevelBytes(*facts_, w, h))
        return fail(
            error, ErrorKind::InvalidArgument,
            "level " + std::to_string(n) + " holds the wrong number of bytes for " + facts_->name);
    // The level starts where the stored ones end; its length grows as pieces are put, since
    // compression or padding can make it differ from the raw size.
    Stored stored{written_, 0, level.bytes.size()};
    bool ok = true;
    const auto put = [&](const uint8_t* bytes, size_t count) {
        // After one failed write the other pieces are skipped, so `error` keeps the first reason.
        if (ok) ok = writeAll(scratch_, bytes, count, error);
        stored.length += count;
    };
    if (!ktx2_) {
        // The pieces include the size field and padding, so the temporary file holds the levels
        // exactly as the finished KTX 1.1 file needs them.
        ktx1Level(*facts_, level, put);
    } else if (zstd_) {
        const auto packed = zstdLevel(level.bytes, error);
        if (!packed) return false;
        put(packed->data(), packed->size());
    } else {
        put(level.bytes.data(), level.bytes.size());
    }
    if (!ok) return false;
    written_ += stored.length;
    levels_.push_back(stored);
    return true;
}

bool KtxLevelStream::finish(Error* error) {
    if (levels_.empty())
        return fail(error, ErrorKind::InvalidArgument, "a texture file needs at least one level");
    // Pushes out buffered bytes first, so a write that fails late, as on a full disk, is found
    // before the output is begun.
    if (std::fflush(scratch_) != 0) return fail(error, ErrorKind::Unreadable, std::strerror(errno));
    const auto count = uint32_t(levels_.size());
    std::vector<uint8_t> head;
    std::vector<uint64_t> offsets(count, 0);  // KTX 2.0: each level's place in the file
    if (!ktx2_) {
        head = ktx1Header(*facts_, width_, height_, count);
    } else {
        auto k = ktx2Head(*facts_, premultiplied_, zstd_, width_, height_, count, error);
        if (!k) return false;
        uint64_t at = k->bytes.size();
        for (size_t i = count; i-- > 0;) {
            // Rounds up to the alignment: 157 with an alignment of 16 becomes 172 / 16 * 16 = 160.
            at = (at + k->alignment - 1) / k->alignment * k->alignment;
            offsets[i] = at;
            // The index is filled in before any output, because the head is written once and not
            // returned to.
            setLevelEntry(k->bytes, k->index, i, at, levels_[i].length, levels_[i].raw);
            at += levels_[i].length;
        }
        head = std::move(k->bytes);
    }
    std::string reason;
    const bool written = replaceFile(
        path_,
        [&](std::FILE* file, std::string* why) {
            if (std::fwrite(head.data(), 1, head.size(), file) != head.size()) {
                *why = std::strerror(errno ? errno : EIO);
                return false;
            }
            // These levels are already in file order with their sizes and padding, so one copy of
            // everything stored finishes the file.
            if (!ktx2_) return copyRange(scratch_, 0, written_, file, why);
            uint64_t at = head.size();
            static const uint8_t zeros[16] = {};
            // Must walk in the same order as the loop that set the offsets. Levels were stored
            // largest first and are written smallest first, hence a separate copy for each.
            for (size_t i = count; i-- > 0;) {
                // Always less than the alignment, so `zeros` must hold at least one byte fewer
                // than the largest alignment ktx2Head gives.
                const size_t pad = size_t(offsets[i] - at);
                if (pad && std::fwrite(zeros, 1, pad, file) != pad) {
                    *why = std::strerror(errno ? errno : EIO);
                    return false;
                }
                if (!copyRange(scratch_, levels_[i].at, levels_[i].length, file, why)) return false;
                at = offsets[i] + levels_[i].length;
            }
            return true;
        },
        &reason);
    if (!written) return fail(error, ErrorKind::Unreadable, reason);
    return true;
}

}  // namespace platform
