// The events script reader: any text.
#include <string>

#include "platform/app/EventScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto events = platform::parseEventScript(std::string(reinterpret_cast<const char*>(data), size),
                                             "fuzz.txt", &error);
    if (!events && error.find("fuzz.txt:") != 0) __builtin_trap();
    return 0;
}
