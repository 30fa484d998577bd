/*
 * Turns the text of an event script into a list of events ordered by frame. loadEventScript reads
 * the file and passes its text to parseEventScript, which splits each line into words and has the
 * small parsers check frame numbers and points. Parsing is all or nothing: the first bad line ends
 * it with a message, and no partial list is returned. Application walks the result with one
 * forward index, so it depends on the frame order made here.
 */
#include "platform/app/EventScript.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

constexpr float kLargestCoordinate = 1.0e6f;  // far outside any screen, still exact enough

// Twelve digits fit easily in 64 bits, so the length limit rules out overflow. The whole word must
// be used up: "12x" fails because parsing stops at the x, and "-1" fails because from_chars takes
// no sign for an unsigned type.
bool parseFrame(const std::string& word, uint64_t* frame) {
    if (word.empty() || word.size() > 12) return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *frame);
    return ec == std::errc() && end == word.data() + word.size();
}

bool parseCoordinate(std::string_view text, float* value) {
    if (text.empty()) return false;
    // from_chars also accepts "inf" and "nan", hence the isfinite test.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value) &&
           std::fabs(*value) <= kLargestCoordinate;
}

bool parsePoint(const std::string& word, Point* point) {
    // The split is at the first comma, so "1,2,3" leaves "2,3" for y, which fails on its trailing
    // text.
    const auto comma = word.find(',');
    if (comma == std::string::npos) return false;
    return parseCoordinate(std::string_view(word).substr(0, comma), &point->x) &&
           parseCoordinate(std::string_view(word).substr(comma + 1), &point->y);
}

}  // namespace

std::optional<std::vector<ScriptedEvent>> parseEventScript(const std::string& text,
                                                           const std::string& name,
                                                           std::string* error) {
    std::vector<ScriptedEvent> events;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    // Captures lineNumber by reference, so the message names the line being read at the time of
    // the call.
    auto fail = [&](const std::string& what) -> std::nullopt_t {
        if (error) *error = name + ":" + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        // A '#' cuts the line wherever it stands, even inside a screenshot's file name.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        ScriptedEvent e;
        e.line = lineNumber;
        if (!parseFrame(w[0], &e.frame))
            return fail("\"" + w[0] + "\" is not a frame number (a whole number from 0)");
        if (w.size() < 2) return fail("the frame number is not followed by an action");
        const std::string& action = w[1];
        if (action == "began" || action == "moved" || action == "ended") {
            e.action = action == "began"   ? ScriptedEvent::Action::Began
                       : action == "moved" ? ScriptedEvent::Action::Moved
                                           : ScriptedEvent::Action::Ended;
            if (w.size() < 3) return fail(action + " needs at least one point X,Y");
            for (size_t i = 2; i < w.size(); ++i) {
                Point p;
                if (!parsePoint(w[i], &p))
                    return fail("\"" + w[i] + "\" is not a point X,Y in finite numbers");
                e.points.push_back(p);
            }
        } else if (action == "screenshot") {
            if (w.size() != 3) return fail("screenshot needs one file name");
            e.action = ScriptedEvent::Action::Screenshot;
            e.path = w[2];
        } else {
            static const std::pair<const char*, ScriptedEvent::Action> bare[] = {
                {"resign", ScriptedEvent::Action::Resign},
                {"activate", ScriptedEvent::Action::Activate},
                {"layout", ScriptedEvent::Action::Layout},
                {"quit", ScriptedEvent::Action::Quit}};
            auto it = std::find_if(std::begin(bare), std::end(bare),
                                   [&](const auto& b) { return action == b.first; });
            if (it == std::end(bare)) return fail("unknown action \"" + action + "\"");
            if (w.size() != 2) return fail(action + " takes no arguments");
            e.action = it->second;
        }
        // Events gather in file order, which the stable sort keeps among equal frames: 5 quit, 2
        // layout, 5 resign becomes 2 layout, 5 quit, 5 resign.
        events.push_back(std::move(e));
    }
    // Delivery order: by frame, and within a frame in file order.
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return events;
}

std::optional<std::vector<ScriptedEvent>> loadEventScript(const std::string& path,
                                                          std::string* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error) *error = path + ": not a readable file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The test is on in, not text: copying an empty file sets the fail bit on text alone, and an
    // empty file is a valid script without events.
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return std::nullopt;
    }
    return parseEventScript(text.str(), path, error);
}

}  // namespace platform
