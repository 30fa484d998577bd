#pragma once
// texture2d --json: one JSON object a line for each input.

#include <optional>
#include <string>

#include "texture2d/Texture2D.h"
#include "texture2d/TextureFile.h"

namespace texture2d_tool {

// What became of one input.
struct InputOutcome {
    std::string path;
    const texture2d::Texture2D* texture = nullptr;       // null when it failed
    const texture2d::LayeredTexture* layered = nullptr;  // a cube map, array or volume made
    const texture2d::TextureFile* file = nullptr;        // what a texture file says of itself
    texture2d::Error error;                              // why, when it failed
    double decodeMs = 0;  // reading, decoding and converting, on a worker
    double uploadMs = 0;  // making the texture, on the GL thread
    float scale = 1;      // a picture's, when it was reduced
};

// {"path", "result": "ok", "layout", "pixelsWide", "pixelsHigh", "contentSize": [w, h], "levels",
// "premultiplied", "decodeMs", "uploadMs"}, or with "result": "failed" the "error": {"kind",
// "message"} in place of the texture's properties. Made textures add "glInternalFormat" and
// "scale" (1, or what a picture was reduced by). A texture file adds "file": {"container",
// "layout", "glInternalFormat", "vkFormat", "levels" (all the file holds), "premultiplied", and for
// KTX 2.0 "supercompression", "colourModel", "transferFunction"}, and its shape: "kind" ("2D",
// "Cube", "Array2D", "Volume"), "faces", "layers", "depth". A cube map, array or volume made has
// "kind", "faces", "layers" and "depth" beside its layout and sides, and no "contentSize" or
// "scale". One line, ending in a line feed.
std::string jsonLine(const InputOutcome& outcome);

}  // namespace texture2d_tool
