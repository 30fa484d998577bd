#pragma once
// Writing a file so that a failed write leaves whatever the path held before.

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// `write` fills an open file; false, with a reason in *error, when it cannot. A regular file (or
// none) at `path` is replaced only once the new one is whole: it is written beside `path` (same
// folder, so the rename cannot cross file systems), flushed, synced and renamed over it. Anything
// else the path names (a device, a pipe) is written in place. False and "path: reason" on failure.
bool replaceFile(const std::string& path,
                 const std::function<bool(std::FILE* file, std::string* error)>& write,
                 std::string* error);

// For a program's start: past a file-size limit (`ulimit -f`) a write then fails with EFBIG and
// is reported like a full disk, instead of the signal killing the program halfway through a file
// and leaving its temporary behind.
void failWritesPastTheFileSizeLimit();

}  // namespace platform
