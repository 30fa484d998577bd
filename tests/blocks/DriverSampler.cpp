/*
 * Gets the driver's own decode of compressed blocks by uploading them as a texture, drawing it one
 * texel per pixel and reading the framebuffer back. The GLES3 context created in make is shared by
 * the other methods, which make it current before their GL queries and draws. Failures come back
 * as null or an empty vector with the reason in why, which must point to a string.
 */
#include "blocks/DriverSampler.h"

#include <algorithm>

#include "gl/QuadProgram.h"

namespace blocks_test {

std::unique_ptr<DriverSampler> DriverSampler::make(std::string* why) {
    test_support::AnyContext::Refusal refusal;
    auto context = test_support::AnyContext::make(platform::ContextKind::GLES3, 16, 16, &refusal);
    if (!context) {
        *why = refusal.reason;
        return nullptr;
    }
    return std::unique_ptr<DriverSampler>(new DriverSampler(std::move(context)));
}

std::vector<GLenum> DriverSampler::formats() const {
    context_->makeCurrent();
    GLint count = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    // Clamped so that a negative count cannot turn into a huge size_t.
    std::vector<GLint> listed(size_t(std::max(count, 0)));
    if (count > 0) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, listed.data());
    return std::vector<GLenum>(listed.begin(), listed.end());
}

bool DriverSampler::offers(GLenum format) const {
    const auto listed = formats();
    return std::find(listed.begin(), listed.end(), format) != listed.end();
}

std::string DriverSampler::version() const {
    context_->makeCurrent();
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(text ? text : "?") + " / " + (renderer ? renderer : "?");
}

std::vector<uint8_t> DriverSampler::sample(GLenum format, const std::vector<uint8_t>& blocks,
                                           uint32_t width, uint32_t height, std::string* why) {
    context_->makeCurrent();
    if (!context_->resizeFramebuffer(int(width), int(height))) {
        *why =
            "the framebuffer cannot take " + std::to_string(width) + "x" + std::to_string(height);
        return {};
    }
    // Drains errors left by earlier calls, so that an old one is not blamed on the upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps, and only level 0 is uploaded; nearest also keeps
    // neighbouring texels from mixing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, GLsizei(width), GLsizei(height), 0,
                           GLsizei(blocks.size()), blocks.data());
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        *why = "glCompressedTexImage2D refused: error " + std::to_string(error);
        return {};
    }
    // Blending could alter texels whose alpha is below 255 before they are read back.
    glDisable(GL_BLEND);
    context_->clear(0, 0, 0, 0);
    // Texture row 0 at the bottom, where framebuffer row 0 is read from.
    const float positions[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    // Pairs with the corners above. As the framebuffer has the texture's size, pixel centres land
    // on texel centres: at width 4, pixel 0 samples u = 0.125.
    const float texCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string error;
    const bool drawn = platform::drawTexturedQuad(texture, positions, texCoords, identity, &error);
    // Deleted before the result is checked, so a failed draw does not leak it.
    glDeleteTextures(1, &texture);
    if (!drawn) {
        *why = "the quad was not drawn: " + error;
        return {};
    }
    const auto pixels = context_->read();
    std::vector<uint8_t> rgba;
    rgba.reserve(pixels.size() * 4);
    for (const auto& p : pixels) rgba.insert(rgba.end(), p.begin(), p.end());
    return rgba;
}

}  // namespace blocks_test
