/*
 * Turns the bytes of a texture file into a TextureContainer by matching its signature against a
 * table of readers and running the one that fits. The public functions lead to parse, by way of
 * read when given a path; it has the header parsed into a Parsed, checks level 0, then copies the
 * levels. Parsed points into the caller's bytes, which must therefore stay alive until the copies
 * are made. A failure after a reader is found leaves through one exit that reports the reason and
 * its kind.
 */
#include "formats/containers/TextureContainer.h"

#include <algorithm>
#include <bit>

#include "core/RegularFile.h"
#include "formats/containers/TextureContainerParse.h"
#include "formats/pictures/FileBytes.h"

namespace platform {
namespace {

// Sixteen-bit pixels are copied byte for byte and then treated as native, which holds only where
// the machine is little-endian like the stored data.
static_assert(std::endian::native == std::endian::little);

using namespace container;

// Each container by the signature its files begin with.
struct Reader {
    // TextureContainer::kind keeps this pointer, so the text must outlive every result, as a
    // string literal does.
    const char* kind;
    bool (*recognise)(const uint8_t* bytes, size_t size);
    bool (*parse)(const uint8_t* bytes, size_t size, Parsed* p, Refusal* why);
};
constexpr Reader kReaders[] = {
    {"PVR", isPvr3, parsePvr3},  {"PVR v2", isPvr2, parsePvr2}, {"KTX", isKtx, parseKtx},
    {"KTX2", isKtx2, parseKtx2}, {"DDS", isDds, parseDds},      {"PKM", isPkm, parsePkm},
};

const Reader* readerFor(const uint8_t* bytes, size_t size) {
    // Table order decides if two readers would accept the same bytes: the first wins.
    for (const Reader& reader : kReaders)
        if (reader.recognise(bytes, size)) return &reader;
    return nullptr;
}

constexpr const char* kNotAContainer = "not a PVR or KTX (1.1 or 2.0), DDS or PKM file";

}  // namespace

bool hasTextureContainerSignature(const uint8_t* bytes, size_t size) {
    return readerFor(bytes, size) != nullptr;
}

namespace {

std::optional<TextureContainer> parse(const uint8_t* bytes, size_t size, std::string* error,
                                      bool allLevels, FailureKind* kind, bool layered) {
    const Reader* reader = bytes ? readerFor(bytes, size) : nullptr;
    if (!reader) {
        if (error) *error = std::string("texture file: ") + kNotAContainer;
        setFailureKind(kind, FailureKind::Unsupported);
        return std::nullopt;
    }
    TextureContainer out;
    out.kind = reader->kind;
    Parsed p{};
    // Set before the reader runs, because takeShape consults it to accept or refuse cube maps,
    // arrays and volumes.
    p.layeredAllowed = layered;
    Refusal why;
    if (reader->parse(bytes, size, &p, &why) && checkLevel0(p, &why)) {
        // copyLayered takes level 0 and the smaller levels in one pass; a plain texture takes them
        // in two, the second only when asked for.
        if (p.shape != TextureShape::Plain) {
            if (copyLayered(p, bytes + size, allLevels, &out, &why)) return out;
        } else if (copyLevel0(p, &out, &why) &&
                   (!allLevels || copySmallerLevels(p, bytes + size, &out, &why))) {
            return out;
        }
    }
    if (error) *error = std::string(out.kind) + ": " + why.reason;
    setFailureKind(kind, why.kind);
    return std::nullopt;
}

std::optional<TextureContainer> read(const std::string& path, std::string* error, bool allLevels,
                                     FailureKind* kind, bool layered) {
    // The returned levels are copies, so the file's bytes may be released when this returns.
    const FileBytes file = readFileBytes(path, kTextureContainerSignatureBytes,
                                         hasTextureContainerSignature, kNotAContainer, error, kind);
    if (!file.bytes) return std::nullopt;
    return parse(file.bytes.get(), file.size, error, allLevels, kind, layered);
}

}  // namespace

std::optional<TextureContainer> parseTextureContainer(const uint8_t* bytes, size_t size,
                                                      std::string* error, bool allLevels,
                                                      FailureKind* kind) {
    return parse(bytes, size, error, allLevels, kind, false);
}

std::optional<TextureContainer> readTextureContainer(const std::string& path, std::string* error,
                                                     bool allLevels, FailureKind* kind) {
    return read(path, error, allLevels, kind, false);
}

std::optional<TextureContainer> parseLayeredTextureContainer(const uint8_t* bytes, size_t size,
                                                             std::string* error, bool allLevels,
                                                             FailureKind* kind) {
    return parse(bytes, size, error, allLevels, kind, true);
}

std::optional<TextureContainer> readLayeredTextureContainer(const std::string& path,
                                                            std::string* error, bool allLevels,
                                                            FailureKind* kind) {
    return read(path, error, allLevels, kind, true);
}

bool isTextureContainerFile(const std::string& path) {
    auto file = RegularFile::open(path, UINT64_MAX, nullptr);
    if (!file) return false;
    uint8_t head[kTextureContainerSignatureBytes];
    // A file shorter than the signature length is judged on the bytes it has: a 20-byte file gives
    // got = 20.
    const size_t got = std::min(file->size(), sizeof head);
    return file->read(head, got) && hasTextureContainerSignature(head, got);
}

}  // namespace platform
