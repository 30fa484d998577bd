// texture2d: makes one texture through Texture2D on a headless GL context and reports it.
// Run with --help for the options.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Batch.h"
#include "Compare.h"
#include "Convert.h"
#include "Load.h"
#include "Options.h"
#include "Report.h"
#include "TexelDump.h"
#include "TextStyleOptions.h"
#include "texture2d/HeadlessContext.h"
#include "texture2d/TextureWriting.h"

namespace {

// Standard output, flushed; false with the reason when it refuses (a full disk, a closed stream,
// a reader that went away).
bool writeOut(const std::string& text, std::string* why) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    *why = std::strerror(errno ? errno : EIO);
    return false;
}

texture2d::ContextKind contextKindNamed(const std::string& name) {
    using texture2d::ContextKind;
    static const struct {
        const char* name;
        ContextKind kind;
    } kKinds[] = {{"gles2", ContextKind::GLES2},
                  {"gles3", ContextKind::GLES3},
                  {"gl", ContextKind::DesktopCompatibility},
                  {"glcore", ContextKind::DesktopCore}};
    for (const auto& entry : kKinds)
        if (name == entry.name) return entry.kind;
    return ContextKind::GLES1;
}

// A cube map, array or volume: its report, and the image --face or --layer names dumped.
int runLayered(const texture2d_tool::Options& options,
               const std::shared_ptr<texture2d::LayeredTexture>& texture) {
    using texture2d::LayeredKind;
    if (!texture) return 1;
    std::string reportError;
    const bool reported = writeOut(texture2d_tool::report(*texture), &reportError);
    int status = 0;
    if (!options.dumpPath.empty()) {
        const bool cube = texture->kind() == LayeredKind::Cube;
        const uint32_t image = options.face.value_or(options.layer.value_or(0));
        std::string error;
        if (options.face && !cube) {
            std::fprintf(stderr, "texture2d: --face is for cube maps; this texture's kind is %s\n",
                         texture2d::layeredKindName(texture->kind()));
            status = 1;
        } else if (options.layer && cube) {
            std::fprintf(stderr,
                         "texture2d: --layer is for arrays and volumes; this is a cube map\n");
            status = 1;
        } else if (!texture2d_tool::dumpTexels(*texture, image, options.dumpPath, &error)) {
            std::fprintf(stderr, "texture2d: cannot dump the texels to %s: %s\n",
                         options.dumpPath.c_str(), error.c_str());
            status = 1;
        }
    }
    if (!reported) {
        std::fprintf(stderr, "texture2d: cannot write the report: %s\n", reportError.c_str());
        status = 1;
    }
    return status;
}

// The texture is released here, while its context is still current. A report that cannot be
// written still lets the dump be written: the user's file comes first.
int run(const texture2d_tool::Options& options) {
    bool layered = false;
    if (auto texture = texture2d_tool::loadLayeredTexture(options, &layered); layered)
        return runLayered(options, texture);
    if (options.face || options.layer) {
        std::fprintf(stderr,
                     "texture2d: %s is not a cube map, array or volume, which --face and --layer "
                     "are for\n",
                     options.path.c_str());
        return 1;
    }
    auto texture = texture2d_tool::loadTexture(options);
    if (!texture) return 1;
    std::string reportError;
    std::string text = texture2d_tool::report(*texture);
    if (options.mipmaps) text += "levels: " + std::to_string(texture->mipmapLevels()) + "\n";
    if (options.native)
        text += "scale: " + texture2d_tool::shortestFloat(texture->imageScale()) + "\n";
    const bool reported = writeOut(text, &reportError);
    int status = 0;
    if (!options.dumpPath.empty()) {
        std::string error;
        if (!texture2d_tool::dumpTexels(*texture, options.dumpPath, &error)) {
            std::fprintf(stderr, "texture2d: cannot dump the texels to %s: %s\n",
                         options.dumpPath.c_str(), error.c_str());
            status = 1;
        }
    }
    if (!reported) {
        std::fprintf(stderr, "texture2d: cannot write the report: %s\n", reportError.c_str());
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    texture2d::protectFileWrites();
    std::signal(SIGPIPE, SIG_IGN);  // a report nobody reads is a failed write, answered below
    if (argc > 1 && std::strcmp(argv[1], "compare") == 0) {
        try {
            return texture2d_tool::runCompare(argc - 1, argv + 1);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "texture2d compare: out of memory\n");
            return 1;
        }
    }
    if (argc > 1 && std::strcmp(argv[1], "convert") == 0) {
        try {
            return texture2d_tool::runConvert(argc - 1, argv + 1);
        } catch (const std::bad_alloc&) {
            // Each file is written whole or not at all: what was written stays.
            std::fprintf(stderr, "texture2d convert: out of memory\n");
            return 1;
        }
    }
    const auto parsed = texture2d_tool::parseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitStatus;
    if (parsed.options->measure) return texture2d_tool::printMeasurement(*parsed.options);

    const texture2d::ContextKind kind = contextKindNamed(parsed.options->context);
    texture2d::Error error;
    const auto context = texture2d::HeadlessContext::make(kind, &error);
    if (!context) {
        std::fprintf(stderr, "texture2d: no %s context: %s\n",
                     kind == texture2d::ContextKind::GLES1 ? "OpenGL ES 1.1"
                                                           : parsed.options->context.c_str(),
                     error.message.c_str());
        return 1;
    }
    int status = 1;
    try {
        status = texture2d_tool::isBatch(*parsed.options)
                     ? texture2d_tool::runBatch(*parsed.options)
                     : run(*parsed.options);
    } catch (const std::bad_alloc&) {
        // What was printed before stays printed (flushed below); the texture is already gone.
        std::fprintf(stderr, "texture2d: out of memory\n");
    }
    std::string why;
    if (!writeOut("", &why) && status == 0) {
        std::fprintf(stderr, "texture2d: cannot write the report: %s\n", why.c_str());
        status = 1;
    }
    return status;
}
