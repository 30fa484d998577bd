#pragma once
// Runs the built Zintra program as a child process and collects what it printed.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ProgramRun {
    int exitStatus = -1;
    std::vector<std::string> logMessages;  // stderr log lines, without the timestamp prefix
    std::vector<std::string> stderrLines;  // every stderr line as printed
    std::string out;                       // standard output

    bool logged(const std::string& message) const {
        for (const auto& m : logMessages)
            if (m == message) return true;
        return false;
    }
};

inline std::filesystem::path scratchDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("zintra-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// `args` are appended to the program's path as they stand (shell words).
// `environment` is prefixed to the command (NAME=value ...).
inline ProgramRun runZintra(const std::string& args, const std::string& program = "Zintra",
                            const std::string& environment = "") {
    const auto dir = scratchDir("run");
    const auto out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string command = environment + " " + std::string(ZINTRA_BIN_DIR) + "/" + program +
                                " " + args + " >" + out.string() + " 2>" + err.string() +
                                " </dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream errIn(err);
    for (std::string line; std::getline(errIn, line);) {
        run.stderrLines.push_back(line);
        // "YYYY-MM-DD HH:MM:SS.mmm Zintra[PID:TID] message"
        const auto bracket = line.find("] ");
        if (line.size() > 24 && line[4] == '-' && line[10] == ' ' && line[19] == '.' &&
            line.compare(24, 7, "Zintra[") == 0 && bracket != std::string::npos)
            run.logMessages.push_back(line.substr(bracket + 2));
    }
    std::ifstream outIn(out);
    std::stringstream text;
    text << outIn.rdbuf();
    run.out = text.str();
    std::filesystem::remove_all(dir);
    return run;
}
