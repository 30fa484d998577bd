#pragma once
// Programs the window tests start: the game, the X server, xdotool and a second X client. Every
// wait has a deadline, and a process still running when its owner goes is killed and reaped.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

using Clock = std::chrono::steady_clock;

class ChildProcess {
public:
    enum class Capture { None, Stdout, Stderr };

    // Starts argv[0] (looked up on PATH) with `environment` ("NAME=value") added to ours. The
    // captured stream comes through a pipe; the others go to /dev/null.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& environment,
                                               Capture capture, std::string* error);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The next whole line of the captured stream; none at the deadline or once the stream ends.
    std::optional<std::string> readLine(Clock::time_point deadline);
    // The exit status (128 + signal when killed by one); none if still running at the deadline.
    std::optional<int> waitForExit(Clock::time_point deadline);
    // SIGTERM, then SIGKILL if it has not gone within a second.
    void stop();

private:
    ChildProcess(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    // Moves whatever the pipe holds into buffer_; false once the stream has ended.
    bool drain(int timeoutMs);

    pid_t pid_;
    int fd_;  // read end of the captured stream, or -1
    std::string buffer_;
    std::optional<int> status_;
};

struct ToolResult {
    int status = -1;  // -1: did not start or did not finish in time
    std::string output;
};

// Runs a program to its end and answers its status and standard output.
ToolResult runTool(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, std::chrono::milliseconds timeout);

// Whether a program of that name is on PATH.
bool onPath(const std::string& program);

}  // namespace window_test
