#pragma once
// The diagnostic log: one line per call on standard error,
//   YYYY-MM-DD HH:MM:SS.mmm NAME[PID:TID] message
// where NAME is the process's name, as the program sets it (the name of its file until then).
// Tests may install a sink to capture the messages (without the prefix).

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// printf-style; the message is one line in the log.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logMessage(std::string_view message);

// printf into a std::string (the role of a string-with-format constructor).
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name before [PID:TID]; call before any thread logs.
void setLogProcessName(std::string name);

using LogSink = std::function<void(std::string_view message)>;
// Replaces where messages go; an empty sink restores standard error. Answers the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace platform
