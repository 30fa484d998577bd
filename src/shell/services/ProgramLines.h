#pragma once
// The program's own lines on standard error, each prefixed with the program's name
// ("NAME: TEXT"), one line a call. The program says what its name is.

#include <string>

namespace platform {

class ProgramLines {
public:
    explicit ProgramLines(std::string programName) : name_(std::move(programName)) {}

    const std::string& programName() const { return name_; }
    void report(const std::string& text) const;

private:
    std::string name_;
};

}  // namespace platform
