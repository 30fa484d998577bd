#pragma once
// The diagnostic log: one line per call on standard error,
//   YYYY-MM-DD HH:MM:SS.mmm Zintra[PID:TID] message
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

using LogSink = std::function<void(std::string_view message)>;
// Replaces where messages go; an empty sink restores standard error. Answers the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace platform
