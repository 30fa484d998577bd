#include "core/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The temporary file being written, for a signal handler to remove. Set and cleared with every
// signal blocked, so a handler finds either no name or the name of a file that exists.
char pendingTemporary[PATH_MAX];
volatile sig_atomic_t temporaryPending = 0;

class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void forgetTemporary() {
    temporaryPending = 0;
}

// A new file beside `path`, with at most the permissions of `mode`, or -1.
int openTemporaryBeside(const std::string& path, mode_t mode, std::string* temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = withSuffixThatFits(
            path, ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        if (temporary->size() >= sizeof pendingTemporary) {
            errno = ENAMETOOLONG;
            return -1;
        }
        SignalsHeld held;
        const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            std::memcpy(pendingTemporary, temporary->c_str(), temporary->size() + 1);
            temporaryPending = 1;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// The old file's owner (where we may give it) and then its mode: chown clears set-id bits.
void takeOwnerAndMode(int fd, const struct stat& old) {
    mode_t mode = old.st_mode & 07777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        mode &= 0777;  // never set-id bits for an owner the file did not have
        (void)!::fchown(fd, uid_t(-1), old.st_gid);
    }
    ::fchmod(fd, mode);
}

// Writes, then flushes, syncs (unless in place) and closes; the first failure's reason.
bool writeAndClose(std::FILE* file, bool inPlace,
                   const std::function<bool(std::FILE*, std::string*)>& write, std::string* why) {
    bool ok = write(file, why);
    // Buffered write errors (a full disk) only show up here.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        if (ok) *why = std::strerror(errno);
        ok = false;
    }
    if (ok && !inPlace && ::fsync(::fileno(file)) != 0) {
        *why = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// Where the bytes for `path` go: the path itself, or the file a symbolic link leads to. False,
// with the reason, for a link that leads nowhere.
bool resolveLink(const std::string& path, std::string* target, std::string* why) {
    *target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        *why = errno == ENOENT ? "a symbolic link to a file that does not exist"
                               : std::strerror(errno);
        return false;
    }
    *target = resolved;
    std::free(resolved);
    return true;
}

}  // namespace

std::string withSuffixThatFits(const std::string& path, const std::string& suffix) {
    const size_t slash = path.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    std::string base = path.substr(nameAt);
    if (base.size() + suffix.size() > size_t(longest))
        base.resize(size_t(longest) > suffix.size() ? size_t(longest) - suffix.size() : 0);
    return path.substr(0, nameAt) + base + suffix;
}

bool replaceFile(const std::string& path,
                 const std::function<bool(std::FILE* file, std::string* error)>& write,
                 std::string* error) {
    std::string why;
    auto refuse = [&] {
        if (error) *error = why.empty() ? "cannot write" : why;
        return false;
    };
    std::string target;
    if (!resolveLink(path, &target, &why)) return refuse();
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    const bool inPlace = exists && !S_ISREG(old.st_mode);
    std::string temporary;
    std::FILE* file = nullptr;
    if (inPlace) {
        file = std::fopen(target.c_str(), "wb");
    } else {
        const int fd = openTemporaryBeside(target, exists ? old.st_mode & 0777 : 0666, &temporary);
        if (fd >= 0) {
            if (exists) takeOwnerAndMode(fd, old);
            file = ::fdopen(fd, "wb");
            if (!file) {
                const int saved = errno;
                ::close(fd);
                SignalsHeld held;
                ::unlink(temporary.c_str());
                forgetTemporary();
                errno = saved;
            }
        }
    }
    if (!file) {
        why = std::strerror(errno);
        return refuse();
    }
    bool ok = writeAndClose(file, inPlace, write, &why);
    if (!inPlace) {
        SignalsHeld held;
        if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
            why = std::strerror(errno);
            ok = false;
        }
        if (!ok) ::unlink(temporary.c_str());
        forgetTemporary();
    }
    return ok || refuse();
}

bool canReplaceFile(const std::string& path, std::string* error) {
    std::string target, why;
    if (!resolveLink(path, &target, &why)) {
        if (error) *error = why;
        return false;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) return true;
    std::string temporary;
    const int fd = openTemporaryBeside(target, 0600, &temporary);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    SignalsHeld held;
    ::unlink(temporary.c_str());
    forgetTemporary();
    return true;
}

void failWritesPastTheFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

namespace {

void removeTemporaryAndEnd(int signal) {
    if (temporaryPending) ::unlink(pendingTemporary);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Delivered, with its default effect, as soon as the handler returns.
    ::raise(signal);
}

}  // namespace

void removeTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void holdClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() answers the lowest free number: this one, as the lower ones are open by now.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
}

}  // namespace platform
