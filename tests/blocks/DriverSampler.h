#pragma once
// What the GL driver itself samples from compressed blocks: the blocks uploaded with
// glCompressedTexImage2D into an OpenGL ES 3 context, drawn texel for texel (GL_NEAREST) into an
// RGBA8 framebuffer of the texture's size and read back.

#include <GLES/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/AnyContext.h"

namespace blocks_test {

class DriverSampler {
public:
    // Null and why when no OpenGL ES 3 context can be made.
    static std::unique_ptr<DriverSampler> make(std::string* why);

    // The compressed formats the context lists (GL_COMPRESSED_TEXTURE_FORMATS).
    std::vector<GLenum> formats() const;
    bool offers(GLenum format) const;
    std::string version() const;

    // RGBA8 rows of width x height, row 0 first (the texture's row 0); empty and why when the
    // driver refuses the upload or the draw.
    std::vector<uint8_t> sample(GLenum format, const std::vector<uint8_t>& blocks, uint32_t width,
                                uint32_t height, std::string* why);

private:
    explicit DriverSampler(std::unique_ptr<test_support::AnyContext> context)
        : context_(std::move(context)) {}
    std::unique_ptr<test_support::AnyContext> context_;
};

}  // namespace blocks_test
