#pragma once
// How the library's calls that print no failure line (writing, texture files, contexts, read-back)
// hand a failure back: an error value of their own for the body, nothing thrown across the library.

#include <string>
#include <utility>

#include "texture2d/Error.h"

namespace texture2d::quiet {

// Runs a call's body with an error value of its own, so the body never checks for null, and lets
// nothing be thrown across the library: running out of memory is a failure like any other.
template <typename Body>
auto reporting(Error* out, Body&& body) noexcept -> decltype(body(out)) {
    Error local;
    try {
        auto answer = body(&local);
        if (local && out) *out = std::move(local);
        return answer;
    } catch (...) {
        if (out) {
            out->kind = ErrorKind::OutOfMemory;
            // Assigning a literal to a string may itself need memory: leave the message then.
            try {
                out->message = "out of memory";
            } catch (...) {
            }
        }
    }
    return {};
}

inline void setError(Error* error, ErrorKind kind, std::string message) {
    error->kind = kind;
    error->message = std::move(message);
}

}  // namespace texture2d::quiet
