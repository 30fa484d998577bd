#pragma once
// Reads one object's settings out of an interface file, for the object's coder initialiser.

#include <array>
#include <optional>
#include <string>

#include "core/Geometry.h"

namespace platform {

class Coder {
public:
    virtual ~Coder() = default;
    virtual bool containsValueForKey(const std::string& key) const = 0;
    virtual std::optional<Rect> decodeRect(const std::string& key) const = 0;
    virtual std::optional<std::string> decodeString(const std::string& key) const = 0;
    virtual std::optional<double> decodeDouble(const std::string& key) const = 0;
    // Four components 0..1: red, green, blue, alpha.
    virtual std::optional<std::array<float, 4>> decodeColor(const std::string& key) const = 0;

    // Every decode that finds its key with a value of the wrong form notes it here, as does an
    // initialiser that finds a value it cannot use; the loader reports the first such problem.
    virtual void reportBadValue(const std::string& key, const std::string& problem) = 0;
};

}  // namespace platform
