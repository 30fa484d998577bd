// texture2d: makes one texture through Texture2D on a headless GL context and reports it.
// Run with --help for the options.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Batch.h"
#include "Convert.h"
#include "Load.h"
#include "Options.h"
#include "Report.h"
#include "TexelDump.h"
#include "TextStyleOptions.h"
#include "core/ReplaceFile.h"
#include "gl/GLContext.h"
#include "gl/OffscreenContext.h"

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

// The texture is released here, while its context is still current. A report that cannot be
// written still lets the dump be written: the user's file comes first.
platform::ContextKind contextKindNamed(const std::string& name) {
    static const struct {
        const char* name;
        platform::ContextKind kind;
    } kKinds[] = {{"gles2", platform::ContextKind::GLES2},
                  {"gles3", platform::ContextKind::GLES3},
                  {"gl", platform::ContextKind::DesktopCompatibility},
                  {"glcore", platform::ContextKind::DesktopCore}};
    for (const auto& entry : kKinds)
        if (name == entry.name) return entry.kind;
    return platform::ContextKind::GLES1;
}

int run(const texture2d_tool::Options& options) {
    auto texture = texture2d_tool::loadTexture(options);
    if (!texture) return 1;
    std::string reportError;
    const bool reported = writeOut(texture2d_tool::report(*texture), &reportError);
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
    platform::holdClosedStandardStreams();
    platform::failWritesPastTheFileSizeLimit();
    platform::removeTemporaryFilesOnSignals();
    std::signal(SIGPIPE, SIG_IGN);  // a report nobody reads is a failed write, answered below
    if (argc > 1 && std::strcmp(argv[1], "convert") == 0)
        return texture2d_tool::runConvert(argc - 1, argv + 1);
    const auto parsed = texture2d_tool::parseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitStatus;
    if (parsed.options->measure) return texture2d_tool::printMeasurement(*parsed.options);

    // OpenGL ES 1.1 through the platform's own contexts, as the game uses them; any other kind
    // through an offscreen context of that kind.
    std::string error = "it cannot be made current";
    std::shared_ptr<platform::GLContext> context;
    std::unique_ptr<platform::OffscreenContext> offscreen;
    const platform::ContextKind kind = contextKindNamed(parsed.options->context);
    if (kind == platform::ContextKind::GLES1) {
        context = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &error);
        if (!context || !platform::GLContext::setCurrentContext(context.get())) {
            std::fprintf(stderr, "texture2d: no OpenGL ES 1.1 context: %s\n", error.c_str());
            return 1;
        }
    } else {
        platform::OffscreenContext::Refusal refusal;
        offscreen = platform::OffscreenContext::make(kind, 1, 1, &refusal);
        if (!offscreen) {
            std::fprintf(stderr, "texture2d: no %s context: %s\n", parsed.options->context.c_str(),
                         refusal.reason.c_str());
            return 1;
        }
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
    if (context) platform::GLContext::setCurrentContext(nullptr);
    return status;
}
