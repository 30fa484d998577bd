/*
 * Keeps one script and a cursor, next_, which a successful load rewinds and takeDue moves forward.
 */
#include "shell/services/ScriptPlayer.h"

namespace platform {

bool ScriptPlayer::load(const std::string& path, std::string* error) {
    if (path.empty()) return true;
    auto script = loadEventScript(path, error);
    if (!script) return false;
    script_ = std::move(*script);
    next_ = 0;
    return true;
}

// Stops at the first event past `frame`, so a later entry with a smaller frame waits behind it.
void ScriptPlayer::takeDue(uint64_t frame, const std::function<void(const ScriptedEvent&)>& each) {
    while (next_ < script_.events.size() && script_.events[next_].frame <= frame)
        each(script_.events[next_++]);
}

}  // namespace platform
