/*
 * Turns what became of one input into a single line of JSON. jsonLine picks one of three shapes: a
 * layered texture if there is one, else a 2D texture, else a failure; fileJson adds the texture
 * file's own description to the first two. The ordered JSON type keeps keys in the order they are
 * assigned, so moving an assignment changes the output. Line feeds inside strings are escaped by
 * the dump, which keeps each object on its line.
 */
#include "Json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace texture2d_tool {

using namespace texture2d;

namespace {

// Milliseconds to the microsecond: enough to compare, short to read.
double roundedMs(double ms) {
    // 1.23456 ms becomes 1234.56, rounds to 1235 and comes back as 1.235.
    return std::round(ms * 1000.0) / 1000.0;
}

nlohmann::ordered_json fileJson(const TextureFile& f) {
    const Texture2DPixelFormatFacts* facts = texture2DPixelFormatFacts(f.layout);
    nlohmann::ordered_json file;
    file["container"] = f.container;
    // A layout without facts still gets its keys, with "?" and 0.
    file["layout"] = facts ? facts->name : "?";
    file["glInternalFormat"] = facts ? facts->glInternalFormat : 0;
    file["vkFormat"] = facts ? facts->vkFormat : 0;
    // Skipped levels count too: 3 kept and 2 skipped give 5.
    file["levels"] = f.levels.size() + f.levelsSkipped;
    file["premultiplied"] = f.premultiplied;
    if (f.container == "KTX2") {
        file["supercompression"] = f.supercompression;
        file["colourModel"] = f.colourModel;
        file["transferFunction"] = f.transferFunction;
    }
    file["kind"] = f.layered ? layeredKindName(*f.layered) : "2D";
    file["faces"] = f.faces;
    file["layers"] = f.layers;
    file["depth"] = f.depth;
    return file;
}

}  // namespace

std::string jsonLine(const InputOutcome& o) {
    nlohmann::ordered_json j;
    j["path"] = o.path;
    // Tested before `texture`, so it wins if both are set. With neither set the input is reported
    // as failed, and `file` is left out even if present.
    if (o.layered) {
        const LayeredTexture& t = *o.layered;
        const char* layout = texture2DPixelFormatName(t.pixelFormat());
        j["result"] = "ok";
        j["layout"] = layout ? layout : "?";
        const Texture2DPixelFormatFacts* made = texture2DPixelFormatFacts(t.pixelFormat());
        j["glInternalFormat"] = made ? made->glInternalFormat : 0;
        j["pixelsWide"] = t.pixelsWide();
        j["pixelsHigh"] = t.pixelsHigh();
        j["kind"] = layeredKindName(t.kind());
        j["faces"] = t.faces();
        j["layers"] = t.layers();
        j["depth"] = t.depth();
        j["levels"] = t.mipmapLevels();
        j["premultiplied"] = t.premultipliedAlpha();
        if (o.file) j["file"] = fileJson(*o.file);
    } else if (o.texture) {
        const Texture2D& t = *o.texture;
        const char* layout = texture2DPixelFormatName(t.pixelFormat());
        j["result"] = "ok";
        j["layout"] = layout ? layout : "?";
        const Texture2DPixelFormatFacts* made = texture2DPixelFormatFacts(t.pixelFormat());
        j["glInternalFormat"] = made ? made->glInternalFormat : 0;
        j["pixelsWide"] = t.pixelsWide();
        j["pixelsHigh"] = t.pixelsHigh();
        // Two numbers in braces make a JSON array.
        j["contentSize"] = {t.contentSize().width, t.contentSize().height};
        j["levels"] = t.mipmapLevels();
        j["premultiplied"] = t.premultipliedAlpha();
        j["scale"] = o.scale;
        if (o.file) j["file"] = fileJson(*o.file);
    } else {
        j["result"] = "failed";
        // Here each inner pair starts with a string, so the braces make an object with "kind" and
        // "message".
        j["error"] = {{"kind", errorKindName(o.error.kind)}, {"message", o.error.message}};
    }
    // Times are written for failed inputs as well.
    j["decodeMs"] = roundedMs(o.decodeMs);
    j["uploadMs"] = roundedMs(o.uploadMs);
    // Replace rather than throw on a path that is not UTF-8.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace texture2d_tool
