/*
 * Turns the command line's inputs into a list of jobs, each pairing one source file with one
 * output path. A folder is walked recursively and its layout repeated under the output folder,
 * while a file input gives a single job. Once the list is complete, a last pass marks jobs whose
 * output an earlier job already claims.
 */
#include "ConvertInputs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>

namespace texture2d_tool {

namespace fs = std::filesystem;

// Judges by extension alone, without opening the file. It filters folder contents; a file named
// directly as an input becomes a job whatever its extension.
bool looksConvertible(const std::string& path) {
    static const char* const kExtensions[] = {".png", ".jpg",  ".jpeg", ".jpe",  ".gif",  ".bmp",
                                              ".ico", ".cur",  ".tif",  ".tiff", ".webp", ".pvr",
                                              ".ktx", ".ktx2", ".dds",  ".pkm"};
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) !=
           std::end(kExtensions);
}

namespace {

// Every convertible regular file under `folder`, by name, as paths relative to it. Links are
// followed to files but not into folders, so a link loop cannot run forever.
bool filesUnder(const fs::path& folder, std::vector<fs::path>* out, std::string* why) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, which ends the walk: an entry whose type cannot be read, such as a
        // broken link, is just skipped.
        std::error_code kind;
        if (it->is_regular_file(kind) && looksConvertible(it->path().string()))
            out->push_back(it->path().lexically_relative(folder));
    }
    if (ec) {
        *why = ec.message();
        return false;
    }
    // Directory order is unspecified, so sorting makes the job order, and which of two clashing
    // files comes first, repeatable.
    std::sort(out->begin(), out->end());
    return true;
}

}  // namespace

std::vector<ConvertJob> convertJobs(const std::vector<std::string>& inputs,
                                    const std::string& outputFile, const std::string& outputDir,
                                    const std::string& extension, bool* unlisted) {
    std::vector<ConvertJob> jobs;
    for (const auto& input : inputs) {
        std::error_code ec;
        // A path that does not exist is not a directory either, so it becomes a job here rather
        // than an error.
        if (!fs::is_directory(input, ec)) {
            const fs::path out =
                outputFile.empty()
                    ? fs::path(outputDir) / fs::path(input).filename().replace_extension(extension)
                    : fs::path(outputFile);
            jobs.push_back({input, out.string(), {}});
            continue;
        }
        std::vector<fs::path> files;
        std::string why;
        // A folder that fails partway adds no jobs, even for files already found. The flag is only
        // ever set to true, so the caller must initialise it.
        if (!filesUnder(input, &files, &why)) {
            std::fprintf(stderr, "texture2d convert: cannot list %s: %s\n", input.c_str(),
                         why.c_str());
            *unlisted = true;
            continue;
        }
        for (const auto& relative : files) {
            fs::path out = fs::path(outputDir) / relative;
            out.replace_extension(extension);
            jobs.push_back({(fs::path(input) / relative).string(), out.string(), {}});
        }
    }
    std::map<std::string, std::string> writers;  // each output, and the input it comes from
    for (auto& job : jobs) {
        // Normalising makes "out/./a.ktx" and "out/a.ktx" one key, by text alone. try_emplace
        // keeps the first entry: if a.bmp, a.jpg and a.png all map to a.ktx, the last two both
        // name a.bmp, and a.bmp's own job stays unmarked.
        const auto [at, first] =
            writers.try_emplace(fs::path(job.output).lexically_normal().string(), job.input);
        if (!first) job.clashesWith = at->second;
    }
    return jobs;
}

}  // namespace texture2d_tool
