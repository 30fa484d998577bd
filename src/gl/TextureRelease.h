#pragma once
// Texture names belong to the context they were made in. A texture released while another context
// (or none) is current must not delete that context's texture of the same number: its name waits
// here until its own context is current on a thread that uses the library again.

#include <GLES/gl.h>

namespace platform {

// Deletes `name` now when `context` is current on this thread, otherwise queues it.
void releaseTextureName(GLuint name, const void* context);
// Deletes the names queued for the context current on this thread.
void deleteQueuedTextureNames();
// A destroyed context took its textures with it: drop its queue, so that a context made later at
// the same address never loses a texture to it.
void forgetContextTextureNames(const void* context);

}  // namespace platform
