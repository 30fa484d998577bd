#pragma once
// How the program ends on a signal: SIGINT, SIGTERM and SIGHUP end the main run loop after the
// current turn, and the program then tears down and exits as after any other end (screenshot,
// teardown, status 0), so no temporary file is left behind. A log reader that goes away
// (`| head -c1`) must not cost the run its screenshot: SIGPIPE is ignored and the log's writes
// fail quietly instead. Writes past the file size limit fail instead of killing the program.

namespace platform {

// For the whole process; call before anything that takes long (GL, the interface file), so a
// signal then ends the run cleanly too (the loop stops at its first turn).
void stopRunLoopOnSignals();

}  // namespace platform
