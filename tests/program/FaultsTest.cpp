// Faults from outside: no GL, signals.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/ProgramRun.h"

namespace fs = std::filesystem;

TEST(Faults, WithoutGLTheProgramSaysSoInOneLineAndStops) {
    const auto run = runZintra("--headless --frames 10", "Zintra", "ZINTRA_DISABLE_GL=1");
    EXPECT_EQ(run.exitStatus, 1);
    ASSERT_EQ(run.stderrLines.size(), 1u);
    EXPECT_NE(run.stderrLines[0].find("no usable OpenGL ES 1.1"), std::string::npos)
        << run.stderrLines[0];
    EXPECT_FALSE(run.logged("initWithCode"));
}

TEST(Faults, SigtermAndSigintEndTheProgramCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        const auto dir = scratchDir("signal");
        const auto shot = dir / "end.png";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string program = std::string(ZINTRA_BIN_DIR) + "/Zintra";
            const std::string shotPath = shot.string();
            ::freopen("/dev/null", "w", stderr);
            ::execl(program.c_str(), program.c_str(), "--headless", "--realtime", "--frames",
                    "100000", "--screenshot", shotPath.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(child, sig);
        int status = 0;
        const auto start = std::chrono::steady_clock::now();
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                FAIL() << "signal " << sig << " did not end the program";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
        // It went through its normal end: the screenshot was written.
        EXPECT_TRUE(fs::exists(shot)) << "signal " << sig;
        fs::remove_all(dir);
    }
}
