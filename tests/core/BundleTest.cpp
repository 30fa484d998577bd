#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Bundle.h"

using namespace platform;
namespace fs = std::filesystem;

TEST(Bundle, FindsOnlyRegularFilesInsideItsFolder) {
    const fs::path root = fs::temp_directory_path() / "zintra-bundle-test";
    fs::remove_all(root);
    fs::create_directories(root / "bundle" / "folder");
    std::ofstream(root / "bundle" / "00-2.png") << "x";
    std::ofstream(root / "secret.txt") << "x";
    Bundle bundle((root / "bundle").string());

    EXPECT_EQ(bundle.pathForResource("00-2.png"), (root / "bundle" / "00-2.png").string());
    EXPECT_EQ(bundle.pathForResource("00-2", "png"), (root / "bundle" / "00-2.png").string());
    for (const char* name : {"missing.png", "folder", "../secret.txt", "..", ".", "",
                             "folder/../00-2.png", "/etc/passwd"})
        EXPECT_FALSE(bundle.pathForResource(name)) << name;
    fs::remove_all(root);
}

TEST(Bundle, AbsolutePaths) {
    EXPECT_TRUE(isAbsolutePath("/tmp/a.png"));
    EXPECT_FALSE(isAbsolutePath("a.png"));
    EXPECT_FALSE(isAbsolutePath(""));
}

// Resources are found from the program's own file, wherever it is started from: this test
// program lives in the build tree's bin/, as Zintra does.
TEST(Bundle, PathFromProgramIgnoresTheWorkingDirectory) {
    const fs::path expected =
        (fs::canonical(ZINTRA_BIN_DIR) / "../share/zintra").lexically_normal();
    const fs::path before = fs::current_path();
    for (const fs::path& cwd : {fs::path("/"), fs::temp_directory_path()}) {
        fs::current_path(cwd);
        EXPECT_EQ(Bundle::pathFromProgram("../share/zintra"), expected.string()) << cwd;
    }
    fs::current_path(before);
}
