#pragma once
// Plays an events file (EventScript.h) into a run: hands over each event once its frame is drawn,
// in file order.

#include <cstdint>
#include <functional>
#include <string>

#include "shell/services/EventScript.h"

namespace platform {

class ScriptPlayer {
public:
    // Loads the script at `path`; an empty path is a script of no events. False and the reason
    // (the bad line and its number) when it cannot be played.
    bool load(const std::string& path, std::string* error);

    const EventScript& script() const { return script_; }

    // Hands `each` every event due by `frame` that it was not handed before.
    void takeDue(uint64_t frame, const std::function<void(const ScriptedEvent&)>& each);

private:
    EventScript script_;
    size_t next_ = 0;
};

}  // namespace platform
