#pragma once
// The classes an interface file may name, each with its coder initialiser and its outlets (the
// setters that connections go through).

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/app/Object.h"

namespace platform {

class Coder;

class ClassRegistry {
public:
    // Makes an object from its coder; null when its initialiser fails.
    using Factory = std::function<std::shared_ptr<Object>(Coder&)>;
    // Connects `value` (possibly null) to an outlet of `owner`; false when the value is of the
    // wrong class.
    using OutletSetter = std::function<bool(Object& owner, const std::shared_ptr<Object>& value)>;

    static ClassRegistry& shared();

    void registerClass(const std::string& name, Factory factory);
    template <typename Owner, typename Value>
    void registerOutlet(const std::string& className, const std::string& outlet,
                        void (Owner::*setter)(std::shared_ptr<Value>)) {
        outlets_[className][outlet] = [setter](Object& owner,
                                               const std::shared_ptr<Object>& value) {
            auto* typedOwner = dynamic_cast<Owner*>(&owner);
            auto typedValue = std::dynamic_pointer_cast<Value>(value);
            if (!typedOwner || (value && !typedValue)) return false;
            (typedOwner->*setter)(std::move(typedValue));
            return true;
        };
    }

    const Factory* factory(const std::string& name) const;
    const OutletSetter* outlet(const std::string& className, const std::string& outlet) const;

private:
    ClassRegistry();
    std::map<std::string, Factory> classes_;
    std::map<std::string, std::map<std::string, OutletSetter>> outlets_;
};

// Registers a class from its source file: PLATFORM_REGISTER_CLASS(MyView, &MyView::initWithCoder).
#define PLATFORM_REGISTER_CLASS(Name, makeFromCoder)                                     \
    static const bool registered##Name = [] {                                            \
        ::platform::ClassRegistry::shared().registerClass(                               \
            #Name, [](::platform::Coder& coder) -> std::shared_ptr<::platform::Object> { \
                return makeFromCoder(coder);                                             \
            });                                                                          \
        return true;                                                                     \
    }()

}  // namespace platform
