// Event scripts parsed line by line: what each good line becomes, and the line each bad one names.

#include <gtest/gtest.h>

#include <cstdio>

#include "shell/services/EventScript.h"

using namespace platform;

namespace {

// The names returned are the words the scripts use, so what written() builds can be compared with
// script text. An action missing from the switch comes back as "?", which matches no expected text
// and fails the case.
const char* actionName(ScriptedEvent::Action action) {
    switch (action) {
        case ScriptedEvent::Action::Began:
            return "began";
        case ScriptedEvent::Action::Moved:
            return "moved";
        case ScriptedEvent::Action::Ended:
            return "ended";
        case ScriptedEvent::Action::Resign:
            return "resign";
        case ScriptedEvent::Action::Activate:
            return "activate";
        case ScriptedEvent::Action::Layout:
            return "layout";
        case ScriptedEvent::Action::Cancel:
            return "cancel";
        case ScriptedEvent::Action::Screenshot:
            return "screenshot";
        case ScriptedEvent::Action::Quit:
            return "quit";
    }
    return "?";
}

// The events in delivery order, written back as script lines joined by " | ".
std::string written(const EventScript& script) {
    // Points, times and screenshot names are asked of the script, not read from the event, so an
    // event can only be written together with the script it came from.
    std::string out;
    for (const auto& e : script.events) {
        if (!out.empty()) out += " | ";
        out += std::to_string(e.frame) + " " + actionName(e.action);
        if (e.action == ScriptedEvent::Action::Screenshot) out += " " + script.path(e);
        for (const Point& p : script.pointsOf(e)) {
            // %g keeps six significant digits and drops trailing zeros: 3.5 stays 3.5, and 1000000
            // comes out as 1e+06, which is why the table of good lines expects that form. Two such
            // numbers fit easily in 64 bytes.
            char point[64];
            std::snprintf(point, sizeof point, " %g,%g", double(p.x), double(p.y));
            // A left-out finger is written as a dash in its own place, so "- 5.25,6" shows that
            // 5.25,6 is still the second finger.
            out += isLeftOut(p) ? " -" : point;
        }
        // Times do not go through %g: it would turn 3.0333333333333274 into 3.03333 and hide a
        // loss of precision in the parser.
        if (auto t = script.timeOf(e)) out += " @" + exactNumber(*t);
    }
    return out;
}

// Builds the lines on either side of the finger limit: 20 points are accepted, 21 are refused.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Each text is parsed and written back, so the right-hand column is the tidy form: "  7\tmoved
// 10,20   # ..." returns as "7 moved 10,20". A text of comments and blank lines is still a good
// script, with no events.
TEST(EventScript, GoodLinesAndWhatTheyBecome) {
    const struct {
        std::string text;
        std::string events;
    } cases[] = {
        {"5 began 1,2 3.5,-4\n", "5 began 1,2 3.5,-4"},
        {"0 moved 7,8\n0 ended 7,8", "0 moved 7,8 | 0 ended 7,8"},
        {"\xEF\xBB\xBF"
         "0 quit",
         "0 quit"},
        {"  7\tmoved  10,20   # the rest is a comment 1,1\r\n", "7 moved 10,20"},
        {"# nothing but comments\n\n   \n#\n", ""},
        {"9 screenshot shots/end.png\n", "9 screenshot shots/end.png"},
        {"1 resign\n1 activate\n1 layout\n1 cancel\n",
         "1 resign | 1 activate | 1 layout | 1 cancel"},
        // Fingers left out keep the others' numbers; a time ends the line, read back exactly.
        {"2 moved - 5.25,6 @3.0333333333333274", "2 moved - 5.25,6 @3.0333333333333274"},
        {"2 began" + repeated(" 1,2", 20) + " @0", "2 began" + repeated(" 1,2", 20) + " @0"},
        {"999999999999 began 1000000,-1000000", "999999999999 began 1e+06,-1e+06"},
        // By frame; within a frame in file order.
        {"20 quit\n3 ended 1,1\n0 resign\n3 layout\n3 began 2,2\n",
         "0 resign | 3 ended 1,1 | 3 layout | 3 began 2,2 | 20 quit"},
        // Times go forward in delivery order, not file order; a time may repeat.
        {"5 ended 1,1 @3\n3 began 1,1 @2\n4 moved 1,1 @2\n4 moved 2,2\n",
         "3 began 1,1 @2 | 4 moved 1,1 @2 | 4 moved 2,2 | 5 ended 1,1 @3"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The text is passed in directly; "s.txt" is the name that error messages begin with.
        const auto script = parseEventScript(c.text, "s.txt", &error);
        // This has to stop the test on failure, because the next line dereferences the script.
        ASSERT_TRUE(script) << c.text << ": " << error;
        EXPECT_EQ(written(*script), c.events) << c.text;
    }
}

TEST(EventScript, BadLinesAreNamedByNumber) {
    const struct {
        std::string text;
        // Compared whole, so a change to the wording, the quoted text or the line number shows up
        // here.
        std::string error;
    } cases[] = {
        {"1 began 1,2\nx began 1,2\n",
         "s.txt:2: \"x\" is not a frame number (a whole number from 0 to 999999999999)"},
        {"-1 quit",
         "s.txt:1: \"-1\" is not a frame number (a whole number from 0 to 999999999999)"},
        {"1000000000000 quit",
         "s.txt:1: \"1000000000000\" is not a frame number (a whole number from 0 to "
         "999999999999)"},
        {"\n# comment\n\n4\n", "s.txt:4: the frame number is not followed by an action"},
        {"4 # began 1,2", "s.txt:1: the frame number is not followed by an action"},
        {"\xEF\xBB\xBF"
         "0 quit\n4 began\n",
         "s.txt:2: began needs at least one point X,Y"},
        {"4 moved 1", "s.txt:1: \"1\" is not a point X,Y in finite numbers"},
        {"4 ended 1,2 nan,3", "s.txt:1: \"nan,3\" is not a point X,Y in finite numbers"},
        {"4 began 1,2,3", "s.txt:1: \"1,2,3\" is not a point X,Y in finite numbers"},
        {"4 began 1e40,2", "s.txt:1: \"1e40,2\" is not a point X,Y in finite numbers"},
        {"4 began 0,1000001", "s.txt:1: \"0,1000001\" is not a point X,Y in finite numbers"},
        {"4 screenshot", "s.txt:1: screenshot needs one file name"},
        {"4 screenshot a.png b.png", "s.txt:1: screenshot needs one file name"},
        {"4 quit now", "s.txt:1: quit takes no arguments"},
        {"4 tap 1,2", "s.txt:1: unknown action \"tap\""},
        {"4 QUIT", "s.txt:1: unknown action \"QUIT\""},
        {"4 began" + repeated(" 1,2", 21),
         "s.txt:1: began has more than 20 fingers (a touch event holds at most 20)"},
        {"4 moved - -", "s.txt:1: moved needs at least one point X,Y"},
        {"4 ended 1,2 @-1", "s.txt:1: \"@-1\" is not a time @SECONDS (from 0)"},
        {"4 ended 1,2 @1 3,4", "s.txt:1: the time @SECONDS must end the line"},
        // A time earlier than the last one delivered: untimed events between do not count, and
        // a line earlier in the file can be the later one.
        {"1 began 1,1 @2\n1 moved 1,1\n1 layout\n2 ended 1,1 @1.5\n",
         "s.txt:4: the time @1.5 is earlier than @2 on line 1, which is delivered before it"},
        {"5 began 1,1 @2\n3 ended 1,1 @3\n",
         "s.txt:1: the time @2 is earlier than @3 on line 2, which is delivered before it"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Nothing is dereferenced after a failure here, so the loop goes on and one run reports
        // every bad line that is handled wrongly.
        EXPECT_FALSE(parseEventScript(c.text, "s.txt", &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
