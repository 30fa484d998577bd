#pragma once
// Writes a run's input as an events file (EventScript.h) while the run goes on, one line an event,
// each flushed at once, so the file a replay reads holds everything delivered up to any moment.
//
// A regular FILE (or none) is written as FILE.partial beside it and only replaces FILE when the
// run ends, through replaceFile: a recording never destroys what FILE held before. A run that is
// killed leaves FILE alone and its recording, whole up to the last event, in FILE.partial (FILE's
// name cut short where a name with ".partial" would be too long). Anything else FILE names (a
// pipe, a device) is written in place. Whether FILE can be replaced is checked at the start.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/TouchRouter.h"

namespace platform {

class EventRecorder {
public:
    // Null and "PATH: reason" when the recording cannot be started.
    static std::unique_ptr<EventRecorder> make(const std::string& path, std::string* error);
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Where the lines go until the run ends (FILE itself when written in place).
    const std::string& partialPath() const { return partial_; }
    static std::string partialPathFor(const std::string& path);

    void comment(const std::string& text);
    // Fingers are numbered from 0; those not in `contacts` are written as "-".
    void touches(uint64_t frame, std::string_view action,
                 const std::vector<TouchRouter::Contact>& contacts, double time);
    void event(uint64_t frame, std::string_view action);
    void screenshot(uint64_t frame, const std::string& path);

    // Ends the recording with `quit` at `frame` and puts it in place; false and a reason when it
    // could not be written whole.
    bool finish(uint64_t frame, std::string* error);

private:
    EventRecorder(std::string path, std::string partial, std::FILE* file, bool inPlace)
        : path_(std::move(path)), partial_(std::move(partial)), file_(file), inPlace_(inPlace) {}
    void write(const std::string& line, bool closing = false);

    std::string path_;
    std::string partial_;
    std::FILE* file_;
    bool inPlace_;
    uint64_t bytes_ = 0;
    uint64_t lastFrame_ = 0;
    uint64_t cutAt_ = 0;   // 1 + the last frame recorded once the file reached the cap
    std::string failure_;  // why lines could not be written
};

}  // namespace platform
