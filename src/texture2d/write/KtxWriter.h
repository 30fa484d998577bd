#pragma once
// The KTX 1.1 and KTX 2.0 writers behind the public calls of texture2d/TextureWriting.h, for
// arguments already known to be there: `error` is never null.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/layouts/TextureLayouts.h"
#include "texture2d/TextureWriting.h"

namespace platform {

std::optional<std::vector<uint8_t>> ktx1Bytes(const texture2d::TextureToWrite& texture,
                                              texture2d::Error* error);
std::optional<std::vector<uint8_t>> ktx2Bytes(const texture2d::TextureToWrite& texture, bool zstd,
                                              texture2d::Error* error);

// A file written a level at a time: each level goes to an unnamed temporary file (beside the
// path where the system allows, else in the temporary folder) as it is added, and the file is
// put together at `path` by finish(), through replaceFile.
class KtxLevelStream {
public:
    static std::unique_ptr<KtxLevelStream> open(const std::string& path, bool ktx2,
                                                texture2d::Texture2DPixelFormat layout,
                                                bool premultiplied, bool zstd,
                                                texture2d::Error* error);
    ~KtxLevelStream();
    KtxLevelStream(const KtxLevelStream&) = delete;
    KtxLevelStream& operator=(const KtxLevelStream&) = delete;

    bool add(const texture2d::TextureLevel& level, texture2d::Error* error);
    bool finish(texture2d::Error* error);

private:
    KtxLevelStream() = default;
    struct Stored {
        uint64_t at, length, raw;  // in the temporary file; raw: the level's own bytes
    };
    std::string path_;
    bool ktx2_ = false, zstd_ = false, premultiplied_ = false;
    const TextureLayoutFacts* facts_ = nullptr;
    std::FILE* scratch_ = nullptr;
    uint64_t written_ = 0;
    uint32_t width_ = 0, height_ = 0;
    std::vector<Stored> levels_;
};

}  // namespace platform
