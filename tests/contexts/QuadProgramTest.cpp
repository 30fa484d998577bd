// Drawing a textured quad with a shader program in every programmable kind of context: the texels
// land where they belong, the caller's state is left alone, the legacy one- and two-channel
// formats read the same in every kind.

#include <GLES/gl.h>
// With this set to 0, gl3.h declares its types, constants and PFN types but no function
// prototypes. Plain gl calls here therefore use the declarations of GLES/gl.h, and the later entry
// points are fetched through AnyContext::proc.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gl/ContextKind.h"
#include "gl/QuadProgram.h"
#include "support/AnyContext.h"

using platform::ContextKind;
using test_support::AnyContext;
using test_support::Rgba;

namespace {

// GLES1 is left out because drawTexturedQuad refuses it, which the last test checks. The list
// serves both the parameterised suite and the test that keeps several contexts alive at once.
constexpr ContextKind kProgrammable[] = {ContextKind::GLES2, ContextKind::GLES3,
                                         ContextKind::DesktopCompatibility,
                                         ContextKind::DesktopCore};

// Pixels are compared as text so that a failed expectation prints the four channel values as
// numbers.
std::string str(const Rgba& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
           ", " + std::to_string(p[3]) + ")";
}

// The tolerance is inclusive and applies to each channel by itself, alpha too: with tolerance 1,
// 127 matches 128 and 126 does not.
bool near(const Rgba& a, const Rgba& b, int tolerance) {
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
    return true;
}

// Column-major, as GL takes it.
std::array<float, 16> ortho(float left, float right, float bottom, float top) {
    // The braces zero the whole matrix, so just the non-zero elements are set below. For ortho(0,
    // 4, 0, 4), m[0] is 0.5 and m[12] is -1, which takes x = 0 to -1 and x = 4 to 1. The two sides
    // of a pair must differ, or the division is by zero.
    std::array<float, 16> m{};
    m[0] = 2 / (right - left);
    m[5] = 2 / (top - bottom);
    m[10] = -1;
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[15] = 1;
    return m;
}

// Four corners, three floats each for position and two for texture coordinates. Both arrays list
// them bottom left, bottom right, top left, top right, and a change of order in one needs the same
// change in the other.
struct Quad {
    std::array<float, 12> positions;
    std::array<float, 8> texCoords{0, 0, 1, 0, 0, 1, 1, 1};  // t = 0 at the bottom edge
};

// Fills in the positions alone, at z = 0; texCoords keeps its default, so the whole texture spans
// the rectangle whatever its size.
Quad rectangle(float x0, float y0, float x1, float y1) {
    return {{x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0}};
}

// The shader entry points the tests use as a caller would.
struct CallerCalls {
    // Each member is looked up by its initialiser while the object is being built, so building a
    // CallerCalls does all the lookups together.
    PFNGLCREATESHADERPROC createShader = AnyContext::proc<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = AnyContext::proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader =
        AnyContext::proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLDELETESHADERPROC deleteShader = AnyContext::proc<PFNGLDELETESHADERPROC>("glDeleteShader");
    PFNGLCREATEPROGRAMPROC createProgram =
        AnyContext::proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = AnyContext::proc<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC linkProgram = AnyContext::proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLGETPROGRAMIVPROC getProgramiv = AnyContext::proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLDELETEPROGRAMPROC deleteProgram =
        AnyContext::proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    PFNGLUSEPROGRAMPROC useProgram = AnyContext::proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    PFNGLGENVERTEXARRAYSPROC genVertexArrays =
        AnyContext::proc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    PFNGLBINDVERTEXARRAYPROC bindVertexArray =
        AnyContext::proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    PFNGLDELETEVERTEXARRAYSPROC deleteVertexArrays =
        AnyContext::proc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays");
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer =
        AnyContext::proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray =
        AnyContext::proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
    PFNGLDISABLEVERTEXATTRIBARRAYPROC disableVertexAttribArray =
        AnyContext::proc<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray");
    PFNGLGETVERTEXATTRIBIVPROC getVertexAttribiv =
        AnyContext::proc<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv");
    PFNGLGETVERTEXATTRIBPOINTERVPROC getVertexAttribPointerv =
        AnyContext::proc<PFNGLGETVERTEXATTRIBPOINTERVPROC>("glGetVertexAttribPointerv");
};

// The lookups run once, on the first call, and the same pointers are then used in every later
// context, whatever its kind. Entry points a context may not support, such as the vertex array
// ones, are called only after hasVertexArrays() says yes.
const CallerCalls& caller() {
    static const CallerCalls calls;
    return calls;
}

// A program of the caller's own: anything that links in this kind of context.
GLuint callerProgram(ContextKind kind) {
    const char* version = kind == ContextKind::GLES2         ? "#version 100\n"
                          : kind == ContextKind::GLES3       ? "#version 300 es\n"
                          : kind == ContextKind::DesktopCore ? "#version 150 core\n"
                                                             : "#version 110\n";
    // Modern GLSL has no gl_FragColor in these versions' style, so those two kinds declare an
    // output of their own.
    const bool modern = kind == ContextKind::GLES3 || kind == ContextKind::DesktopCore;
    // An ES fragment shader has no default precision for floats, so without the precision
    // statement the declaration of a float output would not compile. Desktop version 110 does not
    // know the statement, hence the distinction.
    const bool es = kind == ContextKind::GLES2 || kind == ContextKind::GLES3;
    // The version directive has to come before anything else in the source, so it is put in front
    // of each shader text.
    const std::string vertex = std::string(version) + "void main() { gl_Position = vec4(0.0); }\n";
    const std::string fragment = std::string(version) + (es ? "precision mediump float;\n" : "") +
                                 (modern ? "out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n"
                                         : "void main() { gl_FragColor = vec4(1.0); }\n");
    const CallerCalls& gl = caller();
    const GLuint program = gl.createProgram();
    for (const auto& [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex},
                                     std::pair{GLenum(GL_FRAGMENT_SHADER), fragment}}) {
        const GLuint shader = gl.createShader(type);
        const char* source = text.c_str();
        gl.shaderSource(shader, 1, &source, nullptr);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
        // The shader is only marked for deletion while it is attached. It goes away with the
        // program, so the caller has a single name to delete.
        gl.deleteShader(shader);
    }
    gl.linkProgram(program);
    GLint linked = GL_FALSE;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    // Compile errors are not queried separately: a shader that failed to compile makes the link
    // fail too. EXPECT is used because ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(linked, GL_TRUE) << "the caller's own program does not link";
    return program;
}

// A texture of nearest texels clamped at the edges, rows from the bottom up.
GLuint makeTexture(GLenum internalFormat, GLenum format, int width, int height,
                   const std::vector<uint8_t>& texels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The texture stays bound to the active unit on return, which generateMipmap in a later test
    // relies on. The caller owns the name and must delete it.
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texels are packed without padding between rows. Under the default alignment of 4, a row
    // whose length is not a multiple of 4 bytes would be read as if padded; the default is put
    // back after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format,
                 GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The initial minifying filter samples mipmaps, and a texture with level 0 alone would then be
    // incomplete and not show its texels. Nearest filtering also keeps the sampled values exact,
    // so that pixels can be compared for equality.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Four different texels, row 0 (the bottom one) first: red, green / blue, white half-transparent.
const std::vector<uint8_t> kCorners = {255, 0, 0,   255, 0,   255, 0,   255,
                                       0,   0, 255, 255, 255, 255, 255, 128};

// Works out what a pixel should show from the uploaded bytes: column 1, row 1 starts at byte (1 *
// 2 + 1) * 4 = 12, the white texel with alpha 128. Both arguments must be 0 or 1.
Rgba cornerTexel(int column, int row) {
    const size_t at = size_t(row * 2 + column) * 4;
    return {kCorners[at], kCorners[at + 1], kCorners[at + 2], kCorners[at + 3]};
}

// Gives each test a fresh 4 x 4 context of the kind under test and owns the textures made in it.
// Teardown also serves as a check, as a GL error a test leaves pending fails it.
class ProgrammableContext : public ::testing::TestWithParam<ContextKind> {
protected:
    void SetUp() override {
        AnyContext::Refusal refusal;
        context_ = AnyContext::make(GetParam(), 4, 4, &refusal);
        // A kind this machine does not support skips the test; a refusal for another reason fails
        // it at the next line.
        if (!context_ && refusal.unsupported) GTEST_SKIP() << refusal.reason;
        ASSERT_TRUE(context_) << refusal.reason;
        // Clears errors left over from making the context, so that the check in TearDown speaks
        // for the test alone.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        // TearDown runs even after SetUp skipped or failed, and then there is no context to check
        // or clean up.
        if (!context_) return;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "a GL error is left pending";
        // The quad program is forgotten while the context still exists to give its identity. A
        // later context may get the same identity and must not find this one's objects under it.
        // The textures, too, go before the context does.
        platform::forgetQuadProgram(context_->identity());
        for (GLuint texture : textures_) glDeleteTextures(1, &texture);
        context_.reset();
    }
    GLuint texture(GLenum internalFormat, GLenum format, int width, int height,
                   const std::vector<uint8_t>& texels) {
        // Recorded at once, so TearDown deletes the texture even if a failed assertion ends the
        // test early.
        textures_.push_back(makeTexture(internalFormat, format, width, height, texels));
        return textures_.back();
    }
    // A successful draw must also leave the error text empty. The result is returned so that a
    // test can stop with ASSERT_TRUE, which cannot be used inside this function.
    bool draw(GLuint name, const Quad& quad, const std::array<float, 16>& transform) {
        std::string error;
        const bool drawn = platform::drawTexturedQuad(
            name, quad.positions.data(), quad.texCoords.data(), transform.data(), &error);
        EXPECT_TRUE(drawn) << error;
        EXPECT_TRUE(error.empty()) << error;
        return drawn;
    }
    // GLES3 and DesktopCore have vertex array objects by definition; DesktopCompatibility is asked
    // for its version or the extension, so the context must be current. GLES2 counts as having
    // none, and its test uses a client pointer instead.
    bool hasVertexArrays() const {
        return GetParam() == ContextKind::GLES3 || GetParam() == ContextKind::DesktopCore ||
               (GetParam() == ContextKind::DesktopCompatibility &&
                (platform::currentContextVersion() >= 30 ||
                 platform::currentContextHasExtension("GL_ARB_vertex_array_object")));
    }

    std::unique_ptr<AnyContext> context_;
    std::vector<GLuint> textures_;
};

TEST_P(ProgrammableContext, DrawsEachTexelInItsQuadrantOfTheQuad) {
    struct Case {
        const char* what;
        float x0, y0, x1, y1;  // the quad, in framebuffer pixels
    };
    const Case cases[] = {
        {"over the whole framebuffer", 0, 0, 4, 4},
        {"over the left half", 0, 0, 2, 4},
        {"over the top right quarter", 2, 2, 4, 4},
    };
    const GLuint name = texture(GL_RGBA, GL_RGBA, 2, 2, kCorners);
    const Rgba background = {10, 20, 30, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole 255ths, so the cleared pixels read back as exactly the bytes of background, which
        // pixels outside the quad must keep.
        context_->clear(10 / 255.f, 20 / 255.f, 30 / 255.f, 40 / 255.f);
        ASSERT_TRUE(draw(name, rectangle(c.x0, c.y0, c.x1, c.y1), ortho(0, 4, 0, 4)));
        const auto pixels = context_->read();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Pixels are judged at their centres, which lie on halves and so never on an edge
                // of these quads. With the left half drawn, pixel (1, 2) has its centre at (1.5,
                // 2.5): column int(2 * 1.5 / 2) = 1, row int(2 * 2.5 / 4) = 1, the white texel.
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                Rgba expected = background;
                if (cx > c.x0 && cx < c.x1 && cy > c.y0 && cy < c.y1)
                    expected = cornerTexel(int(2 * (cx - c.x0) / (c.x1 - c.x0)),
                                           int(2 * (cy - c.y0) / (c.y1 - c.y0)));
                EXPECT_EQ(str(pixels[size_t(y * 4 + x)]), str(expected))
                    << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_P(ProgrammableContext, LeavesTheCallersBindingsAndAttributesAsTheyWere) {
    const CallerCalls& gl = caller();
    const GLuint name = texture(GL_RGBA, GL_RGBA, 2, 2, kCorners);
    // The caller's own: a program, a buffer, a vertex array where the kind has them, a texture
    // on unit 0 and another on unit 1, unit 1 active, attribute 0 pointing into the buffer and
    // attribute 1 disabled with a client pointer (or an offset, in a vertex array object).
    const GLuint program = callerProgram(GetParam());
    // vertexArray stays 0 where the kind has no vertex array objects, and the cleanup at the end
    // goes by that.
    GLuint buffer = 0, vertexArray = 0;
    const std::vector<uint8_t> white = {255, 255, 255, 255};
    const GLuint onUnit0 = texture(GL_RGBA, GL_RGBA, 1, 1, white);
    const GLuint onUnit1 = texture(GL_RGBA, GL_RGBA, 1, 1, white);
    if (hasVertexArrays()) {
        gl.genVertexArrays(1, &vertexArray);
        gl.bindVertexArray(vertexArray);
    }
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    static const float clientArray[8] = {};
    // Type, normalisation, stride and offset all differ from GL's initial values, so a draw that
    // reset the attribute instead of restoring it would show in the checks below.
    gl.vertexAttribPointer(0, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<void*>(16));
    gl.enableVertexAttribArray(0);
    // A vertex array object of the caller's takes buffer offsets only.
    const bool clientArrays = !hasVertexArrays();
    const void* pointer1 =
        clientArrays ? static_cast<const void*>(clientArray) : reinterpret_cast<const void*>(40);
    // With a buffer bound, GL would take the pointer as an offset into it. Binding 0 first makes
    // it a client address, and the attribute then reports buffer binding 0.
    if (clientArrays) glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.vertexAttribPointer(1, 2, GL_SHORT, GL_FALSE, 6, pointer1);
    gl.disableVertexAttribArray(1);
    // The attribute calls recorded their own buffer; this binding is separate state, and is what
    // the GL_ARRAY_BUFFER_BINDING check expects to find after the draw.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, onUnit0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, onUnit1);
    gl.useProgram(program);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "setting up the caller's state";

    auto integer = [](GLenum what) {
        // Starts at -1, which none of the expected values is, so a query that fails and writes
        // nothing cannot pass for a match.
        GLint value = -1;
        glGetIntegerv(what, &value);
        return value;
    };
    auto attribute = [&](GLuint slot, GLenum what) {
        GLint value = -1;
        gl.getVertexAttribiv(slot, what, &value);
        return value;
    };
    // Twice: the first draw makes the program, the second finds it made.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first draw" : "second draw");
        context_->clear(0, 0, 0, 0);
        ASSERT_TRUE(draw(name, rectangle(0, 0, 4, 4), ortho(0, 4, 0, 4)));
        // Drawn from unit 0 with the quad's texture, though unit 1 was active.
        EXPECT_EQ(str(context_->pixel(0, 0)), str(cornerTexel(0, 0)));
        EXPECT_EQ(str(context_->pixel(3, 3)), str(cornerTexel(1, 1)));

        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), GLint(program));
        EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), GLint(buffer));
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(onUnit1));
        // The 2D binding is read for the active unit, so unit 0 has to be selected to see its
        // texture. Unit 1 is made active again because the second round expects to start from it.
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(onUnit0));
        glActiveTexture(GL_TEXTURE1);
        // Where vertex arrays are absent the query itself would raise a GL error and fail the
        // check at the end of the round.
        if (hasVertexArrays()) {
            EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), GLint(vertexArray));
        }

        EXPECT_EQ(attribute(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(attribute(0, GL_VERTEX_ATTRIB_ARRAY_SIZE), 4);
        EXPECT_EQ(attribute(0, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_UNSIGNED_BYTE);
        EXPECT_EQ(attribute(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_TRUE);
        EXPECT_EQ(attribute(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 12);
        EXPECT_EQ(attribute(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), GLint(buffer));
        EXPECT_EQ(attribute(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
        EXPECT_EQ(attribute(1, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);
        EXPECT_EQ(attribute(1, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_SHORT);
        EXPECT_EQ(attribute(1, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 6);
        EXPECT_EQ(attribute(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                  clientArrays ? 0 : GLint(buffer));
        void* pointer = nullptr;
        gl.getVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(pointer, reinterpret_cast<void*>(16));
        gl.getVertexAttribPointerv(1, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(pointer, pointer1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // A program in use is only marked for deletion, so it is taken out of use first.
    gl.useProgram(0);
    gl.deleteProgram(program);
    glDeleteBuffers(1, &buffer);
    if (vertexArray != 0) {
        gl.bindVertexArray(0);
        gl.deleteVertexArrays(1, &vertexArray);
    }
}

TEST_P(ProgrammableContext, BlendsAsTheCallerSetBlending) {
    struct Case {
        const char* what;
        bool blend;
        Rgba expected;  // the half-transparent white texel over opaque (0, 0, 200)
    };
    // With blending, alpha 128 weighs the texel by 128/255 and the background by 127/255. Blue is
    // 128 + 200 * 127/255, about 228, and alpha is 128 * 128/255 + 127, about 191. The comparison
    // allows 1 for rounding.
    const Case cases[] = {
        {"blending off: the texel replaces", false, {255, 255, 255, 128}},
        {"source alpha, alpha blended too", true, {128, 128, 228, 191}},
    };
    const GLuint name = texture(GL_RGBA, GL_RGBA, 2, 2, kCorners);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context_->clear(0, 0, 200 / 255.f, 1);
        if (c.blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        ASSERT_TRUE(draw(name, rectangle(0, 0, 4, 4), ortho(0, 4, 0, 4)));
        EXPECT_TRUE(near(context_->pixel(3, 3), c.expected, 1))
            << str(context_->pixel(3, 3)) << ", expected " << str(c.expected);
        // The draw has to leave blending switched as it found it, on or off.
        EXPECT_EQ(glIsEnabled(GL_BLEND), GLboolean(c.blend));
    }
    glDisable(GL_BLEND);
}

TEST_P(ProgrammableContext, LegacyFormatsReadAsTheyDoInOpenGLES1) {
    struct Case {
        const char* what;
        GLenum format;
        std::vector<uint8_t> texels;  // 2x2, bottom row first
        // Bottom left, bottom right, top left, top right: the order in which the corner pixels are
        // read below.
        std::array<Rgba, 4> expected;
    };
    const Case cases[] = {
        {"luminance: gray",
         GL_LUMINANCE,
         {10, 80, 160, 240},
         {{{10, 10, 10, 255}, {80, 80, 80, 255}, {160, 160, 160, 255}, {240, 240, 240, 255}}}},
        {"alpha: black, that alpha",
         GL_ALPHA,
         {10, 80, 160, 240},
         {{{0, 0, 0, 10}, {0, 0, 0, 80}, {0, 0, 0, 160}, {0, 0, 0, 240}}}},
        {"luminance-alpha: gray, that alpha",
         GL_LUMINANCE_ALPHA,
         {10, 20, 80, 90, 160, 170, 240, 250},
         {{{10, 10, 10, 20}, {80, 80, 80, 90}, {160, 160, 160, 170}, {240, 240, 240, 250}}}},
        {"RGBA after luminance: unchanged",
         GL_RGBA,
         kCorners,
         {cornerTexel(0, 0), cornerTexel(1, 0), cornerTexel(0, 1), cornerTexel(1, 1)}},
    };
    // One texture name for every format, as a texture re-specified with another format would be.
    GLuint name = 0;
    glGenTextures(1, &name);
    // This texture is made without the fixture's helper, so its name is handed to the fixture here
    // for deletion.
    textures_.push_back(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A core context does not accept the luminance and alpha formats, so the texels are
        // uploaded there under the format coreFormatFor gives.
        const GLenum format =
            GetParam() == ContextKind::DesktopCore ? platform::coreFormatFor(c.format) : c.format;
        glBindTexture(GL_TEXTURE_2D, name);
        // A 2-texel luminance row is 2 bytes. With the default alignment of 4, the second row
        // would be read from byte 4, past the end of the four texels.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), 2, 2, 0, format, GL_UNSIGNED_BYTE,
                     c.texels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Takes the legacy format, not the one uploaded, since that is what says how the channels
        // should read. It is called for RGBA too: a swizzle belongs to the texture and outlasts a
        // new glTexImage2D, so the previous case's would otherwise still apply.
        platform::applyLegacySwizzle(c.format);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "uploading";

        context_->clear(0, 0, 0, 0);
        ASSERT_TRUE(draw(name, rectangle(0, 0, 4, 4), ortho(0, 4, 0, 4)));
        const int corners[4][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(str(context_->pixel(corners[i][0], corners[i][1])),
                      str(c.expected[size_t(i)]))
                << "texel " << i;
    }
}

TEST_P(ProgrammableContext, GenerateMipmapMakesTheSmallerLevels) {
    GLuint name = texture(GL_RGBA, GL_RGBA, 2, 2,
                          {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 200, 200, 200, 255});
    ASSERT_TRUE(platform::generateMipmap(GL_TEXTURE_2D));
    // Set after the levels exist, and picks a single level without mixing two, so the result is
    // one texel of level 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    context_->clear(0, 0, 0, 0);
    // Two texels to a pixel: level 1, the average of the four.
    ASSERT_TRUE(draw(name, rectangle(0, 0, 1, 1), ortho(0, 4, 0, 4)));
    // Each colour channel is 200 in two of the four texels, so the average is 400 / 4 = 100. A
    // sample from level 0 would give channels of 0 or 200 instead.
    EXPECT_TRUE(near(context_->pixel(0, 0), {100, 100, 100, 255}, 1)) << str(context_->pixel(0, 0));
}

// GoogleTest accepts only letters, digits and underscores in these names, so contextKindName must
// keep to them.
std::string kindName(const ::testing::TestParamInfo<ContextKind>& info) {
    return platform::contextKindName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgrammableContext, ::testing::ValuesIn(kProgrammable), kindName);

// The program and its objects belong to one context: each context gets its own, a context made
// where another was gets new ones, and releasing them makes them again on the next draw.
TEST(QuadProgramContexts, EachContextDrawsWithItsOwnProgram) {
    // The two vectors run in parallel: textures[i] is a name in contexts[i], so they must grow and
    // shrink together.
    std::vector<std::unique_ptr<AnyContext>> contexts;
    std::vector<GLuint> textures;
    auto add = [&](ContextKind kind) {
        AnyContext::Refusal refusal;
        auto context = AnyContext::make(kind, 4, 4, &refusal);
        if (!context) {
            // An unsupported kind is passed over quietly; a refusal for another reason is recorded
            // as a failure.
            EXPECT_TRUE(refusal.unsupported) << refusal.reason;
            return false;
        }
        textures.push_back(makeTexture(GL_RGBA, GL_RGBA, 2, 2, kCorners));
        // Buffers of the caller's, as many as contexts before this one, so our buffer has a
        // different name in each context: one context's names are the caller's in another.
        for (size_t i = 0; i < contexts.size(); ++i) {
            GLuint placeholder = 0;
            glGenBuffers(1, &placeholder);
            glBindBuffer(GL_ARRAY_BUFFER, placeholder);
            glBufferData(GL_ARRAY_BUFFER, 3, nullptr, GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        contexts.push_back(std::move(context));
        return true;
    };
    // The caller's buffers in context i: names 1 to i, 3 bytes each.
    auto callersBuffersIntact = [&](size_t i) {
        // Relies on a new context handing out buffer names from 1 upwards. A size other than 3
        // means that something drawn here wrote to, or deleted, a buffer that was not its own. For
        // context 0 there is nothing to look at.
        for (GLuint name = 1; name <= GLuint(i); ++name) {
            GLint size = 0;
            glBindBuffer(GL_ARRAY_BUFFER, name);
            glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
            if (size != 3) return false;
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return true;
    };
    for (ContextKind kind : kProgrammable) add(kind);
    // With fewer than two contexts there would be nothing to mix up.
    ASSERT_GE(contexts.size(), 2u);
    auto drawsRight = [&](size_t i) {
        SCOPED_TRACE(platform::contextKindName(contexts[i]->kind()));
        if (!contexts[i]->makeCurrent()) return false;
        contexts[i]->clear(0, 0, 0, 0);
        const Quad quad = rectangle(0, 0, 4, 4);
        const auto transform = ortho(0, 4, 0, 4);
        std::string error;
        if (!platform::drawTexturedQuad(textures[i], quad.positions.data(), quad.texCoords.data(),
                                        transform.data(), &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        // The two opposite corners, red and white, must show the right texels, and the draw must
        // leave no GL error.
        return str(contexts[i]->pixel(0, 0)) == str(cornerTexel(0, 0)) &&
               str(contexts[i]->pixel(3, 3)) == str(cornerTexel(1, 1)) &&
               glGetError() == GL_NO_ERROR;
    };
    // Programs and buffers alive in the current context.
    auto objectsAlive = [] {
        const auto isProgram = AnyContext::proc<PFNGLISPROGRAMPROC>("glIsProgram");
        int count = 0;
        // GL cannot list its objects, so the low names are probed one by one; objects with names
        // above 64 would not be counted.
        for (GLuint name = 1; name <= 64; ++name)
            count += (isProgram(name) == GL_TRUE) + (glIsBuffer(name) == GL_TRUE);
        return count;
    };
    // Going through the contexts in turn makes each draw follow one in a different context, so a
    // program or buffer name carried over from there would be used in the wrong place.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < contexts.size(); ++i)
            EXPECT_TRUE(drawsRight(i)) << "round " << round;
    // Made once in each and kept: one program and one buffer there beside the caller's.
    for (size_t i = 0; i < contexts.size(); ++i) {
        SCOPED_TRACE(platform::contextKindName(contexts[i]->kind()));
        ASSERT_TRUE(contexts[i]->makeCurrent());
        // One program, one buffer and the i placeholders: context 2 holds 4 objects. More would
        // mean that something was made again on a later round.
        EXPECT_EQ(objectsAlive(), 2 + int(i));
        EXPECT_TRUE(callersBuffersIntact(i));
    }

    // Released in one context: made again there, the others untouched.
    ASSERT_TRUE(contexts[0]->makeCurrent());
    platform::releaseQuadProgram();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(objectsAlive(), 0) << "released";  // context 0 has no buffer of the caller's
    for (size_t i = 0; i < contexts.size(); ++i) EXPECT_TRUE(drawsRight(i)) << "after release";

    // Replaced without being forgotten: the new context may have the old one's identity.
    for (int replacement = 0; replacement < 3; ++replacement) {
        // Read before the context is destroyed. Popping both vectors keeps them parallel, and
        // add() then makes the same number of placeholder buffers as the old context had.
        const ContextKind kind = contexts.back()->kind();
        contexts.pop_back();
        textures.pop_back();
        ASSERT_TRUE(add(kind));
        EXPECT_TRUE(drawsRight(contexts.size() - 1)) << "replacement " << replacement;
    }
    // Done while the contexts still exist to give their identities, so nothing remembered here can
    // be taken for a later test's context.
    for (const auto& context : contexts) platform::forgetQuadProgram(context->identity());
}

TEST(QuadProgramContexts, RefusesWithoutAProgrammablePipeline) {
    const Quad quad = rectangle(0, 0, 4, 4);
    const auto transform = ortho(0, 4, 0, 4);
    std::string error;
    // An earlier test may have left a context current; it is released so that the first refusal is
    // for want of one.
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EXPECT_FALSE(platform::drawTexturedQuad(1, quad.positions.data(), quad.texCoords.data(),
                                            transform.data(), &error));
    EXPECT_EQ(error, "no GL context is current");

    AnyContext::Refusal refusal;
    auto context = AnyContext::make(ContextKind::GLES1, 4, 4, &refusal);
    ASSERT_TRUE(context) << refusal.reason;
    const GLuint name = makeTexture(GL_RGBA, GL_RGBA, 2, 2, kCorners);
    context->clear(0, 0, 0, 0);
    // Emptied so that the message checked next must come from the second call.
    error.clear();
    EXPECT_FALSE(platform::drawTexturedQuad(name, quad.positions.data(), quad.texCoords.data(),
                                            transform.data(), &error));
    EXPECT_EQ(error, "an OpenGL ES 1.1 context has no shader programs");
    // A refusal must come before anything is drawn, so the pixel is still as cleared and no GL
    // error is pending.
    EXPECT_EQ(str(context->pixel(0, 0)), str({0, 0, 0, 0}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &name);
}

}  // namespace
