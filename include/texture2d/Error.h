#pragma once
// Why a call failed, for programs that act on it, and where the library's failure lines go.
//
// Every call that can fail takes an optional `Error*` last: when it fails it fills in a kind and a
// one-line message (the same words as the failure line, without the method's name). The lines
// themselves go to standard output unless a program installs its own sink.

#include <functional>
#include <string>

#include "Export.h"

namespace texture2d {

enum class ErrorKind : int32_t {
    None = 0,
    InvalidArgument,  // a null or out-of-range argument: a layout, an orientation, a size
    NoContext,        // no GL context is current on the calling thread
    NotFound,         // no such file or bundle resource
    Unreadable,       // not a regular file, too large a file, or an I/O error
    Unsupported,      // not a format the library reads, or a part of one it does not
    Corrupt,          // damaged or truncated data
    TooLarge,         // over the size caps, or over what the GL driver can hold
    OutOfMemory,
    NoSuchFont,
    GLError,  // the GL driver refused the upload
};

// "InvalidArgument", "NoContext", ...; "None" for None and for values outside the enumeration.
TEXTURE2D_API const char* errorKindName(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::None;
    std::string message;

    explicit operator bool() const { return kind != ErrorKind::None; }
};

// Receives each failure line, with its line feed. An empty sink restores standard output. The
// sink is shared by every thread and may be called from any thread that uses the library.
using FailureSink = std::function<void(const std::string& line)>;
// Installs `sink`; answers the one it replaces (empty for standard output).
TEXTURE2D_API FailureSink setFailureSink(FailureSink sink);

}  // namespace texture2d
