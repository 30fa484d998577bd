/*
 * Carries the failure reporting, the start of GL calls and the path lookup that the texture
 * loaders share. Failures go two ways: a line through the sink, one for the whole process and
 * guarded by a mutex, and a value in the caller's Error when one is given. GL state is kept per
 * thread instead: the first pending error, and the facts of the load in progress, which
 * beginGLCall answers with while a NestedLoad lives.
 */
#include "Texture2DSupport.h"

#include <GLES/gl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/Bundle.h"
#include "gl/ContextKind.h"
#include "gl/TextureRelease.h"

namespace texture2d {
namespace {

std::mutex sinkLock;
FailureSink sink;  // guarded by sinkLock; empty: standard output

thread_local GLenum pendingGLError = GL_NO_ERROR;
thread_local const detail::GLCall* enclosingLoad = nullptr;  // see NestedLoad

// The lock is held while the sink runs, so lines from several threads arrive one at a time. A sink
// must therefore not call setFailureSink or anything that emits a line, as both take this same
// lock.
void emit(const std::string& line) {
    std::lock_guard<std::mutex> hold(sinkLock);
    if (sink)
        sink(line);
    else
        std::fputs(line.c_str(), stdout);
}

}  // namespace

// Indexed by the enumerator's value, so the names must stay in ErrorKind's order. A value past the
// end gives "None".
const char* errorKindName(ErrorKind kind) {
    static const char* const names[] = {"None",        "InvalidArgument", "NoContext", "NotFound",
                                        "Unreadable",  "Unsupported",     "Corrupt",   "TooLarge",
                                        "OutOfMemory", "NoSuchFont",      "GLError"};
    const auto index = static_cast<size_t>(kind);
    return index < sizeof names / sizeof names[0] ? names[index] : "None";
}

FailureSink setFailureSink(FailureSink replacement) {
    std::lock_guard<std::mutex> hold(sinkLock);
    std::swap(sink, replacement);
    return replacement;
}

unsigned int takePendingGLError() {
    const GLenum error = pendingGLError;
    pendingGLError = GL_NO_ERROR;
    return error;
}

namespace detail {

void setError(Error* error, ErrorKind kind, const std::string& message) {
    if (error) *error = Error{kind, message};
}

void failWithLine(Error* error, ErrorKind kind, const std::string& line,
                  const std::string& message) {
    emit(line);
    setError(error, kind, message);
}

void fail(Error* error, ErrorKind kind, const char* method, const std::string& message) {
    failWithLine(error, kind, std::string(method) + ": " + message + "\n", message);
}

void note(const char* method, const std::string& message) {
    emit(std::string(method) + ": " + message + "\n");
}

void failWithoutThrowing(Error* error, ErrorKind kind, const char* method,
                         const char* message) noexcept {
    try {
        fail(error, kind, method, message);
    } catch (...) {
        // Building the strings may have thrown, so only the kind is set, which allocates nothing;
        // the message stays as it was.
        if (error) error->kind = kind;
    }
}

ErrorKind errorKindOf(platform::FailureKind kind) {
    switch (kind) {
        case platform::FailureKind::NotFound:
            return ErrorKind::NotFound;
        case platform::FailureKind::Unreadable:
            return ErrorKind::Unreadable;
        case platform::FailureKind::Unsupported:
            return ErrorKind::Unsupported;
        case platform::FailureKind::TooLarge:
            return ErrorKind::TooLarge;
        case platform::FailureKind::OutOfMemory:
            return ErrorKind::OutOfMemory;
        case platform::FailureKind::Corrupt:
            break;
    }
    return ErrorKind::Corrupt;
}

void setPendingGLErrorAside() {
    // GL keeps one flag per kind of error; a handful of reads empties any driver's queue.
    for (int i = 0; i < 8; ++i) {
        const GLenum pending = glGetError();
        if (pending == GL_NO_ERROR) break;
        // Keeps the earliest error until takePendingGLError clears it: with GL_INVALID_ENUM and
        // then GL_INVALID_VALUE queued, the first is kept and the second dropped.
        if (pendingGLError == GL_NO_ERROR) pendingGLError = pending;
    }
}

std::optional<GLCall> beginGLCall(const char* method, Error* error) {
    if (enclosingLoad) return *enclosingLoad;
    const platform::ContextKind kind = platform::currentContextKind();
    if (kind == platform::ContextKind::None) {
        fail(error, ErrorKind::NoContext, method, "no GL context is current on this thread");
        return std::nullopt;
    }
    // Comes before the deletion, so the program's own errors have left the queue when the library
    // makes GL calls.
    setPendingGLErrorAside();
    platform::deleteQueuedTextureNames();
    return GLCall{kind, platform::currentContextIdentity(), platform::currentContextLimits()};
}

// Stores the address, not a copy, so the call must outlive this object. Remembering the outer load
// lets loads nest and unwind in order.
NestedLoad::NestedLoad(const GLCall& call) : outer_(enclosingLoad) {
    enclosingLoad = &call;
}

NestedLoad::~NestedLoad() {
    enclosingLoad = outer_;
}

std::string resolvePath(const std::string& path) {
    if (path.find('\0') != std::string::npos) return {};
    if (platform::isAbsolutePath(path) || !platform::Bundle::isSafeResourceName(path)) return path;
    const platform::Bundle& bundle = platform::Bundle::mainBundle();
    if (auto found = bundle.pathForResource(path)) return *found;
    const std::string inBundle = bundle.bundlePath() + "/" + path;
    struct stat info {};
    // ENOENT and ENOTDIR mean the bundle has no such name, so the path is left to the working
    // directory. Another error, such as ELOOP or EACCES, keeps the bundle path so that opening it
    // fails for the same reason.
    if (::stat(inBundle.c_str(), &info) != 0 && errno != ENOENT && errno != ENOTDIR)
        return inBundle;
    return path;
}

}  // namespace detail
}  // namespace texture2d
