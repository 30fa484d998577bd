#pragma once
// Raised for arguments that no caller should ever pass; nothing catches it in the program.

#include <stdexcept>
#include <string>

namespace platform {

class InternalInconsistencyException : public std::logic_error {
public:
    explicit InternalInconsistencyException(const std::string& reason) : std::logic_error(reason) {}
    std::string reason() const { return what(); }
};

}  // namespace platform
