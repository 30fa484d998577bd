// texture2d: makes one texture through Texture2D on a headless GL context and reports it.
// Run with --help for the options.

#include <cstdio>
#include <string>

#include "Load.h"
#include "Options.h"
#include "Report.h"
#include "TexelDump.h"
#include "platform/core/ReplaceFile.h"
#include "platform/gl/GLContext.h"

namespace {

// The texture is released here, while its context is still current.
int run(const texture2d::Options& options) {
    auto texture = texture2d::loadTexture(options);
    if (!texture) return 1;
    std::fputs(texture2d::report(*texture).c_str(), stdout);
    if (!options.dumpPath.empty()) {
        std::string error;
        if (!texture2d::dumpTexels(*texture, options.dumpPath, &error)) {
            std::fprintf(stderr, "texture2d: cannot dump the texels to %s: %s\n",
                         options.dumpPath.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::failWritesPastTheFileSizeLimit();
    const auto parsed = texture2d::parseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitStatus;

    std::string error = "it cannot be made current";
    auto context = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &error);
    if (!context || !platform::GLContext::setCurrentContext(context.get())) {
        std::fprintf(stderr, "texture2d: no OpenGL ES 1.1 context: %s\n", error.c_str());
        return 1;
    }
    const int status = run(*parsed.options);
    std::fflush(stdout);
    platform::GLContext::setCurrentContext(nullptr);
    return status;
}
