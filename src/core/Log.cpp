/*
 * Builds printf-style text and sends each message either to an installed sink or, when none is
 * set, to standard error behind a time, name and thread prefix. The sink and the process name are
 * function-local statics, created on first use and shared by every caller without a lock.
 */
#include "core/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

LogSink& sink() {
    static LogSink s;
    return s;
}

// The name shown before [PID:TID].
std::string& processName() {
    static std::string name = program_invocation_short_name;
    return name;
}

// Formats into a stack buffer first; the returned length excludes the terminator, so 255
// characters fit and 256 take a second pass into a string of exact size. The first pass uses a
// copy because it consumes its argument list, and the second needs `args` unread.
std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

void writeToStderr(std::string_view message) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Only the part within the second: 12345 ms gives 345.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // One write per line so lines from several threads never interleave.
    std::string line =
        format("%s.%03d %s[%d:%ld] ", stamp, static_cast<int>(millis), processName().c_str(),
               static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)));
    line.append(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

void logMessage(std::string_view message) {
    // An installed sink gets the bare message, without prefix or newline.
    if (sink())
        sink()(message);
    else
        writeToStderr(message);
}

void log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    va_end(args);
    logMessage(message);
}

void setLogProcessName(std::string name) {
    processName() = std::move(name);
}

LogSink setLogSink(LogSink newSink) {
    LogSink previous = std::move(sink());
    // Assigned even when `newSink` is empty, since a moved-from std::function has no specified
    // content.
    sink() = std::move(newSink);
    return previous;
}

}  // namespace platform
