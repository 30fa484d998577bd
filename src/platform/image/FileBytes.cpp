#include "platform/image/FileBytes.h"

#include <algorithm>

#include "platform/core/RegularFile.h"
#include "platform/image/PixelRows.h"

namespace platform {
namespace {

// Compressed files are far smaller than their pictures; this only stops a runaway read.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

}  // namespace

FileBytes readFileBytes(const std::string& path, size_t headBytes,
                        bool (*recognise)(const uint8_t* bytes, size_t size),
                        const char* unrecognised, std::string* error) {
    auto refuse = [&](const std::string& reason) {
        if (error) *error = reason;
        return FileBytes{};
    };
    std::string reason;
    auto file = RegularFile::open(path, kMaxFileBytes, &reason);
    if (!file) return refuse(reason);
    if (file->size() == 0) return refuse("empty file");

    FileBytes out;
    out.size = file->size();
    out.bytes = pixelrows::allocate(out.size);
    if (!out.bytes) return refuse("out of memory");
    // The signature first, so a large file of something else is not read in full.
    const size_t head = std::min(out.size, headBytes);
    if (!file->read(out.bytes.get(), head)) return refuse("cannot read the file");
    if (!recognise(out.bytes.get(), head)) return refuse(unrecognised);
    if (!file->read(out.bytes.get() + head, out.size - head)) return refuse("cannot read the file");
    return out;
}

}  // namespace platform
