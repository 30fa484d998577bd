// The program's command line and its answers to bad input.

#include <gtest/gtest.h>

#include "support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// Searches standard error line by line, then standard output as one string, so a caller need not
// know which stream was used. Text that spans a line break can match only in standard output.
bool printed(const ProgramRun& run, const std::string& text) {
    for (const auto& line : run.stderrLines)
        if (line.find(text) != std::string::npos) return true;
    return run.out.find(text) != std::string::npos;
}

TEST(CommandLine, HelpVersionAndUnknownOptions) {
    const auto help = runZintra("--help");
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* option : {"--headless", "--frames", "--events", "--screenshot", "--scale",
                               "--fullscreen", "--realtime", "--bundle", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const auto version = runZintra("--version");
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_NE(version.out.find("Zintra "), std::string::npos);

    // An unknown option, a frame count of 0, one that is no number, a scale out of range and a
    // stray word must end with status 2 and the usage text. Faults inside a file that an option
    // names give status 1 in the tests below.
    for (const char* bad : {"--bogus", "--frames 0", "--frames x", "--scale 99", "extra"}) {
        const auto run = runZintra(bad);
        EXPECT_EQ(run.exitStatus, 2) << bad;
        EXPECT_TRUE(printed(run, "Usage")) << bad;
    }
}

// Each script holds one bad line, and the message must carry the script's path and that line's
// number. In the second case the comment and the blank line count too, hence 3. The value 1e40 is
// a well-formed number but lies beyond a float's range.
TEST(CommandLine, BadEventScriptNamesTheLineAndNothingRuns) {
    const auto dir = scratchDir("events");
    struct Case {
        const char* script;
        const char* where;
    } cases[] = {
        {"10 began 1,2\nx began 1,2\n", ":2: "},
        {"# fine\n\n10 tap 1,2\n", ":3: "},
        {"10 began 1\n", ":1: "},
        {"10 began nan,2\n", ":1: "},
        {"10 began 1e40,2\n", ":1: "},
        {"10 screenshot\n", ":1: "},
        {"10 quit now\n", ":1: "},
        {"-1 quit\n", ":1: "},
    };
    for (const auto& c : cases) {
        const auto path = writeFile(dir / "events.txt", c.script);
        const auto run = runZintra("--headless --frames 10 --events " + path.string());
        EXPECT_EQ(run.exitStatus, 1) << c.script;
        EXPECT_TRUE(printed(run, path.string() + c.where)) << c.script;
        // A normal run logs this text while launching, so its absence shows the script was
        // rejected first. It must match the program's spelling exactly, or the check would pass
        // without proving anything.
        EXPECT_FALSE(run.logged("DidDinish")) << c.script;
    }
    fs::remove_all(dir);
}

TEST(CommandLine, BadInterfaceFileIsOneClearLine) {
    const auto dir = scratchDir("interface");
    const fs::path bundle = fs::path(ZINTRA_RESOURCE_DIR);
    struct Case {
        const char* text;  // null: no interface file at all
        const char* says;
    } cases[] = {
        {nullptr, "MainWindow.json"},
        {"{", "not valid JSON"},
        {"[]", "top level"},
        {R"({"objects": [{"id": "a", "class": "Nothing"}]})", "unknown class \"Nothing\""},
        {R"({"objects": [{"id": "w", "class": "Window", "frame": [0, 0, "wide", 480]}]})",
         "\"frame\""},
        {R"({"objects": [{"id": "w", "class": "Window"}]})", "\"frame\" is missing"},
        {R"({"objects": [{"id": "d", "class": "ZintraAppDelegate"}, {"id": "l", "class": "Label", "frame": [0,0,1,1]}],
            "connections": [{"object": "d", "outlet": "glView", "target": "l"}]})",
         "cannot hold a Label"},
        {R"({"objects": [{"id": "d", "class": "ZintraAppDelegate"}],
            "connections": [{"object": "d", "outlet": "nothing", "target": "d"}]})",
         "no outlet \"nothing\""},
    };
    for (const auto& c : cases) {
        const fs::path copy = dir / "bundle";
        // The previous case left a changed or removed MainWindow.json here, and fs::copy without
        // options fails on files that exist, so each case starts from a fresh copy.
        fs::remove_all(copy);
        fs::copy(bundle, copy);
        if (c.text)
            writeFile(copy / "MainWindow.json", c.text);
        else
            fs::remove(copy / "MainWindow.json");
        const auto run = runZintra("--headless --frames 5 --bundle " + copy.string());
        EXPECT_EQ(run.exitStatus, 1) << (c.text ? c.text : "(missing)");
        // Fatal, because the checks below index stderrLines[0].
        ASSERT_EQ(run.stderrLines.size(), 1u) << (c.text ? c.text : "(missing)");
        EXPECT_NE(run.stderrLines[0].find("MainWindow.json"), std::string::npos);
        EXPECT_NE(run.stderrLines[0].find(c.says), std::string::npos) << run.stderrLines[0];
    }
    fs::remove_all(dir);
}

TEST(CommandLine, NoDisplayGivesOneLineThatSuggestsHeadless) {
    const auto run = runZintra("--frames 5", "Zintra");
    // getenv returns null only for an unset variable, so one set to an empty string also skips the
    // checks.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "a display exists";
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(printed(run, "--headless"));
}

}  // namespace
