#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Bundle.h"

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

// Each refusal says why. A name with a NUL byte is refused as such, even when the part before the
// NUL names a resource: the C calls underneath would see only that part.
TEST(Bundle, RefusalsSayWhy) {
    const fs::path root = fs::temp_directory_path() / "zintra-bundle-reasons";
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    std::ofstream(root / "ok.ktx") << "x";
    Bundle bundle(root.string());
    const struct {
        std::string name;
        std::string type;
        std::string reason;
    } cases[] = {
        {std::string("ok.ktx\0../..", 12), "", "a resource name cannot hold a NUL byte"},
        {"ok", std::string("ktx\0", 4), "a resource name cannot hold a NUL byte"},
        {"../ok.ktx", "", "a resource name cannot be \".\", \"..\" or hold a \"/\""},
        {"..", "", "a resource name cannot be \".\", \"..\" or hold a \"/\""},
        {"", "", "a resource name cannot be empty"},
        {"missing.ktx", "", "no such resource"},
        {"folder", "", "no such resource"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(bundle.pathForResource(c.name, c.type, &error)) << c.reason;
        EXPECT_EQ(error, c.reason);
    }
    EXPECT_TRUE(bundle.pathForResource("ok", "ktx"));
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
