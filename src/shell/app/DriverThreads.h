#pragma once
// How many worker threads the software GL driver (llvmpipe) runs: the program's choice, by its
// clock, made before the first context. The texture library leaves the driver as it finds it.
//
// Measured with all nine sprites shown, at 15 cores and at 2:
//  - wall clock (a window, --realtime): 60 frames a second, each woken workers would put back to
//    sleep; without them a frame costs 1.07 ms of CPU, with the driver's own 2.6 ms (15 cores) and
//    1.2 ms (2 cores), for the same pixels. The driver runs on the caller's thread.
//  - virtual clock (headless): frames back to back, where the wall time is the cost; the driver's
//    default is kept (0.37 ms a frame against 1.0 ms without workers at 15 cores, 0.79 ms against
//    1.0 ms at 2).
// An LP_NUM_THREADS the user set is kept on either clock.

namespace platform {

void chooseDriverThreads(bool virtualClock);

}  // namespace platform
