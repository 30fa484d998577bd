#pragma once
// The kind of a failure, set where it happens and carried beside its one-line reason, so that
// what a caller is told about a failure never depends on how its reason is worded.

#include <cstdint>
#include <string>
#include <utility>

namespace platform {

enum class FailureKind : uint8_t {
    Corrupt,      // damaged or truncated data, or data that breaks its format's rules
    NotFound,     // no such file
    Unreadable,   // not a regular file, too large a file, or an I/O error
    Unsupported,  // not a format we read, or a part of one we do not
    TooLarge,     // over the size caps
    OutOfMemory,
};

inline void setFailureKind(FailureKind* out, FailureKind kind) {
    if (out) *out = kind;
}

// A reason with its kind, for code that hands both up together.
struct Failure {
    FailureKind kind = FailureKind::Corrupt;
    std::string reason;
};

// Sets both and answers false, so a check reads `return fail(why, "...")`.
inline bool fail(Failure* why, std::string reason, FailureKind kind = FailureKind::Corrupt) {
    why->kind = kind;
    why->reason = std::move(reason);
    return false;
}

}  // namespace platform
