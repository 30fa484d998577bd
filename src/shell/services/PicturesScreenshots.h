#pragma once
// Where a screenshot the user asks for goes: the user's pictures folder, named by the program and
// the date and time ("NAME-2026-01-02-150405.png", then "-2", "-3" ... when that file exists).

#include <optional>
#include <string>

namespace platform {

class PicturesScreenshots {
public:
    explicit PicturesScreenshots(std::string programName) : name_(std::move(programName)) {}

    // The next free name, or nothing and why when there is no pictures or home folder, or when a
    // name in it cannot be looked up ("PATH: reason").
    std::optional<std::string> nextPath(std::string* error) const;

private:
    std::string name_;
};

}  // namespace platform
