// The interface file reader: any text.
#include <string>

#include "shell/app/InterfaceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    // Built from pointer and length, so zero bytes inside the input reach the reader too.
    auto contents = platform::loadInterfaceText(
        std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", &error);
    // Only a refusal is checked: its reason must be non-empty and hold no newline.
    if (!contents && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    return 0;
}
