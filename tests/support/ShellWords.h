#pragma once
// Putting a command line together for a shell, and reading back what a program wrote.

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// `arg` as one shell word, whatever it holds.
inline std::string shellQuoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The whole file, or nothing when it cannot be read.
inline std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
