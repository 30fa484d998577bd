/*
 * Sets the driver's worker count through the environment, for wall-clock runs only.
 */
#include "shell/app/DriverThreads.h"

#include <cstdlib>

namespace platform {

void chooseDriverThreads(bool virtualClock) {
    if (!virtualClock) setenv("LP_NUM_THREADS", "0", 0);
}

}  // namespace platform
