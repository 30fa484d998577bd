// The events script reader: any text.
#include <string>

#include "shell/services/EventScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto events = platform::parseEventScript(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt", &error);
    // One line, of bounded length, whatever the bytes.
    if (!events && (error.find("fuzz.txt:") != 0 || error.find('\n') != std::string::npos ||
                    error.size() > 256))
        __builtin_trap();
    return 0;
}
