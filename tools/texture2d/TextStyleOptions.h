#pragma once
// texture2d's options for styled text: colour, background, kind, direction, ellipsis and
// measuring without a texture. Kept apart from the other options so that each reads alone.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "Options.h"

namespace texture2d_tool {

// The styled text options as typed, before they are checked.
struct TypedTextStyle {
    std::string color, background, kind, direction;
    bool ellipsis = false;
};

void addTextStyleOptions(CLI::App& cli, TypedTextStyle& typed, Options& o);

// Checks the styled text options against the source and fills o.style when any is given (or
// --align natural is); the reason they cannot be used, or empty.
std::string finishTextStyle(const CLI::App& cli, const TypedTextStyle& typed, Options& o);

// The styled text texture, with a line on standard error when the text did not all fit.
std::shared_ptr<texture2d::Texture2D> loadStyledText(const Options& o);

// --measure: the measurement on standard output, one 'name: value' line each and one per line of
// text; exit status 0, or 1 when it cannot be measured. Needs no GL context.
int printMeasurement(const Options& o);

}  // namespace texture2d_tool
