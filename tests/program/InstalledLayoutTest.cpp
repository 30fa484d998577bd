// The program finds its resources from its own place (bin/ beside share/zintra/), not from the
// working directory: a copy laid out as an installed prefix runs from anywhere.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

struct RootRun {
    int status = -1;
    std::string err;
};

// Runs `program` from the root folder, so nothing can be found beside the working directory.
RootRun runFromRoot(const fs::path& program, const std::string& args, const fs::path& scratch) {
    const fs::path err = scratch / "stderr.txt";
    const std::string command = "cd / && " + program.string() + " " + args + " >/dev/null 2>" +
                                err.string() + " </dev/null";
    const int status = std::system(command.c_str());
    std::stringstream text;
    text << std::ifstream(err).rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST(InstalledLayout, ResourcesAreFoundFromTheProgramsOwnFolder) {
    const fs::path prefix = scratchDir("prefix");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share");
    fs::copy_file(fs::path(ZINTRA_BIN_DIR) / "Zintra", prefix / "bin" / "Zintra");
    fs::copy(ZINTRA_RESOURCE_DIR, prefix / "share" / "zintra");
    const fs::path program = prefix / "bin" / "Zintra";

    const RootRun installed = runFromRoot(program, "--headless --frames 3", prefix);
    EXPECT_EQ(installed.status, 0) << installed.err;

    // Without share/zintra the program does not fall back on the build tree's resources.
    fs::rename(prefix / "share" / "zintra", prefix / "resources");
    const RootRun missing = runFromRoot(program, "--headless --frames 3", prefix);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find((fs::canonical(prefix) / "share/zintra/MainWindow.json").string()),
              std::string::npos)
        << missing.err;

    // --bundle still names the folder outright.
    const RootRun given = runFromRoot(
        program, "--headless --frames 3 --bundle " + (prefix / "resources").string(), prefix);
    EXPECT_EQ(given.status, 0) << given.err;
    fs::remove_all(prefix);
}

}  // namespace
