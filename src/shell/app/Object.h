#pragma once
// The root of the objects an interface file makes. Objects are shared (reference counted); a
// retaining property holds a std::shared_ptr.

#include <memory>

namespace platform {

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
};

}  // namespace platform
