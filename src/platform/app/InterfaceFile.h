#pragma once
// The interface file: a JSON description (no code) of the objects an application starts with, and
// how they are connected.
//
//   { "objects": [ { "id": "...", "class": "Window" | "View" | "Label" | <registered class>,
//                    "frame": [x, y, width, height], "subviews": ["id", ...],
//                    "visible": true, <class-specific settings> }, ... ],
//     "connections": [ { "object": "id", "outlet": "name", "target": "id" }, ... ],
//     "delegate": "id" }
//
// Objects are made in file order through their coder initialisers; subviews are added, then every
// connection goes through the owner's outlet setter.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/Object.h"

namespace platform {

class Window;

struct InterfaceContents {
    std::map<std::string, std::shared_ptr<Object>> objects;  // by id; null where an initialiser failed
    std::shared_ptr<Object> delegate;
    std::vector<std::shared_ptr<Window>> visibleWindows;
    std::vector<std::string> failedObjects;  // ids whose initialiser answered nil, in file order
};

// Nothing and a one-line reason ("FILE: what is wrong") when the file is missing or malformed.
std::optional<InterfaceContents> loadInterfaceFile(const std::string& path, std::string* error);
std::optional<InterfaceContents> loadInterfaceText(const std::string& text,
                                                   const std::string& nameForErrors,
                                                   std::string* error);

}  // namespace platform
