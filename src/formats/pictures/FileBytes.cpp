/*
 * Reads a file in two steps so that a file of the wrong kind is turned away cheaply.
 * openRecognisedFile opens it and shows its first bytes to the caller's recognise function;
 * readRest then joins those bytes and the remainder in one buffer. The open file and its head
 * travel together in a RecognisedFile, and readFileBytes runs both steps.
 */
#include "formats/pictures/FileBytes.h"

#include <algorithm>

#include "core/RegularFile.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// Compressed files are far smaller than their pictures; this only stops a runaway read.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

}  // namespace

RecognisedFile openRecognisedFile(const std::string& path, size_t headBytes,
                                  bool (*recognise)(const uint8_t* bytes, size_t size),
                                  const char* unrecognised, std::string* error, FailureKind* kind) {
    auto refuse = [&](const std::string& reason, FailureKind why) {
        if (error) *error = reason;
        setFailureKind(kind, why);
        return RecognisedFile{};
    };
    std::string reason;
    FailureKind why = FailureKind::Unreadable;
    auto file = RegularFile::open(path, kMaxFileBytes, &reason, &why);
    if (!file) return refuse(reason, why);
    if (file->size() == 0) return refuse("empty file", FailureKind::Corrupt);
    // The signature first, so a large file of something else is not read in full.
    std::vector<uint8_t> head(std::min(file->size(), headBytes));
    if (!file->read(head.data(), head.size()))
        return refuse("cannot read the file", FailureKind::Unreadable);
    if (!recognise(head.data(), head.size())) return refuse(unrecognised, FailureKind::Unsupported);
    return {std::move(file), std::move(head)};
}

// opened must come from a successful openRecognisedFile, with its file set and nothing read beyond
// the head.
FileBytes readRest(RecognisedFile opened, std::string* error, FailureKind* kind) {
    auto refuse = [&](const std::string& reason, FailureKind why) {
        if (error) *error = reason;
        setFailureKind(kind, why);
        return FileBytes{};
    };
    FileBytes out;
    out.size = opened.file->size();
    out.bytes = pixelrows::allocate(out.size);
    if (!out.bytes) return refuse("out of memory", FailureKind::OutOfMemory);
    // The file's read position is already past the head, so those bytes are copied. Of 5000 bytes
    // with a head of 16, 16 are copied and 4984 read; a file no longer than the head leaves 0 to
    // read.
    std::copy(opened.head.begin(), opened.head.end(), out.bytes.get());
    const size_t head = opened.head.size();
    if (!opened.file->read(out.bytes.get() + head, out.size - head))
        return refuse("cannot read the file", FailureKind::Unreadable);
    return out;
}

FileBytes readFileBytes(const std::string& path, size_t headBytes,
                        bool (*recognise)(const uint8_t* bytes, size_t size),
                        const char* unrecognised, std::string* error, FailureKind* kind) {
    RecognisedFile opened =
        openRecognisedFile(path, headBytes, recognise, unrecognised, error, kind);
    // error and kind were filled in by the step that failed, so they are left as they are.
    if (!opened.file) return {};
    return readRest(std::move(opened), error, kind);
}

}  // namespace platform
