#pragma once
// Writing a file so that a failed write leaves whatever the path held before.

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// `write` fills an open file; false, with a reason in *error, when it cannot. A regular file (or
// none) at `path` is replaced only once the new one is whole: it is written beside `path` (same
// folder, so the rename cannot cross file systems), flushed, synced and renamed over it. A
// replaced file keeps its mode and, where the system allows, its owner; a new one gets 0666 less
// the umask. A symbolic link is written through: its target is replaced the same way, beside the
// target, and the link stays; a link to nothing is refused. Anything else the path names (a
// device, a pipe) is written in place. False and the reason (without the path) on failure.
bool replaceFile(const std::string& path,
                 const std::function<bool(std::FILE* file, std::string* error)>& write,
                 std::string* error);

// Whether replaceFile could write `path` now, for a program that writes it only at its end: a link
// to nothing is refused, and a temporary file is made beside the file (or the link's target) and
// removed at once. A path replaceFile would write in place passes. False and the reason (without
// the path) when it could not.
bool canReplaceFile(const std::string& path, std::string* error);

// `path` with `suffix` added to its file name, the name cut short first when the whole would be
// longer than the folder's file names may be (a legal 255-byte name leaves no room for a suffix).
std::string withSuffixThatFits(const std::string& path, const std::string& suffix);

// For a program's start: past a file-size limit (`ulimit -f`) a write then fails with EFBIG and
// is reported like a full disk, instead of the signal killing the program halfway through a file
// and leaving its temporary behind.
void failWritesPastTheFileSizeLimit();

// For a program that a signal ends (texture2d): SIGINT, SIGTERM and SIGHUP first remove the
// temporary file of a replaceFile under way, then end the program as they would have.
void removeTemporaryFilesOnSignals();

// For a program's start: a standard stream the program was started without (`>&-`) is held by
// /dev/null opened for reading, so writes to it fail as they should and no file the program opens
// later takes its number (and its output).
void holdClosedStandardStreams();

}  // namespace platform
