/*
 * Turns the text of an events file into the flat arrays of an EventScript, or into a message about
 * the first thing wrong. Lines are taken one after another; each line's action picks the parser
 * for its arguments, which appends points, times and paths to the shared script and leaves only
 * their indexes in the event. Once the whole text is read, the events are put in order of frame
 * and their times checked in that order. The number and text helpers that callers use to write
 * such files or messages are here too, so both directions agree on the format.
 */
#include "shell/services/EventScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "shell/services/TextFile.h"

namespace platform {
namespace {

constexpr float kLargestCoordinate = 1.0e6f;  // far outside any screen, still exact enough
constexpr double kLatestTime = 1.0e10;        // three centuries of seconds

// Twelve characters are the digits of kMaxFrameNumber, and leading zeros count towards them:
// 0000000000001 is refused although its value is 1. A sign is refused as well, since from_chars
// takes none for an unsigned number.
bool parseFrame(std::string_view word, uint64_t* frame) {
    if (word.empty() || word.size() > 12) return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *frame);
    return ec == std::errc() && end == word.data() + word.size() && *frame <= kMaxFrameNumber;
}

// from_chars also reads "nan" and "inf": the first fails the comparison with 0, the second the
// upper bound. The end check refuses trailing characters, as in "1.5s".
bool parseTime(std::string_view text, double* value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size() && *value >= 0 &&
           *value <= kLatestTime;
}

// Refusing a written "nan" matters beyond bad input: a NaN in the points means a finger left out,
// and only the word "-" may put one there.
bool parseCoordinate(std::string_view text, float* value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value) &&
           std::fabs(*value) <= kLargestCoordinate;
}

// Splits at the first comma; in "1,2,3" the second half is "2,3", where the number ends before the
// text does, so the word is refused.
bool parsePoint(std::string_view word, Point* point) {
    const auto comma = word.find(',');
    if (comma == std::string_view::npos) return false;
    return parseCoordinate(word.substr(0, comma), &point->x) &&
           parseCoordinate(word.substr(comma + 1), &point->y);
}

// A newline is missing here because nextLine has already cut it off; the carriage return lets
// files with CRLF line ends parse.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next whitespace-separated word of `rest`, which moves past it; empty at the end.
std::string_view nextWord(std::string_view* rest) {
    size_t start = 0;
    while (start < rest->size() && isSpace((*rest)[start])) ++start;
    size_t end = start;
    while (end < rest->size() && !isSpace((*rest)[end])) ++end;
    // The word is a view into the caller's text, not a copy, so it lasts only as long as that
    // text.
    std::string_view word = rest->substr(start, end - start);
    rest->remove_prefix(end);
    return word;
}

// Length of the well-formed UTF-8 sequence at `s` (1 to 4), or 0.
size_t utf8Length(std::string_view s) {
    // Reads byte 0 unchecked, so `s` must not be empty.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(0);
    size_t n;
    // The range allowed for the second byte. It narrows after four lead bytes, to refuse overlong
    // forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4): E0 80 80 gives 0, E0 A0 80
    // gives 3.
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else
        return 0;
    // Must come before the continuation bytes are read, or a sequence cut off at the end of the
    // text would be read past its end.
    if (s.size() < n) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string printable(std::string_view text, size_t limit) {
    std::string out;
    size_t i = 0;
    // The limit counts bytes of the input, not of the result, where an escaped byte takes four
    // characters. A sequence that starts below the limit is kept whole: with 40, a two-byte
    // character at index 39 is still copied and the cut falls at 41.
    while (i < text.size() && i < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Length(text.substr(i));
        if (n == 0 || c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    if (i < text.size()) out += "...";
    return out;
}

namespace {

// What is wrong with a line; nothing when it is fine.
using Problem = std::optional<std::string>;

std::string quoted(std::string_view word) {
    return "\"" + printable(word) + "\"";
}

// began|moved|ended X,Y [X,Y ...] [@T]
Problem parseTouches(std::string_view action, std::string_view rest, ScriptedEvent& e,
                     EventScript& script) {
    // Relies on parseLine passing only the three touch actions: any other word would become Ended.
    e.action = action == "began"   ? ScriptedEvent::Action::Began
               : action == "moved" ? ScriptedEvent::Action::Moved
                                   : ScriptedEvent::Action::Ended;
    // Taken before any point is added, so the event's points are the `count` entries from here on.
    // Points left by a line that fails later do no harm, because the whole script is then dropped.
    e.first = static_cast<uint32_t>(script.points.size());
    uint32_t fingers = 0;
    for (std::string_view word = nextWord(&rest); !word.empty(); word = nextWord(&rest)) {
        if (word.starts_with('@')) {
            double t;
            if (!parseTime(word.substr(1), &t))
                return quoted(word) + " is not a time @SECONDS (from 0)";
            if (!nextWord(&rest).empty()) return "the time @SECONDS must end the line";
            script.times.push_back(t);
            // The size after the push is the index plus one: the third time lies at times[2] and
            // is stored as 3, which keeps 0 free for "no time".
            e.time = static_cast<uint32_t>(script.times.size());
            break;
        }
        // Checked before the point is kept: a line of millions of points costs nothing.
        if (e.count == kMaxFingers)
            return std::string(action) + " has more than " + std::to_string(kMaxFingers) +
                   " fingers (a touch event holds at most " + std::to_string(kMaxFingers) + ")";
        Point p;
        // A left-out finger still takes a place, so later points keep their finger numbers. "began
        // 10,20 - 30,40" stores three points, the last for finger 2, but counts two fingers;
        // "began - -" counts none and is refused below.
        if (word == "-")
            p = Point{std::nanf(""), std::nanf("")};
        else if (parsePoint(word, &p))
            ++fingers;
        else
            return quoted(word) + " is not a point X,Y in finite numbers";
        script.points.push_back(p);
        ++e.count;
    }
    if (fingers == 0) return std::string(action) + " needs at least one point X,Y";
    return std::nullopt;
}

Problem parseScreenshot(std::string_view rest, ScriptedEvent& e, EventScript& script) {
    const std::string_view path = nextWord(&rest);
    if (path.empty() || !nextWord(&rest).empty()) return "screenshot needs one file name";
    e.action = ScriptedEvent::Action::Screenshot;
    e.first = static_cast<uint32_t>(script.paths.size());
    script.paths.emplace_back(path);
    return std::nullopt;
}

// The actions without arguments.
Problem parseBare(std::string_view action, std::string_view rest, ScriptedEvent& e) {
    static const std::pair<std::string_view, ScriptedEvent::Action> bare[] = {
        {"resign", ScriptedEvent::Action::Resign},
        {"activate", ScriptedEvent::Action::Activate},
        {"layout", ScriptedEvent::Action::Layout},
        {"cancel", ScriptedEvent::Action::Cancel},
        {"quit", ScriptedEvent::Action::Quit}};
    auto it = std::find_if(std::begin(bare), std::end(bare),
                           [&](const auto& b) { return action == b.first; });
    if (it == std::end(bare)) return "unknown action " + quoted(action);
    if (!nextWord(&rest).empty()) return std::string(action) + " takes no arguments";
    e.action = it->second;
    return std::nullopt;
}

// Adds the event of one line to `script`; a blank or comment line adds nothing.
Problem parseLine(std::string_view line, EventScript& script) {
    // The cut is made before words are split, so a '#' inside a word ends the line too, and a
    // screenshot name cannot contain one.
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::string_view rest = line;
    const std::string_view frameWord = nextWord(&rest);
    if (frameWord.empty()) return std::nullopt;
    ScriptedEvent e;
    if (!parseFrame(frameWord, &e.frame))
        return quoted(frameWord) + " is not a frame number (a whole number from 0 to " +
               std::to_string(kMaxFrameNumber) + ")";
    const std::string_view action = nextWord(&rest);
    if (action.empty()) return "the frame number is not followed by an action";
    Problem problem;
    if (action == "began" || action == "moved" || action == "ended")
        problem = parseTouches(action, rest, e, script);
    else if (action == "screenshot")
        problem = parseScreenshot(rest, e, script);
    else
        problem = parseBare(action, rest, e);
    if (!problem) script.events.push_back(e);
    return problem;
}

// The line at the start of `text`, which moves past it and its newline.
std::string_view nextLine(std::string_view* text) {
    // Without a newline `newline` is npos, and substr then takes all that is left, so a last line
    // needs no line end.
    const size_t newline = text->find('\n');
    const std::string_view line = text->substr(0, newline);
    text->remove_prefix(newline == std::string_view::npos ? text->size() : newline + 1);
    return line;
}

// Room for the most the text can hold (the shortest event, "0 quit", takes 7 bytes with its
// newline; a point 4), so the arrays are never copied while growing. Pages never written cost no
// memory.
void reserveFor(std::string_view text, EventScript& script) {
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    // The added one covers a last event without its newline: "0 quit" alone is 6 bytes, and 6 / 7
    // + 1 leaves room for one.
    script.events.reserve(std::min(lines, text.size() / 7 + 1));
    script.points.reserve(text.size() / 4 + 1);
}

}  // namespace

std::optional<EventScript> parseEventScript(std::string_view text, const std::string& name,
                                            std::string* error) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    EventScript script;
    reserveFor(text, script);
    std::vector<uint32_t> timeLines;  // the line of each time, for the check below
    for (uint32_t lineNumber = 1; !text.empty(); ++lineNumber) {
        if (auto problem = parseLine(nextLine(&text), script)) {
            if (error) *error = name + ":" + std::to_string(lineNumber) + ": " + *problem;
            return std::nullopt;
        }
        // A line holds at most one time, so one push is enough to keep timeLines parallel to
        // script.times.
        if (timeLines.size() < script.times.size()) timeLines.push_back(lineNumber);
    }
    // Delivery order: by frame, and within a frame in file order.
    const auto byFrame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
    // Only the events move; points, paths and times stay in file order, so the indexes in the
    // events, and those into timeLines, remain valid. The sort must be stable to keep lines of the
    // same frame in file order.
    if (!std::is_sorted(script.events.begin(), script.events.end(), byFrame))
        std::stable_sort(script.events.begin(), script.events.end(), byFrame);
    // Times never go back in delivery order: taps are counted by the time between two touches,
    // and a recording's times only go forward.
    const ScriptedEvent* previous = nullptr;
    for (const ScriptedEvent& e : script.events) {
        if (e.time == 0) continue;
        if (previous && script.times[e.time - 1] < script.times[previous->time - 1]) {
            if (error)
                *error = name + ":" + std::to_string(timeLines[e.time - 1]) + ": the time @" +
                         exactNumber(script.times[e.time - 1]) + " is earlier than @" +
                         exactNumber(script.times[previous->time - 1]) + " on line " +
                         std::to_string(timeLines[previous->time - 1]) +
                         ", which is delivered before it";
            return std::nullopt;
        }
        previous = &e;
    }
    return script;
}

std::string exactNumber(double value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// Kept apart from the double version because the shortest text depends on the type: 0.1f gives
// "0.1" here, but widened to double it would give "0.10000000149011612".
std::string exactNumber(float value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

std::optional<EventScript> loadEventScript(const std::string& path, std::string* error) {
    // The shift turns bytes into the MiB shown in the message: 16 << 20 bytes become "16 MiB".
    const auto text = readTextFile(path, kMaxEventScriptBytes,
                                   std::to_string(kMaxEventScriptBytes >> 20) + " MiB", error);
    if (!text) return std::nullopt;
    return parseEventScript(*text, path, error);
}

}  // namespace platform
