/*
 * Prints name and text to standard error, percent signs in either kept literal.
 */
#include "shell/services/ProgramLines.h"

#include <cstdio>

namespace platform {

void ProgramLines::report(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), text.c_str());
}

}  // namespace platform
