// The name an F12 screenshot takes in the pictures folder, and the folders where no name can be
// looked up: those are a reason, never an exception that ends the game.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "shell/services/PicturesScreenshots.h"

namespace fs = std::filesystem;

namespace {

// What nextPath answers: "P" and the path, or "E" and the reason.
std::string nextPathIn(const fs::path& folder) {
    ::setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    std::string error;
    std::string answer;
    try {
        const auto path = platform::PicturesScreenshots("Zintra").nextPath(&error);
        answer = path ? "P" + *path : "E" + error;
    } catch (const std::exception& e) {
        answer = std::string("threw ") + e.what();
    }
    ::unsetenv("XDG_PICTURES_DIR");
    return answer;
}

// The same, in a child process that file modes bind: root there becomes nobody.
std::string nextPathAsAUser(const fs::path& folder) {
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) ||
                                 ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        const std::string answer = nextPathIn(folder);
        const bool sent = ::write(ends[1], answer.data(), answer.size()) == ssize_t(answer.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(ends[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status) + " after \"" + answer +
               "\"";
    return answer;
}

class PicturesScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zintra-pictures-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Whether `answer` is the reason "FOLDER/Zintra-YYYY-MM-DD-HHMMSS.png: REASON", whole.
    static bool isReason(const std::string& answer, const fs::path& folder,
                         const std::string& reason) {
        static const std::regex stamp(R"(^\d{4}-\d\d-\d\d-\d{6}\.png$)");
        const std::string start = "E" + folder.string() + "/Zintra-", end = ": " + reason;
        return answer.starts_with(start) && answer.ends_with(end) &&
               answer.size() > start.size() + end.size() &&
               std::regex_match(
                   answer.substr(start.size(), answer.size() - start.size() - end.size()), stamp);
    }

    fs::path dir_;
};

TEST_F(PicturesScreenshots, ANameThatCannotBeLookedUpIsAReason) {
    // A folder of 4070 bytes can itself be looked up; a screenshot's name in it is too long.
    fs::path deep = dir_;
    while (4070 - deep.string().size() > 250) deep /= std::string(200, 'p');
    deep /= std::string(4070 - deep.string().size() - 1, 'p');
    fs::create_directories(deep);
    EXPECT_PRED3(isReason, nextPathIn(deep), deep, "File name too long");

    // A folder anyone may read and write, and nobody search.
    const fs::path unsearchable = dir_ / "unsearchable";
    fs::create_directories(unsearchable);
    fs::permissions(unsearchable, fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::others_read | fs::perms::others_write);
    EXPECT_PRED3(isReason, nextPathAsAUser(unsearchable), unsearchable, "Permission denied");
}

// Anything at a name takes it, a link to nothing too (writing through it would fail).
TEST_F(PicturesScreenshots, ALinkToNothingTakesItsName) {
    std::string first, second;
    // Both names from the same second: the stamp moves on at most once in three tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        first = nextPathIn(dir_);
        ASSERT_TRUE(first.starts_with("P")) << first;
        first.erase(0, 1);
        fs::remove(first);
        fs::create_symlink(dir_ / "nowhere", first);
        second = nextPathIn(dir_);
        if (second.substr(1, first.size() - 4) == first.substr(0, first.size() - 4)) break;
    }
    EXPECT_EQ(second, "P" + first.substr(0, first.size() - 4) + "-2.png");
}

}  // namespace
