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
//
// Files are refused whole, before any object is made, when they are larger than
// kMaxInterfaceFileBytes, hold more than kMaxInterfaceObjects objects, repeat a key within one JSON
// object, list a view as a subview twice or among its own subviews (a cycle), or nest views deeper
// than kMaxViewDepth (the window counts as the first level). Frames must be finite numbers with a
// width and height of at most kMaxImageSide points and at most kMaxImagePixels in all, and the
// frames of all objects together may hold at most kMaxInterfaceFramePoints; windows and GL views
// must also be at least 1 x 1.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/Object.h"

namespace platform {

class Window;

inline constexpr size_t kMaxInterfaceFileBytes = size_t{1} << 20;
inline constexpr size_t kMaxInterfaceObjects = 64;
inline constexpr size_t kMaxViewDepth = 16;
// Each point of a frame costs its view's pixel buffers (layer, renderbuffer, window picture): about
// 15 bytes for a GL view in a window. 16 Mi points in all keeps a whole file near 250 MB, and still
// holds a window and a GL view of 3840 x 2160 each.
inline constexpr size_t kMaxInterfaceFramePoints = size_t{16} << 20;

struct InterfaceContents {
    std::map<std::string, std::shared_ptr<Object>>
        objects;  // by id; null where an initialiser failed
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
