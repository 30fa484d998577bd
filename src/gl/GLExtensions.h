#pragma once
// The GL_OES_framebuffer_object entry points. The GLES library does not export them, so we define
// the functions glext.h declares and forward each to the driver's entry point (FramebufferCalls.h).

namespace platform {

// Fetches the entry points once; false when the driver lacks any of them.
bool loadGLExtensions();

}  // namespace platform
