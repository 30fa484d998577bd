/*
 * Turns interface text into connected objects in two passes. The first works on the JSON alone: it
 * parses the text, checks the entries and the subview ids, and notes the class of each id. The
 * second makes the objects, nests the views, runs the connections and picks out the delegate and
 * the visible windows; it relies on what the first has proved, so the order of steps in
 * Loader::load matters. JsonCoder stands between one entry and its class's initialiser and
 * remembers the first bad value, which Loader turns into a refusal of the file.
 */
#include "shell/app/InterfaceFile.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "core/Log.h"
#include "raster/Image.h"
#include "shell/app/ClassRegistry.h"
#include "shell/app/Coder.h"
#include "shell/app/View.h"
#include "shell/app/Window.h"
#include "shell/services/EventScript.h"
#include "shell/services/TextFile.h"

namespace platform {
namespace {

using json = nlohmann::json;

// The byte limit in words, 1048576 >> 10 giving "1024 KiB", used both when reading a file and when
// parsing text.
std::string sizeLimit() {
    return std::to_string(kMaxInterfaceFileBytes >> 10) + " KiB";
}

// Decodes from a single entry of "objects". A missing key gives nullopt and no problem, so
// settings are optional here; a value of the wrong form gives nullopt too but is noted, and the
// caller must look at problem() to tell the two apart.
class JsonCoder final : public Coder {
public:
    explicit JsonCoder(const json& object) : object_(object) {}

    bool containsValueForKey(const std::string& key) const override {
        return object_.contains(key);
    }

    std::optional<Rect> decodeRect(const std::string& key) const override {
        const json* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_array() || v->size() != 4 || !allNumbers(*v)) {
            bad(key, "must be [x, y, width, height] in numbers");
            return std::nullopt;
        }
        Rect r = makeRect((*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(),
                          (*v)[3].get<float>());
        // A JSON number can be finite as a double and still overflow a float: 1e39 becomes
        // infinity in the conversion above.
        if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) ||
            !std::isfinite(r.size.width) || !std::isfinite(r.size.height)) {
            bad(key, "must hold finite numbers");
            return std::nullopt;
        }
        if (r.size.width < 0 || r.size.height < 0) {
            bad(key, "must not have a negative width or height");
            return std::nullopt;
        }
        // Views become pixel buffers (layers, renderbuffers, screenshots): the same caps as images.
        const double width = std::ceil(r.size.width), height = std::ceil(r.size.height);
        // Sizes are rounded up first, as part of a point still needs a whole pixel: 100.2 counts
        // as 101. The product is taken in double, so it cannot wrap around as an integer could.
        if (width > double(kMaxImageSide) || height > double(kMaxImageSide) ||
            width * height > double(kMaxImagePixels)) {
            bad(key, "is too large (at most " + std::to_string(kMaxImageSide) + " points a side, " +
                         std::to_string(kMaxImagePixels >> 20) + " Mi points in all)");
            return std::nullopt;
        }
        return r;
    }

    std::optional<std::string> decodeString(const std::string& key) const override {
        const json* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_string()) {
            bad(key, "must be a string");
            return std::nullopt;
        }
        return v->get<std::string>();
    }

    std::optional<double> decodeDouble(const std::string& key) const override {
        const json* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_number()) {
            bad(key, "must be a number");
            return std::nullopt;
        }
        return v->get<double>();
    }

    std::optional<std::array<float, 4>> decodeColor(const std::string& key) const override {
        const json* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_array() || (v->size() != 3 && v->size() != 4) || !allNumbers(*v)) {
            bad(key, "must be [red, green, blue] or [red, green, blue, alpha], each 0 to 1");
            return std::nullopt;
        }
        // Alpha starts at 1, so three components give an opaque colour: [1, 0.5, 0] becomes {1,
        // 0.5, 0, 1}.
        std::array<float, 4> c{0, 0, 0, 1};
        for (size_t i = 0; i < v->size(); ++i) {
            c[i] = (*v)[i].get<float>();
            if (!(c[i] >= 0.0f && c[i] <= 1.0f)) {
                bad(key, "components must lie between 0 and 1");
                return std::nullopt;
            }
        }
        return c;
    }

    void reportBadValue(const std::string& key, const std::string& problem) override {
        bad(key, problem);
    }

    const std::string& problem() const { return problem_; }

private:
    const json* find(const std::string& key) const {
        auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }
    static bool allNumbers(const json& array) {
        for (const auto& e : array)
            if (!e.is_number()) return false;
        return true;
    }
    // Keeps the first problem and drops later ones. With the prefixes added by Loader, a message
    // reads: main.json: object "title": "fontSize" must be a number.
    void bad(const std::string& key, const std::string& problem) const {
        if (problem_.empty()) problem_ = "\"" + key + "\" " + problem;
    }

    // Held by reference: the parsed entry must outlive the coder.
    const json& object_;
    // Mutable because the decode methods are const and still have to note problems.
    mutable std::string problem_;
};

// Good for one load: the members gather state as the steps run, and load moves the contents out at
// the end. Each step answers false after fail() has written the reason, and load then returns
// nothing.
class Loader {
public:
    Loader(std::string name, std::string* error) : name_(std::move(name)), error_(error) {}

    // Everything that needs no object is checked first, so a refused file makes none.
    std::optional<InterfaceContents> load(const std::string& text) {
        json root;
        if (!parse(text, root)) return std::nullopt;
        const json& objects = root["objects"];
        for (const auto& entry : objects)
            if (!checkEntry(entry)) return std::nullopt;
        // Checked after the loop, once every frame is counted. The limit is 16777216 points: two
        // frames of 3840 x 2160 take 16588800 and pass, but one more of 640 x 480 makes 16896000
        // and the file is refused.
        if (framePoints_ > double(kMaxInterfaceFramePoints)) {
            fail("the frames add up to " + std::to_string(uint64_t(framePoints_)) +
                 " points, more than " + std::to_string(kMaxInterfaceFramePoints >> 20) +
                 " Mi in all");
            return std::nullopt;
        }
        // Needs the ids of all entries, because a subview may be listed before its own entry
        // appears in the file.
        if (auto problem = viewTreeProblem(objects)) {
            fail(*problem);
            return std::nullopt;
        }
        // The order is fixed: nesting and connecting look up objects that makeObjects has stored,
        // and setters run when the view tree is already complete.
        if (!makeObjects(objects) || !buildViewTree(objects) || !connect(root) ||
            !findDelegate(root))
            return std::nullopt;
        for (const auto& entry : objects)
            if (entry.value("visible", false))
                if (auto window = std::dynamic_pointer_cast<Window>(contents_.objects[entry["id"]]))
                    contents_.visibleWindows.push_back(window);
        return std::move(contents_);
    }

private:
    // The JSON, its top level and the object count.
    bool parse(const std::string& text, json& root) {
        // Checked here as well as on reading, because loadInterfaceText can be handed text that
        // never came from a file.
        if (text.size() > kMaxInterfaceFileBytes)
            return fail("file too large (at most " + sizeLimit() + ")");
        // The last of two equal keys would win silently: refuse the file instead.
        std::vector<std::set<std::string>> keys;
        std::string duplicate;
        const json::parser_callback_t noteKeys = [&](int, json::parse_event_t event, json& value) {
            if (event == json::parse_event_t::object_start) keys.emplace_back();
            if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
            if (event == json::parse_event_t::key && !keys.empty() && duplicate.empty() &&
                !keys.back().insert(value.get<std::string>()).second)
                duplicate = value.get<std::string>();
            // True keeps the parsed value; false would drop it from the result.
            return true;
        };
        // The final false turns exceptions off: malformed text comes back as a discarded value,
        // tested next.
        root = json::parse(text, noteKeys, false);
        if (root.is_discarded()) return fail("not valid JSON");
        if (!duplicate.empty())
            return fail("the key \"" + printable(duplicate) + "\" appears twice in one object");
        if (!root.is_object()) return fail("the top level must be an object");
        if (!root.contains("objects") || !root["objects"].is_array())
            return fail("\"objects\" must be an array of objects");
        if (root["objects"].size() > kMaxInterfaceObjects)
            return fail("more than " + std::to_string(kMaxInterfaceObjects) + " objects");
        return true;
    }

    // One entry of "objects" before anything is made: its id, class, settings and frame.
    bool checkEntry(const json& entry) {
        if (!entry.is_object()) return fail("every entry of \"objects\" must be an object");
        // The entry is const, and operator[] on a const json requires the key to exist, so
        // contains() has to come first. The later steps index "id" and "class" directly because of
        // these checks.
        if (!entry.contains("id") || !entry["id"].is_string() ||
            entry["id"].get<std::string>().empty())
            return fail("an object has no \"id\" string");
        const std::string id = entry["id"];
        if (classOf_.count(id)) return fail("the id \"" + id + "\" is used twice");
        if (!entry.contains("class") || !entry["class"].is_string())
            return fail("object \"" + id + "\" has no \"class\" string");
        const std::string cls = entry["class"];
        if (!ClassRegistry::shared().factory(cls))
            return fail("object \"" + id + "\" has the unknown class \"" + cls + "\"");
        if (entry.contains("subviews") && !entry["subviews"].is_array())
            return fail("object \"" + id + "\": \"subviews\" must be an array of ids");
        if (entry.contains("visible") && !entry["visible"].is_boolean())
            return fail("object \"" + id + "\": \"visible\" must be true or false");
        // Frames too, so that no view is made for a file that holds an unusable one.
        JsonCoder frame(entry);
        // An entry without a frame adds nothing and passes; whether a frame is required is left to
        // the class's initialiser.
        if (const auto rect = frame.decodeRect("frame"))
            framePoints_ += std::ceil(rect->size.width) * std::ceil(rect->size.height);
        if (!frame.problem().empty()) return fail("object \"" + id + "\": " + frame.problem());
        // Recorded last, so classOf_ holds only entries that passed every check above.
        classOf_[id] = cls;
        return true;
    }

    // Every object in file order, through its class's coder initialiser.
    bool makeObjects(const json& objects) {
        for (const auto& entry : objects) {
            const std::string id = entry["id"];
            // Not tested for null: checkEntry has already refused classes without a factory.
            const auto* factory = ClassRegistry::shared().factory(entry["class"]);
            JsonCoder coder(entry);
            std::shared_ptr<Object> object = (*factory)(coder);
            // Two kinds of failure part here. A noted problem refuses the whole file, even if the
            // initialiser still returned an object. A null object with no problem noted is listed
            // in failedObjects, and loading goes on with a null entry under its id.
            if (!coder.problem().empty()) return fail("object \"" + id + "\": " + coder.problem());
            if (!object) contents_.failedObjects.push_back(id);
            contents_.objects[id] = object;
        }
        return true;
    }

    // Adds subviews in the order they are listed. Every id looked up here is known from
    // viewTreeProblem, so operator[] on the map finds an existing entry and adds none.
    bool buildViewTree(const json& objects) {
        for (const auto& entry : objects) {
            if (!entry.contains("subviews")) continue;
            const std::string id = entry["id"];
            auto parent = std::dynamic_pointer_cast<View>(contents_.objects[id]);
            // The cast gives null both for a failed object and for one that is not a view; looking
            // at the stored pointer tells them apart. Only the second refuses the file, while a
            // failed parent or child is skipped.
            if (contents_.objects[id] && !parent)
                return fail("object \"" + id + "\" is not a view and cannot have subviews");
            for (const auto& childId : entry["subviews"]) {
                auto child = std::dynamic_pointer_cast<View>(contents_.objects[childId]);
                if (contents_.objects[childId] && !child)
                    return fail("subview \"" + childId.get<std::string>() + "\" is not a view");
                if (parent && child) parent->addSubview(child);
            }
        }
        return true;
    }

    // Connections, through the outlet setters.
    bool connect(const json& root) {
        if (!root.contains("connections")) return true;
        if (!root["connections"].is_array()) return fail("\"connections\" must be an array");
        for (const auto& c : root["connections"]) {
            if (!c.is_object() || !c.contains("object") || !c["object"].is_string() ||
                !c.contains("outlet") || !c["outlet"].is_string() || !c.contains("target") ||
                !c["target"].is_string())
                return fail("a connection needs \"object\", \"outlet\" and \"target\" strings");
            const std::string owner = c["object"], outlet = c["outlet"], target = c["target"];
            if (!classOf_.count(owner))
                return fail("a connection names the unknown object \"" + owner + "\"");
            if (!classOf_.count(target))
                return fail("a connection names the unknown object \"" + target + "\"");
            // Found by the class name written in the file, with no search through base classes: an
            // outlet must be registered under that very name.
            const auto* setter = ClassRegistry::shared().outlet(classOf_[owner], outlet);
            if (!setter)
                return fail("class " + classOf_[owner] + " has no outlet \"" + outlet + "\"");
            if (!contents_.objects[owner]) continue;  // nothing to connect to
            // A target whose initialiser failed is passed on as null, which the setter accepts, so
            // a refusal here means an object of the wrong class.
            if (!(*setter)(*contents_.objects[owner], contents_.objects[target]))
                return fail("outlet \"" + outlet + "\" of \"" + owner + "\" cannot hold a " +
                            classOf_[target]);
        }
        return true;
    }

    bool findDelegate(const json& root) {
        if (!root.contains("delegate")) return true;
        if (!root["delegate"].is_string() || !classOf_.count(root["delegate"].get<std::string>()))
            return fail("\"delegate\" must name one of the objects");
        // Null when the delegate's initialiser failed; the file still loads.
        contents_.delegate = contents_.objects[root["delegate"].get<std::string>()];
        return true;
    }

    // Every subview id names an object, no view is listed twice or inside itself, and no chain of
    // subviews is deeper than kMaxViewDepth. Checked on the ids, before the views exist, and
    // without recursion.
    std::optional<std::string> viewTreeProblem(const json& objects) const {
        // Child id to parent id. Since emplace refuses a second entry for a child, each view has
        // at most one parent and the way up from it is a single line.
        std::map<std::string, std::string> parentOf;
        for (const auto& entry : objects) {
            if (!entry.contains("subviews")) continue;
            const std::string id = entry["id"];
            for (const auto& childId : entry["subviews"]) {
                if (!childId.is_string() || !classOf_.count(childId.get<std::string>()))
                    return "object \"" + id + "\" lists an unknown subview";
                const std::string child = childId;
                if (child == id) return "object \"" + id + "\" lists itself as a subview";
                if (!parentOf.emplace(child, id).second)
                    return "\"" + child + "\" is listed as a subview twice";
            }
        }
        for (const auto& [id, parent] : parentOf) {
            std::set<std::string> seen{id};
            // Counts the view itself, then one for each parent: a label in a view in a window
            // reaches 3. A chain of 17 is refused, one of 16 passes.
            size_t depth = 1;
            for (auto up = parentOf.find(id); up != parentOf.end();
                 up = parentOf.find(up->second)) {
                // Without this test a cycle would never end the walk. If a and b list each other,
                // the walk from a adds b, comes back to a, and the failed insert reports it.
                if (!seen.insert(up->second).second)
                    return "the subviews of \"" + up->second + "\" form a cycle";
                ++depth;
            }
            if (depth > kMaxViewDepth)
                return "views are nested deeper than " + std::to_string(kMaxViewDepth) + " levels";
        }
        return std::nullopt;
    }

    // Answers false, which the steps' callers turn into no contents.
    bool fail(const std::string& what) {
        // Ids and keys come from the file: keep the line one line of printable text.
        if (error_) *error_ = name_ + ": " + printable(what, 400);
        return false;
    }

    std::string name_;
    // May be null, when the caller wants no reason.
    std::string* error_;
    std::map<std::string, std::string> classOf_;  // every id, checked before anything is made
    double framePoints_ = 0;                      // the areas of every frame, summed
    // Filled step by step; when a later step fails, it goes away with the Loader and the caller
    // gets none of it.
    InterfaceContents contents_;
};

}  // namespace

std::optional<InterfaceContents> loadInterfaceText(const std::string& text,
                                                   const std::string& nameForErrors,
                                                   std::string* error) {
    return Loader(nameForErrors, error).load(text);
}

// The path also serves as the name that opens each error message from the loader.
std::optional<InterfaceContents> loadInterfaceFile(const std::string& path, std::string* error) {
    const auto text = readTextFile(path, kMaxInterfaceFileBytes, sizeLimit(), error);
    if (!text) return std::nullopt;
    return loadInterfaceText(*text, path, error);
}

}  // namespace platform
