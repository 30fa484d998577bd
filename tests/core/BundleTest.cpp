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
