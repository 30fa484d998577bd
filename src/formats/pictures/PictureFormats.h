#pragma once
// The names of the picture formats the readers' table reads, in the table's order ("PNG", "JPEG",
// ... "TGA"): the one list the unknown-format line, the library's public list and the tool's help
// are made from.

#include <string>
#include <vector>

namespace platform {

const std::vector<std::string>& pictureFormatNames();

}  // namespace platform
