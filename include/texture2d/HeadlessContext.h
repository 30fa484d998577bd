#pragma once
// A GL context with no window, for programs that make textures without showing them: command-line
// tools, tests, asset pipelines. Current on the thread that made it while it lives.

#include <cstdint>
#include <memory>

#include "Error.h"
#include "Export.h"

namespace texture2d {

enum class ContextKind : int32_t {
    GLES1 = 1,             // OpenGL ES 1.1
    GLES2,                 // OpenGL ES 2.0 (the driver must be capped to it, or it is refused)
    GLES3,                 // the highest OpenGL ES 3.x the driver has
    DesktopCompatibility,  // desktop GL, compatibility profile
    DesktopCore,           // desktop GL, core profile
};

class TEXTURE2D_API HeadlessContext {
public:
    // A context of `kind`, made current on the calling thread. Null, with NoContext and the
    // driver's reason, when it cannot be made (a kind the driver has not, no GL at all).
    static std::unique_ptr<HeadlessContext> make(ContextKind kind, Error* error = nullptr);
    // No longer current, and gone with every texture made in it.
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    ContextKind kind() const;

private:
    struct Impl;
    explicit HeadlessContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace texture2d
