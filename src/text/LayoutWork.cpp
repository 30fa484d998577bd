/*
 * Keeps one set of counters per thread, so counting needs no lock.
 */
#include "text/LayoutWork.h"

namespace platform::textengine {

LayoutWork& layoutWork() {
    thread_local LayoutWork work;
    return work;
}

}  // namespace platform::textengine
