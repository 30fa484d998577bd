/*
 * Keeps the factories that make objects from a coder, and the outlet setters that connect them,
 * under the class names an interface file uses. The constructor registers the built-in classes, so
 * they are there before a caller of shared() can add or look up others. Both lookups answer null
 * for an unknown name.
 */
#include "shell/app/ClassRegistry.h"

#include "shell/app/Label.h"
#include "shell/app/Window.h"

namespace platform {

ClassRegistry& ClassRegistry::shared() {
    // A function-local static is built by the first caller, so classes can register during static
    // initialisation, whichever source file starts first.
    static ClassRegistry registry;
    return registry;
}

// The platform's own classes are always there.
ClassRegistry::ClassRegistry() {
    registerClass("Window", [](Coder& coder) -> std::shared_ptr<Object> {
        auto window = std::make_shared<Window>();
        return window->initWithCoder(coder) ? window : nullptr;
    });
    registerClass("View", [](Coder& coder) -> std::shared_ptr<Object> {
        auto view = std::make_shared<View>();
        return view->initWithCoder(coder) ? view : nullptr;
    });
    registerClass("Label", [](Coder& coder) -> std::shared_ptr<Object> {
        auto label = std::make_shared<Label>();
        return label->initWithCoder(coder) ? label : nullptr;
    });
}

void ClassRegistry::registerClass(const std::string& name, Factory factory) {
    // Registering a name again replaces its factory.
    classes_[name] = std::move(factory);
}

const ClassRegistry::Factory* ClassRegistry::factory(const std::string& name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
}

const ClassRegistry::OutletSetter* ClassRegistry::outlet(const std::string& className,
                                                         const std::string& name) const {
    auto cls = outlets_.find(className);
    if (cls == outlets_.end()) return nullptr;
    auto it = cls->second.find(name);
    return it == cls->second.end() ? nullptr : &it->second;
}

}  // namespace platform
