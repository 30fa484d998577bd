#include "gl/TextureRelease.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "gl/ContextKind.h"

namespace platform {
namespace {

std::mutex queueLock;
std::map<const void*, std::vector<GLuint>> queued;  // guarded by queueLock
// How many names wait in all, so that the common case costs no lock.
std::atomic<size_t> queuedCount{0};

}  // namespace

void releaseTextureName(GLuint name, const void* context) {
    if (name == 0) return;
    if (context != nullptr && currentContextIdentity() == context) {
        glDeleteTextures(1, &name);
        return;
    }
    if (context == nullptr) return;  // made with no context: there is nothing to delete
    std::lock_guard<std::mutex> hold(queueLock);
    queued[context].push_back(name);
    ++queuedCount;
}

void deleteQueuedTextureNames() {
    if (queuedCount.load(std::memory_order_relaxed) == 0) return;
    const void* context = currentContextIdentity();
    std::vector<GLuint> names;
    {
        std::lock_guard<std::mutex> hold(queueLock);
        auto found = queued.find(context);
        if (found == queued.end()) return;
        names.swap(found->second);
        queued.erase(found);
        queuedCount -= names.size();
    }
    glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

void forgetContextTextureNames(const void* context) {
    std::lock_guard<std::mutex> hold(queueLock);
    auto found = queued.find(context);
    if (found == queued.end()) return;
    queuedCount -= found->second.size();
    queued.erase(found);
}

}  // namespace platform
