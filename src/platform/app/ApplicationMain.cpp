/*
 * Turns the command line into a LaunchOptions and hands it to an Application, whose run() result
 * becomes the exit status. The parser writes into the bound variables during cli.parse, so
 * defaults that depend on what was given, the frame count and the bundle folder, are settled only
 * afterwards. A bad command line returns 2; the other failures met before the run return 1.
 */
#include <cstdio>

#include <CLI/CLI.hpp>

#include "platform/app/Application.h"
#include "platform/core/Bundle.h"

namespace platform {
namespace {

constexpr uint64_t kDefaultHeadlessFrames = 3600;  // one minute of game time

}  // namespace

int ApplicationMain(int argc, char* argv[], const char* principalClassName,
                    const char* delegateClassName) {
    // Only the standard application class exists, and the interface file names the delegate.
    if (principalClassName || delegateClassName) {
        std::fprintf(stderr, "Zintra: only the standard application and delegate are supported\n");
        return 1;
    }

    LaunchOptions options;
    CLI::App cli{"Zintra: tap the sprites before they vanish.", "Zintra"};
    cli.set_version_flag("--version", std::string("Zintra ") + ZINTRA_VERSION);
    cli.add_flag("--headless", options.headless,
                 "No window: draw offscreen on a virtual clock (the same run every time)");
    // Kept apart from options.frames, so a windowed run without --frames leaves that field as
    // LaunchOptions set it.
    uint64_t frames = 0;
    auto* framesOption =
        cli.add_option("--frames", frames, "End after the N-th frame (headless default: 3600)")
            ->check(CLI::PositiveNumber);
    cli.add_option("--events", options.eventsPath, "Scripted input, one event a line (see README)")
        ->check(CLI::ExistingFile);
    cli.add_option("--screenshot", options.screenshotPath,
                   "At the end, write the screen as PNG at its size in points");
    cli.add_option("--scale", options.scale, "Window pixels per point at start (1 to 8)")
        ->check(CLI::Range(1, 8));
    cli.add_flag("--fullscreen", options.fullscreen, "Start in full screen (F11 toggles)");
    cli.add_flag("--realtime", options.realtime, "Headless, but on the wall clock");
    cli.add_option("--bundle", options.bundlePath,
                   "The folder of resources (default: " ZINTRA_RESOURCES_FROM_PROGRAM
                   " from the program's folder)")
        ->check(CLI::ExistingDirectory);
    // Help and version requests derive from ParseError in CLI11, so they must be caught first;
    // otherwise --help would be reported as an error and return 2.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "Zintra: %s\n\n%s", e.what(), cli.help().c_str());
        return 2;
    }
    // The option tests true when it was given: --headless alone runs 3600 frames, --headless
    // --frames 10 runs 10.
    if (*framesOption)
        options.frames = frames;
    else if (options.headless)
        options.frames = kDefaultHeadlessFrames;
    if (options.bundlePath.empty()) {
        options.bundlePath = Bundle::pathFromProgram(ZINTRA_RESOURCES_FROM_PROGRAM);
        if (options.bundlePath.empty()) {
            std::fprintf(stderr, "Zintra: cannot tell where the program is; give --bundle DIR\n");
            return 1;
        }
    }

    Application application(std::move(options));
    return application.run();
}

}  // namespace platform
