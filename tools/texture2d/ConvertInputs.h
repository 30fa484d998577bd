#pragma once
// What texture2d convert works through: each input file and the file it becomes. A folder stands
// for the pictures and texture files under it, at any depth, each written at the same place under
// the output folder; a file named on the command line is always taken, whatever its name.

#include <optional>
#include <string>
#include <vector>

namespace texture2d_tool {

struct ConvertJob {
    std::string input;
    std::string output;
    // Set when an earlier job writes the same output: this one is refused, the others go on.
    std::string clashesWith;
};

// Inputs in the order given, a folder's files in name order. `outputFile` (for -o) takes the one
// input; otherwise each output is under `outputDir` with the extension `extension` (".ktx").
// A folder that cannot be listed is a line on standard error and *unlisted set.
std::vector<ConvertJob> convertJobs(const std::vector<std::string>& inputs,
                                    const std::string& outputFile, const std::string& outputDir,
                                    const std::string& extension, bool* unlisted);

// Whether a file in a folder is one convert reads: by its extension, in any case.
bool looksConvertible(const std::string& path);

}  // namespace texture2d_tool
