#include "shell/services/EventRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/ReplaceFile.h"
#include "shell/services/EventScript.h"

namespace platform {
namespace {

// Room kept for the closing `quit` line, so a recording cut at the cap still replays to its end.
constexpr uint64_t kClosingRoom = 64;

std::FILE* openForWriting(const std::string& path, int flags, std::string* why) {
    // Non-blocking open: a FIFO without a reader fails at once instead of hanging the program.
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) {
        *why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

// A word the events format reads back as it was: no blanks, no control bytes, no comment sign.
bool isPlainWord(const std::string& word) {
    if (word.empty()) return false;
    for (const char c : word)
        if (static_cast<unsigned char>(c) <= ' ' || c == '#' || c == 0x7f) return false;
    return true;
}

}  // namespace

std::unique_ptr<EventRecorder> EventRecorder::make(const std::string& path, std::string* error) {
    std::string why;
    struct stat target {};
    const bool inPlace = ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode);
    if (inPlace && S_ISDIR(target.st_mode)) why = "is a directory";
    // Found now rather than at the end of the run: a link to nothing, a folder that takes no file.
    if (!inPlace) canReplaceFile(path, &why);
    const std::string partial = inPlace ? path : partialPathFor(path);
    std::FILE* file = nullptr;
    if (why.empty()) {
        // The partial file is ours alone: never through a link someone left in its place.
        file = openForWriting(partial, inPlace ? 0 : O_CREAT | O_TRUNC | O_NOFOLLOW, &why);
        struct stat opened {};
        if (file && !inPlace &&
            (::fstat(::fileno(file), &opened) != 0 || !S_ISREG(opened.st_mode))) {
            why = partial + " is not a regular file";
            std::fclose(file);
            file = nullptr;
        }
    }
    if (!file) {
        if (error) *error = path + ": " + why;
        return nullptr;
    }
    return std::unique_ptr<EventRecorder>(new EventRecorder(path, partial, file, inPlace));
}

std::string EventRecorder::partialPathFor(const std::string& path) {
    const std::string partial = withSuffixThatFits(path, ".partial");
    // A longest name that ends in ".partial" is cut back to itself: the lines would go over FILE.
    return partial != path ? partial : withSuffixThatFits(path, ".partial-");
}

// Unfinished: the run never started (a bad interface file), so there is nothing worth keeping.
EventRecorder::~EventRecorder() {
    if (!file_) return;
    std::fclose(file_);
    if (!inPlace_) ::unlink(partial_.c_str());
}

void EventRecorder::write(const std::string& line, bool closing) {
    if (!file_ || !failure_.empty() || (cutAt_ && !closing)) return;
    // What a replay could not read (a file past the events-file cap) is not written.
    if (!closing && bytes_ + line.size() + 1 + kClosingRoom > kMaxEventScriptBytes) {
        cutAt_ = lastFrame_ + 1;
        return;
    }
    // Flushed line by line: a killed run leaves every line delivered before the kill.
    if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) < 0 ||
        std::fflush(file_) != 0) {
        failure_ = std::strerror(errno);
        return;
    }
    bytes_ += line.size() + 1;
}

void EventRecorder::comment(const std::string& text) {
    write("# " + printable(text, 200));
}

void EventRecorder::touches(uint64_t frame, std::string_view action,
                            const std::vector<TouchRouter::Contact>& contacts, double time) {
    std::vector<const TouchRouter::Contact*> byFinger;
    for (const auto& c : contacts) {
        if (c.finger < 0 || c.finger >= static_cast<TouchRouter::FingerId>(kMaxFingers)) continue;
        const auto i = static_cast<size_t>(c.finger);
        if (byFinger.size() <= i) byFinger.resize(i + 1, nullptr);
        byFinger[i] = &c;
    }
    if (byFinger.empty()) return;
    lastFrame_ = frame;
    std::string line = std::to_string(frame) + " " + std::string(action);
    for (const auto* c : byFinger)
        line += c ? " " + exactNumber(c->location.x) + "," + exactNumber(c->location.y) : " -";
    write(line + " @" + exactNumber(time));
}

void EventRecorder::event(uint64_t frame, std::string_view action) {
    lastFrame_ = frame;
    write(std::to_string(frame) + " " + std::string(action));
}

void EventRecorder::screenshot(uint64_t frame, const std::string& path) {
    lastFrame_ = frame;
    if (isPlainWord(path))
        write(std::to_string(frame) + " screenshot " + path);
    else
        comment(std::to_string(frame) +
                " screenshot to a name an events file cannot hold: " + path);
}

bool EventRecorder::finish(uint64_t frame, std::string* error) {
    write(std::to_string(cutAt_ ? cutAt_ - 1 : frame) + " quit", true);
    std::string why = failure_;
    if (std::fclose(file_) != 0 && why.empty()) why = std::strerror(errno);
    file_ = nullptr;
    if (inPlace_) {
        if (!why.empty() && error) *error = path_ + ": " + why;
        return why.empty();
    }
    // Whole or cut at the cap, the recording replaces FILE; after a write error it does not.
    if (why.empty()) {
        std::string replaceError;
        const bool replaced = replaceFile(
            path_,
            [this](std::FILE* out, std::string* copyError) {
                std::FILE* in = std::fopen(partial_.c_str(), "rb");
                if (!in) {
                    *copyError = partial_ + ": " + std::strerror(errno);
                    return false;
                }
                char buffer[1 << 16];
                size_t n;
                bool ok = true;
                while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                    ok = std::fwrite(buffer, 1, n, out) == n;
                if (std::ferror(in)) {
                    *copyError = partial_ + ": " + std::strerror(errno);
                    ok = false;
                }
                std::fclose(in);
                return ok;
            },
            &replaceError);
        if (!replaced) {
            if (error) *error = replaceError + " (the recording is in " + partial_ + ")";
            return false;
        }
    }
    ::unlink(partial_.c_str());
    if (cutAt_ && why.empty())
        why = "stopped after frame " + std::to_string(cutAt_ - 1) +
              ": an events file holds at most " + std::to_string(kMaxEventScriptBytes >> 20) +
              " MiB";
    if (!why.empty() && error) *error = path_ + ": " + why;
    return why.empty();
}

}  // namespace platform
