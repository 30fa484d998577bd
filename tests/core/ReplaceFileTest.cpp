// Replacing a file whole: what the replaced file keeps (its mode, its links, a long name) and what
// is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ReplaceFile.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zintra-replace-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static bool put(const fs::path& path, const std::string& text, std::string* error) {
        return replaceFile(
            path.string(),
            [&](std::FILE* file, std::string*) {
                return std::fwrite(text.data(), 1, text.size(), file) == text.size();
            },
            error);
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // The names in a folder, sorted: a temporary left behind shows here.
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
};

// A replaced file keeps its mode exactly, whatever the umask; a new one gets 0666 less the umask.
TEST_F(ReplaceFile, KeepsTheModeOfTheFileItReplaces) {
    for (mode_t mode : {0600, 0640, 0755, 0444, 0000, 0604})
        for (mode_t mask : {022, 077}) {
            SCOPED_TRACE(std::to_string(mode) + " under umask " + std::to_string(mask));
            const fs::path path = dir_ / "kept.png";
            fs::remove(path);
            write(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            std::string error;
            const mode_t before = ::umask(mask);
            const bool written = put(path, "new", &error);
            ::umask(before);
            ASSERT_TRUE(written) << error;
            EXPECT_EQ(modeOf(path), mode);
            EXPECT_EQ(read(path), "new");
        }
    for (mode_t mask : {022, 027, 077, 0}) {
        SCOPED_TRACE(mask);
        const fs::path path = dir_ / "new.png";
        fs::remove(path);
        const mode_t before = ::umask(mask);
        std::string error;
        const bool written = put(path, "new", &error);
        ::umask(before);
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(modeOf(path), 0666 & ~mask);
    }
    EXPECT_EQ(names(dir_), (std::vector<std::string>{"kept.png", "new.png"}));
}

// A legal name of the longest length leaves no room for a temporary suffix: the temporary name
// is cut short instead of failing with "File name too long".
TEST_F(ReplaceFile, TheLongestLegalNameCanBeWritten) {
    const long longest = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    for (const std::string& name :
         {std::string(size_t(longest), 'n'), std::string(size_t(longest) - 4, 'x') + ".png"}) {
        const fs::path path = dir_ / name;
        std::string error;
        ASSERT_TRUE(put(path, "first", &error)) << error;
        ASSERT_TRUE(put(path, "second", &error)) << error;  // over an existing file
        EXPECT_EQ(read(path), "second");
        fs::remove(path);
        EXPECT_TRUE(fs::is_empty(dir_)) << names(dir_).front();
    }
}

// A link is written through: the target is replaced beside itself and the link stays a link.
TEST_F(ReplaceFile, WritesThroughSymbolicLinks) {
    fs::create_directories(dir_ / "links");
    fs::create_directories(dir_ / "files");
    write(dir_ / "files" / "target.png", "old");
    ASSERT_EQ(::chmod((dir_ / "files" / "target.png").c_str(), 0600), 0);
    fs::create_symlink("../files/target.png", dir_ / "links" / "link.png");
    fs::create_symlink("link.png", dir_ / "links" / "chain.png");
    for (const char* name : {"link.png", "chain.png"}) {
        SCOPED_TRACE(name);
        std::string error;
        ASSERT_TRUE(put(dir_ / "links" / name, name, &error)) << error;
        EXPECT_EQ(read(dir_ / "files" / "target.png"), name);
        EXPECT_EQ(modeOf(dir_ / "files" / "target.png"), 0600u);
        EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "link.png"));
        EXPECT_EQ(fs::read_symlink(dir_ / "links" / "link.png"), "../files/target.png");
        EXPECT_EQ(names(dir_ / "links"), (std::vector<std::string>{"chain.png", "link.png"}));
        EXPECT_EQ(names(dir_ / "files"), (std::vector<std::string>{"target.png"}));
    }
}

// What is refused says why in one line, without the path (the caller adds it), and leaves the
// folder as it was.
TEST_F(ReplaceFile, RefusalsGiveTheReasonAndLeaveNothing) {
    fs::create_symlink("nowhere.png", dir_ / "dangling.png");
    fs::create_symlink("loop-b.png", dir_ / "loop-a.png");
    fs::create_symlink("loop-a.png", dir_ / "loop-b.png");
    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {
        {dir_ / "dangling.png", "a symbolic link to a file that does not exist"},
        {dir_ / "loop-a.png", std::strerror(ELOOP)},
        {dir_ / "no" / "folder.png", std::strerror(ENOENT)},
        {dir_ / (std::string(300, 'n') + ".png"), std::strerror(ENAMETOOLONG)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string error;
        EXPECT_FALSE(put(c.path, "new", &error));
        EXPECT_EQ(error, c.reason);
    }
    EXPECT_EQ(names(dir_), (std::vector<std::string>{"dangling.png", "loop-a.png", "loop-b.png"}));
    EXPECT_EQ(fs::read_symlink(dir_ / "dangling.png"), "nowhere.png");
}

}  // namespace
