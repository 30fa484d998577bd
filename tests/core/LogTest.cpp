// The log's line on standard error: the stamp, the process's name as the program sets it, the
// process and thread, then the message, one line a call.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Log.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// What the log writes to standard error during `body`, caught in a file.
template <class Body>
std::string stderrDuring(Body body) {
    const fs::path path =
        fs::temp_directory_path() / ("zintra-log-" + std::to_string(::getpid()) + ".txt");
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (saved < 0 || !file) return "(standard error could not be caught)";
    ::dup2(::fileno(file), 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    fs::remove(path);
    return text.str();
}

TEST(Log, LinesCarryTheNameTheProgramGives) {
    const auto previous = setLogSink({});
    const struct { const char* name; } cases[] = {{"Qwerty"}, {"a-longer name"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLogProcessName(c.name);
        const std::string text = stderrDuring([] {
            log("score %d", 20);
            logMessage("second");
        });
        const std::string id =
            "[" + std::to_string(::getpid()) + ":" + std::to_string(::syscall(SYS_gettid)) + "] ";
        // "YYYY-MM-DD HH:MM:SS.mmm NAME[PID:TID] message", twice.
        const std::string prefix = std::string(c.name) + id;
        const size_t newline = text.find('\n');
        ASSERT_NE(newline, std::string::npos) << text;
        EXPECT_EQ(text.substr(23, 1 + prefix.size() + 8), " " + prefix + "score 20") << text;
        EXPECT_EQ(text.substr(newline + 1 + 23, 1 + prefix.size() + 7), " " + prefix + "second\n")
            << text;
        EXPECT_EQ(text.size(), newline + 1 + 23 + 1 + prefix.size() + 7);
    }
    setLogProcessName(program_invocation_short_name);
    setLogSink(previous);
}

}  // namespace
