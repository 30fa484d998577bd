#pragma once
// Many inputs in one run: pictures are read, decoded and converted on every core at once, while
// the GL thread makes the textures one after another in input order and reports each in turn.

#include <string>
#include <vector>

#include "Options.h"

namespace texture2d_tool {

// The inputs with each folder replaced by the regular files in it, in name order. A folder that
// cannot be listed is left out after a line on standard error, and *unlisted set.
std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, bool* unlisted);

// A path, or a line naming one, as the plain report and the failure lines show it: control
// characters and backslashes written as C escapes (\n, \t, \x7f, \\), so that no file's name can
// make a line of its own.
std::string shownPath(const std::string& text);

// Loads every input of `options` (pictures and texture files) with a GL context current on this
// thread, writes a report for each (the "name: value" lines after an "input:" line, or one JSON
// line with --json) in input order, and answers the exit status: 0 when every texture was made,
// else 1.
int runBatch(const Options& options);

}  // namespace texture2d_tool
