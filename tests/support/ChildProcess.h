#pragma once
// Programs the tests start: the game, the X server, xdotool and other X clients. Every wait has a
// deadline and ends as soon as what it waits for happens; a process still running when its owner
// goes is killed and reaped.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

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
    ChildProcess(pid_t pid, int pidFd, int fd) : pid_(pid), pidFd_(pidFd), fd_(fd) {}
    // Waits up to `timeoutMs` for output (or, with `wakeOnExit`, the end of the process) and moves
    // whatever the pipe holds into buffer_; false once the stream has ended.
    bool drain(int timeoutMs, bool wakeOnExit);
    bool reap();  // true once the exit status is known

    pid_t pid_;
    int pidFd_;  // readable once the process has ended
    int fd_;     // read end of the captured stream, or -1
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

// The words to put before a command so that file modes bind it as they bind any user: none for a
// user who is not root; for root, setpriv or capsh dropping the capabilities that pass file modes
// by. Nothing at all when root has neither tool.
std::optional<std::vector<std::string>> boundByFileModes();

}  // namespace test_support
