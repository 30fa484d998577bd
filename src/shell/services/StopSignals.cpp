/*
 * Turns termination signals into a stop request to RunLoop, and lets failed writes return errors
 * instead of killing the process.
 */
#include "shell/services/StopSignals.h"

#include <csignal>

#include "core/ReplaceFile.h"
#include "core/RunLoop.h"

namespace platform {
namespace {

void stopOnSignal(int) {
    RunLoop::requestStopFromSignal();
}

}  // namespace

void stopRunLoopOnSignals() {
    // Zeroed flags leave out SA_RESTART, so a blocking call may return early with EINTR.
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
    failWritesPastTheFileSizeLimit();
}

}  // namespace platform
