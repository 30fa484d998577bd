/*
 * Draws a textured quad with a shader program and puts back the GL state it touched, whether the
 * draw succeeds or fails. A draw saves the caller's state, looks up the program, buffer and vertex
 * array kept for the current context's identity, checks that they still exist there or makes them,
 * uploads the vertices, draws and restores. The map of kept objects is shared by all threads under
 * a mutex that is held just for the lookup or store, not during GL calls. GL entry points beyond
 * OpenGL ES 1.1 go through a table loaded once. The two functions for legacy formats stand apart
 * from this and keep no state of their own.
 */
#include "gl/QuadProgram.h"

#include <GLES/gl.h>
// The OpenGL ES 3 header for its names and function pointer types only: we link the OpenGL ES 1.1
// library, so nothing beyond it may be called directly.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "gl/ContextKind.h"

namespace platform {
namespace {

// Beyond OpenGL ES 1.1, fetched once: libglvnd's stubs dispatch to whatever context is current.
struct ProgrammableCalls {
    // The pointers from here to getVertexAttribPointerv decide `complete`. The vertex array ones
    // further down do not, so a library without them can still draw by setting the attributes at
    // each draw.
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC deleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC bindAttribLocation = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
    PFNGLISPROGRAMPROC isProgram = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGETATTRIBLOCATIONPROC getAttribLocation = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC uniform1i = nullptr;
    PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray = nullptr;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC disableVertexAttribArray = nullptr;
    PFNGLGETVERTEXATTRIBIVPROC getVertexAttribiv = nullptr;
    PFNGLGETVERTEXATTRIBPOINTERVPROC getVertexAttribPointerv = nullptr;
    // Null where no context could ever have them; used only where the context has them.
    PFNGLGENVERTEXARRAYSPROC genVertexArrays = nullptr;
    // Test genVertexArrays before using this or the two below: calls() sets that one to null when
    // any of the four is missing, so it answers for the whole group.
    PFNGLBINDVERTEXARRAYPROC bindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC deleteVertexArrays = nullptr;
    PFNGLISVERTEXARRAYPROC isVertexArray = nullptr;
    // True when every entry point outside the vertex array group was found; drawTexturedQuad
    // refuses to go on without it.
    bool complete = false;
};

// The initialisation of a local static runs once even when several threads arrive together, so the
// table needs no lock and does not change afterwards.
const ProgrammableCalls& calls() {
    static const ProgrammableCalls loaded = [] {
        ProgrammableCalls c;
        // `&=` does not short-circuit, so one missing entry point does not stop the rest from
        // being fetched.
        bool ok = true;
        ok &= fetchEntryPoint(c.createShader, "glCreateShader");
        ok &= fetchEntryPoint(c.shaderSource, "glShaderSource");
        ok &= fetchEntryPoint(c.compileShader, "glCompileShader");
        ok &= fetchEntryPoint(c.getShaderiv, "glGetShaderiv");
        ok &= fetchEntryPoint(c.getShaderInfoLog, "glGetShaderInfoLog");
        ok &= fetchEntryPoint(c.deleteShader, "glDeleteShader");
        ok &= fetchEntryPoint(c.createProgram, "glCreateProgram");
        ok &= fetchEntryPoint(c.attachShader, "glAttachShader");
        ok &= fetchEntryPoint(c.bindAttribLocation, "glBindAttribLocation");
        ok &= fetchEntryPoint(c.linkProgram, "glLinkProgram");
        ok &= fetchEntryPoint(c.getProgramiv, "glGetProgramiv");
        ok &= fetchEntryPoint(c.getProgramInfoLog, "glGetProgramInfoLog");
        ok &= fetchEntryPoint(c.deleteProgram, "glDeleteProgram");
        ok &= fetchEntryPoint(c.isProgram, "glIsProgram");
        ok &= fetchEntryPoint(c.useProgram, "glUseProgram");
        ok &= fetchEntryPoint(c.getAttribLocation, "glGetAttribLocation");
        ok &= fetchEntryPoint(c.getUniformLocation, "glGetUniformLocation");
        ok &= fetchEntryPoint(c.uniform1i, "glUniform1i");
        ok &= fetchEntryPoint(c.uniformMatrix4fv, "glUniformMatrix4fv");
        ok &= fetchEntryPoint(c.vertexAttribPointer, "glVertexAttribPointer");
        ok &= fetchEntryPoint(c.enableVertexAttribArray, "glEnableVertexAttribArray");
        ok &= fetchEntryPoint(c.disableVertexAttribArray, "glDisableVertexAttribArray");
        ok &= fetchEntryPoint(c.getVertexAttribiv, "glGetVertexAttribiv");
        ok &= fetchEntryPoint(c.getVertexAttribPointerv, "glGetVertexAttribPointerv");
        bool arrays = true;
        arrays &= fetchEntryPoint(c.genVertexArrays, "glGenVertexArrays");
        arrays &= fetchEntryPoint(c.bindVertexArray, "glBindVertexArray");
        arrays &= fetchEntryPoint(c.deleteVertexArrays, "glDeleteVertexArrays");
        arrays &= fetchEntryPoint(c.isVertexArray, "glIsVertexArray");
        // A partial set is as useless as none, so the one pointer that hasVertexArrays tests is
        // cleared for the group.
        if (!arrays) c.genVertexArrays = nullptr;
        c.complete = ok;
        return c;
    }();
    return loaded;
}

// The slots are fixed because three places must agree on them: linkProgram binds the names to
// them, pointAttributes fills them and CallerState saves and restores them. Another attribute
// would have to be added to all three.
constexpr GLuint kPositionSlot = 0;
constexpr GLuint kTexCoordSlot = 1;
// Must match the attribute's name in both vertex shaders. stillOurs also asks for its location to
// recognise our program.
constexpr const char* kPositionName = "quadPosition";
constexpr GLsizeiptr kPositionBytes = 12 * sizeof(float);
// The positions come first as one block, then the texture coordinates: 12 floats are 48 bytes and
// 8 floats are 32, so 80 in all. stillOurs compares the buffer's size with this value, so each
// upload has to use exactly this size.
constexpr GLsizeiptr kVertexBytes = kPositionBytes + 8 * sizeof(float);

// Written without a #version line, because shaderSources supplies it as a separate header. This
// text serves OpenGL ES 2.0 and desktop compatibility contexts, whose GLSL has attribute, varying
// and texture2D.
constexpr const char* kVertexOld =
    "attribute vec3 quadPosition;\n"
    "attribute vec2 quadTexCoord;\n"
    "uniform mat4 quadTransform;\n"
    "varying vec2 texCoord;\n"
    "void main() {\n"
    "    texCoord = quadTexCoord;\n"
    "    gl_Position = quadTransform * vec4(quadPosition, 1.0);\n"
    "}\n";
constexpr const char* kFragmentOld =
    "uniform sampler2D quadTexture;\n"
    "varying vec2 texCoord;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(quadTexture, texCoord);\n"
    "}\n";
// The same shader for OpenGL ES 3 and desktop core, where in and out replace attribute and
// varying. Uniform and attribute names must stay equal to those of the older text, since
// makeObjects and linkProgram look them up without regard to the kind.
constexpr const char* kVertexNew =
    "in vec3 quadPosition;\n"
    "in vec2 quadTexCoord;\n"
    "uniform mat4 quadTransform;\n"
    "out vec2 texCoord;\n"
    "void main() {\n"
    "    texCoord = quadTexCoord;\n"
    "    gl_Position = quadTransform * vec4(quadPosition, 1.0);\n"
    "}\n";
constexpr const char* kFragmentNew =
    "uniform sampler2D quadTexture;\n"
    "in vec2 texCoord;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    fragColor = texture(quadTexture, texCoord);\n"
    "}\n";

// The headers carry the version and precision lines and the bodies the code, so one body can serve
// two kinds of context.
struct ShaderSources {
    const char* vertexHeader;
    const char* vertexBody;
    const char* fragmentHeader;
    const char* fragmentBody;
};

// The oldest GLSL each kind accepts, so the same text serves every driver of that kind. A
// texture coordinate needs highp to pick the right texel of a large texture; OpenGL ES 2.0 may
// lack it in fragment shaders. `exact` samples highp too, where the context has it: the default
// (lowp) sampler of OpenGL ES may hand back a float or 16-bit texel at half precision.
ShaderSources shaderSources(ContextKind kind, bool exact) {
    // `exact` changes just the two OpenGL ES fragment headers; the desktop cases ignore it, and
    // makeExactProgram relies on that when it reuses the ordinary program there.
    switch (kind) {
        case ContextKind::GLES2:
            return {"#version 100\n", kVertexOld,
                    exact ? "#version 100\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp "
                            "float;\nprecision highp sampler2D;\n#else\nprecision mediump "
                            "float;\n#endif\n"
                          : "#version 100\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp "
                            "float;\n#else\nprecision mediump float;\n#endif\n",
                    kFragmentOld};
        case ContextKind::GLES3:
            return {"#version 300 es\n", kVertexNew,
                    exact ? "#version 300 es\nprecision highp float;\nprecision highp sampler2D;\n"
                          : "#version 300 es\nprecision highp float;\n",
                    kFragmentNew};
        case ContextKind::DesktopCore:
            return {"#version 150 core\n", kVertexNew, "#version 150 core\n", kFragmentNew};
        // Desktop compatibility contexts land here. drawTexturedQuad has already turned away
        // OpenGL ES 1.1 and the case of no current context.
        default:
            return {"#version 110\n", kVertexOld, "#version 110\n", kFragmentOld};
    }
}

// A driver's log on one line.
std::string oneLine(std::string log) {
    // Line ends become spaces and trailing spaces are then cut: "a\nb\n" turns into "a b " and
    // then "a b". An empty log stays empty.
    for (char& c : log)
        if (c == '\n' || c == '\r') c = ' ';
    while (!log.empty() && log.back() == ' ') log.pop_back();
    return log;
}

// Returns a shader the caller must delete, or 0 with the reason in `error` if that is not null. A
// shader that fails to compile is deleted here, after its log has been read.
GLuint compileShader(GLenum type, const char* header, const char* body, std::string* error) {
    const ProgrammableCalls& gl = calls();
    const GLuint shader = gl.createShader(type);
    if (shader == 0) {
        if (error) *error = "the context cannot make a shader";
        return 0;
    }
    // The header goes first because #version must precede everything else in the source. The null
    // length array tells GL that both strings end in a zero byte.
    const char* parts[] = {header, body};
    gl.shaderSource(shader, 2, parts, nullptr);
    gl.compileShader(shader);
    GLint compiled = GL_FALSE;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    if (error) {
        // Zero-filled, so it is a valid, empty string even if the driver writes no log. A log
        // longer than 511 characters is cut short.
        std::array<char, 512> log{};
        gl.getShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
        *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                 " shader does not compile: " + oneLine(log.data());
    }
    gl.deleteShader(shader);
    return 0;
}

// Compiles both shaders and links them, giving a program the caller owns, or 0 with the reason. On
// every path the shaders made here are released, so the program is the one thing left to delete.
GLuint linkProgram(ContextKind kind, bool exact, std::string* error) {
    const ProgrammableCalls& gl = calls();
    const ShaderSources sources = shaderSources(kind, exact);
    const GLuint vertex =
        compileShader(GL_VERTEX_SHADER, sources.vertexHeader, sources.vertexBody, error);
    if (vertex == 0) return 0;
    const GLuint fragment =
        compileShader(GL_FRAGMENT_SHADER, sources.fragmentHeader, sources.fragmentBody, error);
    if (fragment == 0) {
        gl.deleteShader(vertex);
        return 0;
    }
    const GLuint program = gl.createProgram();
    if (program != 0) {
        gl.attachShader(program, vertex);
        gl.attachShader(program, fragment);
        // Fixed slots: the vertex array state is set up without asking the program.
        gl.bindAttribLocation(program, kPositionSlot, kPositionName);
        // Attribute bindings take effect at the next link, so both must be made before linkProgram
        // is called.
        gl.bindAttribLocation(program, kTexCoordSlot, "quadTexCoord");
        gl.linkProgram(program);
    }
    // Attached shaders live on with the program.
    gl.deleteShader(vertex);
    gl.deleteShader(fragment);
    // Checked after the shaders are deleted, so that they are not leaked when no program could be
    // made.
    if (program == 0) {
        if (error) *error = "the context cannot make a program";
        return 0;
    }
    GLint linked = GL_FALSE;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    if (error) {
        std::array<char, 512> log{};
        gl.getProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
        *error = "the quad program does not link: " + oneLine(log.data());
    }
    gl.deleteProgram(program);
    return 0;
}

// What one context holds of ours.
struct QuadObjects {
    // 0 means not made. Names are meaningful just in the context they were made in, which is why
    // they are stored by context identity.
    GLuint program = 0;
    GLint transform = -1;
    // The program that samples at full precision, made on its first use; the same as `program`
    // in desktop GL, whose samplers have no lower precision.
    GLuint exactProgram = 0;
    // Goes with exactProgram: uniform locations belong to one linked program, so `transform`
    // cannot be used with a separately linked one.
    GLint exactTransform = -1;
    GLuint buffer = 0;
    GLuint vertexArray = 0;  // 0 where the context has none: the attributes are set each draw
};

// Guards `made` alone. Entries are copied out and written back whole, and a context can be current
// on just one thread at a time, so two threads do not work on the same context's entry at once.
std::mutex madeMutex;
std::map<const void*, QuadObjects> made;

// A context made after another was destroyed may have its identity and, by chance, names that
// our objects had there: ours only when the program is still the one we linked and the buffer
// still has our size. Binds the buffer to ask.
bool stillOurs(const QuadObjects& objects, bool withVertexArray) {
    const ProgrammableCalls& gl = calls();
    // Objects made with a vertex array do not suit a context without one, nor the reverse, so a
    // mismatch means they came from another context.
    if ((objects.vertexArray != 0) != withVertexArray) return false;
    // Asking about a name that does not exist would raise a GL error in the caller's context, so
    // existence is tested before the queries below.
    if (!gl.isProgram(objects.program) || !glIsBuffer(objects.buffer)) return false;
    if (objects.vertexArray != 0 && !gl.isVertexArray(objects.vertexArray)) return false;
    GLint linked = GL_FALSE;
    gl.getProgramiv(objects.program, GL_LINK_STATUS, &linked);
    // The order matters: asking an unlinked program for an attribute location is a GL error, and
    // `||` skips that call when the link status is false.
    if (linked != GL_TRUE ||
        gl.getAttribLocation(objects.program, kPositionName) != GLint(kPositionSlot))
        return false;
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, objects.buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    return size == kVertexBytes;
}

// A non-null entry point does not show that the current context supports it, so the kind, version
// or extension decides. OpenGL ES 2.0 gets false and has its attributes set at each draw.
bool hasVertexArrays(ContextKind kind) {
    if (!calls().genVertexArrays) return false;
    if (kind == ContextKind::GLES3 || kind == ContextKind::DesktopCore) return true;
    return kind == ContextKind::DesktopCompatibility &&
           (currentContextVersion() >= 30 ||
            currentContextHasExtension("GL_ARB_vertex_array_object"));
}

void pointAttributes() {
    const ProgrammableCalls& gl = calls();
    // Stride 0 means tightly packed, so a position takes 12 bytes and a texture coordinate 8. For
    // vertex 2 they start at bytes 24 and 48 + 16 = 64. The quad's buffer must be bound to
    // GL_ARRAY_BUFFER first: with none bound, these offsets would be taken as client memory
    // addresses.
    gl.vertexAttribPointer(kPositionSlot, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.vertexAttribPointer(kTexCoordSlot, 2, GL_FLOAT, GL_FALSE, 0,
                           reinterpret_cast<const void*>(kPositionBytes));
    gl.enableVertexAttribArray(kPositionSlot);
    gl.enableVertexAttribArray(kTexCoordSlot);
}

// Makes the program, buffer and vertex array; runs with the caller's state already saved, and
// leaves the program, buffer and vertex array bound.
bool makeObjects(ContextKind kind, bool withVertexArray, QuadObjects* objects, std::string* error) {
    const ProgrammableCalls& gl = calls();
    // Built in a local and copied out at the end, so `objects` is untouched on failure. Linking is
    // the one step checked and it comes first, so nothing has been made yet when it fails.
    QuadObjects o;
    o.program = linkProgram(kind, false, error);
    if (o.program == 0) return false;
    gl.useProgram(o.program);
    // glUniform1i acts on the current program, hence the glUseProgram before it. The sampler stays
    // on unit 0, the unit that CallerState::save makes active.
    gl.uniform1i(gl.getUniformLocation(o.program, "quadTexture"), 0);
    o.transform = gl.getUniformLocation(o.program, "quadTransform");
    glGenBuffers(1, &o.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, o.buffer);
    // Allocates the full size with no data, so the size check in stillOurs holds from the start.
    glBufferData(GL_ARRAY_BUFFER, kVertexBytes, nullptr, GL_STREAM_DRAW);
    if (withVertexArray) {
        gl.genVertexArrays(1, &o.vertexArray);
        // The vertex array must be bound before pointAttributes so that it records the pointers,
        // their buffer and the enabled flags; later draws then just bind it.
        gl.bindVertexArray(o.vertexArray);
        pointAttributes();
    }
    *objects = o;
    return true;
}

// One attribute slot as the caller left it, where there is no vertex array of ours.
struct AttributeState {
    // The defaults are GL's own initial values for an attribute, four floats and disabled.
    GLint enabled = 0, size = 4, type = GL_FLOAT, normalized = 0, stride = 0, buffer = 0;
    void* pointer = nullptr;

    void save(GLuint slot) {
        const ProgrammableCalls& gl = calls();
        gl.getVertexAttribiv(slot, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        gl.getVertexAttribiv(slot, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        gl.getVertexAttribiv(slot, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        gl.getVertexAttribiv(slot, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        gl.getVertexAttribiv(slot, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        gl.getVertexAttribiv(slot, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        gl.getVertexAttribPointerv(slot, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    }
    // The pointer belongs to the buffer that was bound when it was set: bind that one again.
    void restore(GLuint slot) const {
        const ProgrammableCalls& gl = calls();
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
        gl.vertexAttribPointer(slot, size, static_cast<GLenum>(type), GLboolean(normalized != 0),
                               stride, pointer);
        // The enabled flag is separate from the pointer, so it has to be put back by itself, and
        // off as well as on.
        if (enabled)
            gl.enableVertexAttribArray(slot);
        else
            gl.disableVertexAttribArray(slot);
    }
};

// Everything drawTexturedQuad changes, as the caller had it.
struct CallerState {
    GLint program = 0, arrayBuffer = 0, vertexArray = 0, activeTexture = GL_TEXTURE0, texture0 = 0;
    bool ownArrays = false;
    AttributeState position, texCoord;

    // Has to run before stillOurs and makeObjects, which change the buffer, program and vertex
    // array bindings. It leaves texture unit 0 active for the draw, so a call to restore must
    // follow on every path.
    void save(bool withVertexArray) {
        ownArrays = withVertexArray;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        // Read before the switch to unit 0; afterwards the caller's unit would be lost.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture0);
        // With a vertex array of our own, the caller's attributes stay untouched in theirs, and
        // saving the binding is enough. Without one, the draw overwrites both slots, so their full
        // state is kept.
        if (ownArrays) {
            glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        } else {
            position.save(kPositionSlot);
            texCoord.save(kTexCoordSlot);
        }
    }
    void restore() const {
        const ProgrammableCalls& gl = calls();
        // Unit 0 is still active here, so the texture goes back to the unit it was read from
        // before the caller's unit is selected again.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture0));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        if (ownArrays) {
            gl.bindVertexArray(static_cast<GLuint>(vertexArray));
        } else {
            position.restore(kPositionSlot);
            texCoord.restore(kTexCoordSlot);
        }
        // Comes after the attributes, because each AttributeState::restore binds its own buffer
        // and would otherwise leave that one bound.
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        gl.useProgram(static_cast<GLuint>(program));
    }
};

bool hasLowerPrecision(ContextKind kind) {
    return kind == ContextKind::GLES2 || kind == ContextKind::GLES3;
}

// The full-precision program of `objects`, made if it is not yet; false with the reason when it
// cannot be.
bool makeExactProgram(ContextKind kind, QuadObjects* objects, std::string* error) {
    const ProgrammableCalls& gl = calls();
    // An existing program is kept. A stored name that is no longer a program is linked anew below.
    if (objects->exactProgram != 0 && gl.isProgram(objects->exactProgram)) return true;
    if (!hasLowerPrecision(kind)) {
        // Desktop GL shares one program under both names, so releaseQuadProgram must compare them
        // before deleting.
        objects->exactProgram = objects->program;
        objects->exactTransform = objects->transform;
        return true;
    }
    objects->exactProgram = linkProgram(kind, true, error);
    // Leaves exactProgram at 0 in the caller's local copy, which is not stored then, so a later
    // exact draw tries again.
    if (objects->exactProgram == 0) return false;
    gl.useProgram(objects->exactProgram);
    gl.uniform1i(gl.getUniformLocation(objects->exactProgram, "quadTexture"), 0);
    objects->exactTransform = gl.getUniformLocation(objects->exactProgram, "quadTransform");
    return true;
}

}  // namespace

bool drawTexturedQuad(GLuint texture, const float positions[12], const float texCoords[8],
                      const float transform[16], std::string* error, bool exact) {
    const ContextKind kind = currentContextKind();
    if (kind == ContextKind::None) {
        if (error) *error = "no GL context is current";
        return false;
    }
    if (kind == ContextKind::GLES1) {
        if (error) *error = "an OpenGL ES 1.1 context has no shader programs";
        return false;
    }
    const ProgrammableCalls& gl = calls();
    if (!gl.complete) {
        if (error) *error = "the GL library lacks the shader entry points";
        return false;
    }
    const bool withVertexArray = hasVertexArrays(kind);
    CallerState caller;
    caller.save(withVertexArray);
    // The key into `made`. A later context may get the same value, so a match is checked with
    // stillOurs before it is used.
    const void* identity = currentContextIdentity();
    QuadObjects objects;
    bool known = false;
    {
        std::lock_guard lock(madeMutex);
        if (auto it = made.find(identity); it != made.end()) {
            objects = it->second;
            known = true;
        }
    }
    if (!known || !stillOurs(objects, withVertexArray)) {
        // When stillOurs has said no, the old names are overwritten without being deleted, since
        // they may now belong to someone else's objects in this context.
        if (!makeObjects(kind, withVertexArray, &objects, error)) {
            caller.restore();
            return false;
        }
        // The guard ends with this block. The mutex is not recursive, so it must be free before
        // the exact branch below locks it again.
        std::lock_guard lock(madeMutex);
        made[identity] = objects;
    }
    if (exact) {
        if (!makeExactProgram(kind, &objects, error)) {
            caller.restore();
            return false;
        }
        std::lock_guard lock(madeMutex);
        made[identity] = objects;
    }

    // Set on every draw, because the caller's program, or the other one of ours, may be current at
    // this point.
    gl.useProgram(exact ? objects.exactProgram : objects.program);
    gl.uniformMatrix4fv(exact ? objects.exactTransform : objects.transform, 1, GL_FALSE, transform);
    // Filled completely: positions in elements 0 to 11, texture coordinates in 12 to 19. Element
    // 12 lies at byte 48, the offset kPositionBytes that pointAttributes uses.
    std::array<float, 20> vertices;
    std::copy(positions, positions + 12, vertices.begin());
    std::copy(texCoords, texCoords + 8, vertices.begin() + 12);
    if (objects.vertexArray != 0) gl.bindVertexArray(objects.vertexArray);
    // Bound separately because the GL_ARRAY_BUFFER binding is not part of a vertex array's state.
    glBindBuffer(GL_ARRAY_BUFFER, objects.buffer);
    // A fresh store each draw: the driver need not wait for the last draw to finish with it.
    glBufferData(GL_ARRAY_BUFFER, kVertexBytes, vertices.data(), GL_STREAM_DRAW);
    // Must follow the buffer binding, as each attribute pointer takes the buffer bound at that
    // moment.
    if (objects.vertexArray == 0) pointAttributes();
    glBindTexture(GL_TEXTURE_2D, texture);  // unit 0 is active since caller.save
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    caller.restore();
    return true;
}

// Luminance and alpha both become GL_RED, so the result no longer tells them apart. Keep the
// legacy format for applyLegacySwizzle: given GL_RED, it would set the identity swizzle.
GLenum coreFormatFor(GLenum legacyFormat) {
    switch (legacyFormat) {
        case GL_LUMINANCE:
        case GL_ALPHA:
            return GL_RED;
        case GL_LUMINANCE_ALPHA:
            return GL_RG;
        default:
            return legacyFormat;
    }
}

void applyLegacySwizzle(GLenum legacyFormat) {
    if (currentContextKind() != ContextKind::DesktopCore) return;
    // The identity is the starting point and is written out for other formats too, so a texture
    // reused after legacy data loses its old swizzle.
    std::array<GLint, 4> swizzle{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    switch (legacyFormat) {
        case GL_LUMINANCE:
            swizzle = {GL_RED, GL_RED, GL_RED, GL_ONE};
            break;
        case GL_ALPHA:
            swizzle = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
            break;
        case GL_LUMINANCE_ALPHA:
            // For a texel uploaded as (200, 50), red holds the luminance and green the alpha, so
            // it reads as (200, 200, 200, 50).
            swizzle = {GL_RED, GL_RED, GL_RED, GL_GREEN};
            break;
        default:
            break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
}

// Works on the current context, so that context must still be current when its objects are to be
// deleted.
void releaseQuadProgram() {
    const void* identity = currentContextIdentity();
    QuadObjects objects;
    {
        std::lock_guard lock(madeMutex);
        auto it = made.find(identity);
        if (it == made.end()) return;
        objects = it->second;
        // Removed before any GL object is deleted, so the entry is gone even when the objects turn
        // out not to be ours.
        made.erase(it);
    }
    // `complete` needs no test here: entries are stored by drawTexturedQuad alone, after it has
    // checked that.
    const ProgrammableCalls& gl = calls();
    // stillOurs binds our buffer to ask for its size, so the caller's binding is saved here and
    // put back straight after.
    GLint arrayBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    const bool ours = stillOurs(objects, objects.vertexArray != 0);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    // The names may stand for another owner's objects by now, so nothing is deleted.
    if (!ours) return;
    gl.deleteProgram(objects.program);
    if (objects.exactProgram != 0 && objects.exactProgram != objects.program &&
        gl.isProgram(objects.exactProgram))
        gl.deleteProgram(objects.exactProgram);
    glDeleteBuffers(1, &objects.buffer);
    if (objects.vertexArray != 0) gl.deleteVertexArrays(1, &objects.vertexArray);
}

void forgetQuadProgram(const void* contextIdentity) {
    // Erasing an identity that is not in the map does nothing, so this can be called for a context
    // that never drew a quad, and from any thread.
    std::lock_guard lock(madeMutex);
    made.erase(contextIdentity);
}

}  // namespace platform
