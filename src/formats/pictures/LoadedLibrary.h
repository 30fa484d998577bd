#pragma once
// A codec library loaded by its SONAME the first time a file needs it, and the calls taken from
// it: linked, it and everything it pulls in would enter every program that links ours, for
// pictures most never read. Loaded once and never closed.

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace platform {

class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* soname)
        : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

    // `slot` set to the library's `name` (found in it or in what it loads); false, and the slot
    // null, when there is none.
    template <typename Call>
    bool fetch(Call& slot, const char* name) {
        static_assert(std::is_pointer_v<Call>);
        slot = handle_ ? reinterpret_cast<Call>(dlsym(handle_, name)) : nullptr;
        all_ = all_ && slot != nullptr;
        return slot != nullptr;
    }

    // Loaded, with every call fetched so far.
    bool complete() const { return handle_ && all_; }

    // The refusal when it is not: "the <what> library (libx.so.1) cannot be loaded".
    std::string missing(const char* what) const {
        return std::string("the ") + what + " library (" + soname_ + ") cannot be loaded";
    }

private:
    const char* soname_;
    void* handle_;
    bool all_ = true;
};

}  // namespace platform
