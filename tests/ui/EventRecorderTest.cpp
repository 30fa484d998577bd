// Where a recording goes while the run lasts: FILE.partial beside FILE, the name cut short when
// the folder's names are too short for it, and never FILE itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/services/EventRecorder.h"

using platform::EventRecorder;

namespace {

TEST(EventRecorder, PartialNamesFitTheFolderAndNeverNameTheRecording) {
    const std::string folder = std::filesystem::temp_directory_path().string() + "/";
    const std::string a247(247, 'a');
    const struct {
        std::string name;
        std::string partial;
    } cases[] = {
        {"run.txt", "run.txt.partial"},
        {a247, a247 + ".partial"},
        {a247 + "b", a247 + ".partial"},
        {a247 + "bcdefghi", a247 + ".partial"},
        // Cut back to 247 bytes, this name would be its own partial name.
        {a247 + ".partial", a247.substr(1) + ".partial-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventRecorder::partialPathFor(folder + c.name), folder + c.partial)
            << c.name.size() << " bytes";
    }
    EXPECT_EQ(EventRecorder::partialPathFor("run.txt"), "run.txt.partial");
}

}  // namespace
