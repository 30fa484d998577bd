// The program's command line: what it asks of the run, and which screen the run shows.

#include "program/ApplicationMain.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/Bundle.h"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "shell/app/Application.h"
#include "shell/display/Screens.h"
#include "shell/services/ProgramLines.h"
#include "shell/services/StopSignals.h"

namespace platform {
namespace {

// The program's name: on its own lines, its log lines, its window and its screenshots.
constexpr const char* kProgramName = "Zintra";
const ProgramLines programLines{kProgramName};

constexpr uint64_t kDefaultHeadlessFrames = 3600;  // one minute of game time
constexpr uint64_t kMaxFrames = 1'000'000'000;     // 190 days at 60 frames a second

// CLI11's own number checks quote the type's range (a 20-digit bound) and wrap past 2^64.
const CLI::Validator frameCount(
    [](std::string& text) -> std::string {
        uint64_t n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > kMaxFrames)
            return "a whole number from 1 to " + std::to_string(kMaxFrames);
        return {};
    },
    "N");

const CLI::Validator nonEmpty(
    [](std::string& text) -> std::string { return text.empty() ? "needs a file name" : ""; }, "");

// Declares the program's options, bound to `options`; the frame count is kept as text in `frames`
// (the option is answered, to tell whether it was given).
CLI::Option* declareOptions(CLI::App& cli, LaunchOptions& options, std::string& frames) {
    cli.set_version_flag("--version", std::string(kProgramName) + " " + ZINTRA_VERSION);
    auto* headless =
        cli.add_flag("--headless", options.headless,
                     "No window: draw offscreen on a virtual clock (the same run every time)");
    auto* framesOption =
        cli.add_option("--frames", frames, "End after the N-th frame (headless default: 3600)")
            ->check(frameCount);
    cli.add_option("--events", options.eventsPath, "Scripted input, one event a line (see README)")
        ->check(CLI::ExistingFile);
    cli.add_option("--screenshot", options.screenshotPath,
                   "At the end, write the screen as PNG at its size in points")
        ->check(nonEmpty);  // an empty name would write nothing at the end
    cli.add_option("--record", options.recordPath,
                   "Write the run's input to FILE as an events file, which --events replays "
                   "(written to FILE.partial as the run goes, renamed over FILE at the end; in the "
                   "window, F12 saves a screenshot to the pictures folder)")
        ->check(nonEmpty);
    cli.add_option("--scale", options.scale, "Window pixels per point at start (1 to 8)")
        ->check(CLI::Range(1, 8));
    cli.add_flag("--fullscreen", options.fullscreen, "Start in full screen (F11 toggles)");
    // A window always runs on the wall clock: the flag only means something headless.
    cli.add_flag("--realtime", options.realtime,
                 "Headless, but on the wall clock (needs --headless)")
        ->needs(headless);
    cli.add_option("--bundle", options.bundlePath,
                   "The folder of resources (default: " ZINTRA_RESOURCES_FROM_PROGRAM
                   " from the program's folder)")
        ->check(CLI::ExistingDirectory);
    return framesOption;
}

// Reads the command line into `options`, defaults filled in. Answers an exit status when the
// program ends here: help, version, a bad command line, no way to find the resources.
std::optional<int> readCommandLine(int argc, char* argv[], LaunchOptions& options) {
    CLI::App cli{std::string(kProgramName) + ": tap the sprites before they vanish.", kProgramName};
    std::string frames;
    const CLI::Option* framesOption = declareOptions(cli, options, frames);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        programLines.report(e.what());
        std::fprintf(stderr, "\n%s", cli.help().c_str());
        return 2;
    }
    if (*framesOption)
        options.frames = std::stoull(frames);
    else if (options.headless)
        options.frames = kDefaultHeadlessFrames;
    if (options.bundlePath.empty()) {
        options.bundlePath = Bundle::pathFromProgram(ZINTRA_RESOURCES_FROM_PROGRAM);
        if (options.bundlePath.empty()) {
            programLines.report("cannot tell where the program is; give --bundle DIR");
            return 1;
        }
    }
    return std::nullopt;
}

}  // namespace

int ApplicationMain(int argc, char* argv[], const char* principalClassName,
                    const char* delegateClassName) {
    setLogProcessName(kProgramName);
    // ZINTRA_DISABLE_GL=1 makes a machine without GL out of this one, for tests of that path.
    if (const char* off = std::getenv("ZINTRA_DISABLE_GL"); off && std::string_view(off) == "1")
        platform::GLContext::setSwitchedOff(true);
    // Only the standard application class exists, and the interface file names the delegate.
    if (principalClassName || delegateClassName) {
        programLines.report("only the standard application and delegate are supported");
        return 1;
    }
    LaunchOptions options;
    options.programName = kProgramName;
    options.version = ZINTRA_VERSION;
    if (auto status = readCommandLine(argc, argv, options)) return *status;

    const bool offscreen = options.headless;
    const DesktopOptions desktop{options.scale, options.fullscreen, kProgramName};
    Application application(
        std::move(options), [offscreen, desktop](ScreenEvents& events, std::string* error) {
            return offscreen ? makeHeadlessScreen() : makeDesktopScreen(events, desktop, error);
        });
    // Before GL and the interface file load: a signal then must end the run cleanly too.
    stopRunLoopOnSignals();
    return application.run();
}

}  // namespace platform
