/*
 * Spawns a child program, reads its one captured stream through a pipe and collects its exit
 * status. readLine and waitForExit share drain, which polls with a timeout and appends output to
 * buffer_, so output read while waiting for the exit can still be taken as lines. reap stores the
 * exit status once in status_, and from then on the process id is neither signalled nor waited
 * for. runTool chains start, readLine and waitForExit under one deadline.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

extern char** environ;

namespace test_support {
namespace {

// Ours, with the given entries added or replaced.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
    // Keyed by the text before '=', so a later entry replaces an earlier one: PATH=/bin from ours
    // and PATH=/x from the overrides leave only PATH=/x.
    std::map<std::string, std::string> byName;
    auto add = [&](const std::string& entry) { byName[entry.substr(0, entry.find('='))] = entry; };
    for (char** e = environ; *e; ++e) add(*e);
    for (const auto& entry : overrides) add(entry);
    std::vector<std::string> merged;
    for (auto& [name, entry] : byName) merged.push_back(entry);
    return merged;
}

// The pointers lead into the strings' own storage, so `strings` must stay alive and unchanged
// while they are used. The closing null marks the end of the list for the spawn call.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// An exit with code 3 gives 3; death by SIGKILL (9) gives 137.
int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& environment,
                                                  Capture capture, std::string* error) {
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of other children, where a stray write end would hold
    // the stream open. The dup2 below makes a copy without that flag, so this child keeps its
    // output.
    if (capture != Capture::None && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    for (int fd : {1, 2}) {
        const bool captured =
            (fd == 1 && capture == Capture::Stdout) || (fd == 2 && capture == Capture::Stderr);
        if (captured)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], fd);
        else
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = mergedEnvironment(environment);
    auto argPointers = cStrings(args);
    auto envPointers = cStrings(env);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argPointers[0], &actions, nullptr, argPointers.data(),
                                  envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // With our copy of the write end still open, the read end would never report the end of the
    // stream.
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    // posix_spawnp returns its error number, so the message is made from rc and not from errno.
    if (rc != 0) {
        if (pipeFds[0] >= 0) ::close(pipeFds[0]);
        *error = argv[0] + ": " + std::strerror(rc);
        return nullptr;
    }
    // Not yet reaped, so the id is still this child's.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) {
        *error = std::string("pidfd_open: ") + std::strerror(errno);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (pipeFds[0] >= 0) ::close(pipeFds[0]);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pidFd, pipeFds[0]));
}

ChildProcess::~ChildProcess() {
    // Once reaped, the id may belong to another process, so the kill is only for a child not yet
    // waited for.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ::close(pidFd_);
    if (fd_ >= 0) ::close(fd_);
}

bool ChildProcess::reap() {
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = exitStatus(status);
    return true;
}

bool ChildProcess::drain(int timeoutMs, bool wakeOnExit) {
    pollfd p[2];
    nfds_t count = 0;
    if (fd_ >= 0) p[count++] = {fd_, POLLIN, 0};
    if (wakeOnExit) p[count++] = {pidFd_, POLLIN, 0};
    if (count == 0) return false;
    // With the stream closed, p[0] is the process descriptor, so fd_ is tested before
    // p[0].revents. A timeout or a wake by the exit alone reports only whether the stream is still
    // open.
    if (::poll(p, count, timeoutMs) <= 0 || fd_ < 0 || p[0].revents == 0) return fd_ >= 0;
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        ::close(fd_);
        // The -1 keeps later calls from polling the closed descriptor and the destructor from
        // closing it again.
        fd_ = -1;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> ChildProcess::readLine(Clock::time_point deadline) {
    for (;;) {
        // Looked at before the deadline, so a line already buffered is returned even when time is
        // up. The output "a\nb" gives "a", then "b" once the stream ends.
        if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        if (!drain(static_cast<int>(left), false)) {
            if (buffer_.empty()) return std::nullopt;
            return std::exchange(buffer_, {});  // the last line, unterminated
        }
    }
}

std::optional<int> ChildProcess::waitForExit(Clock::time_point deadline) {
    // reap comes first, so a child that has already ended gives its status even with a deadline in
    // the past.
    while (!reap()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        // Keep the pipe from filling up while the child finishes; its end wakes us at once.
        drain(static_cast<int>(left), true);
    }
    return status_;
}

void ChildProcess::stop() {
    if (status_) return;
    ::kill(pid_, SIGTERM);
    if (!waitForExit(Clock::now() + std::chrono::seconds(1))) {
        ::kill(pid_, SIGKILL);
        waitForExit(Clock::now() + std::chrono::seconds(5));
    }
}

ToolResult runTool(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, std::chrono::milliseconds timeout) {
    ToolResult result;
    std::string error;
    auto child = ChildProcess::start(argv, environment, ChildProcess::Capture::Stdout, &error);
    if (!child) {
        result.output = error;
        return result;
    }
    // One deadline covers reading and exit together; a child still running after it is killed when
    // `child` goes out of scope. Each line gets a newline back, even a last one that had none.
    const auto deadline = Clock::now() + timeout;
    while (auto line = child->readLine(deadline)) result.output += *line + "\n";
    result.status = child->waitForExit(deadline).value_or(-1);
    return result;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t begin = 0;
    // The `<=` lets an empty last entry count: "/bin:" tries "/bin", then an empty folder, which
    // makes the candidate relative to the current directory.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const auto candidate = std::filesystem::path(folders.substr(begin, end - begin)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        begin = end + 1;
    }
    return false;
}

std::optional<std::vector<std::string>> boundByFileModes() {
    if (::geteuid() != 0) return std::vector<std::string>{};
    if (onPath("setpriv"))
        return std::vector<std::string>{"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                        "--bounding-set=-dac_override,-dac_read_search"};
    // The shell started by capsh takes the words that follow as $0 and "$@", so exec runs the
    // command with its arguments unsplit.
    if (onPath("capsh"))
        return std::vector<std::string>{
            "capsh", "--inh=", "--drop=cap_dac_override,cap_dac_read_search",
            "--",    "-c",     "exec \"$0\" \"$@\""};
    return std::nullopt;
}

}  // namespace test_support
