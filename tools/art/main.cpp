// zintra-art OUTDIR: draws the game's images into OUTDIR.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Art.h"
#include "ImageFiles.h"
#include "texture2d/TextureWriting.h"

// Creates the output directory, then draws and writes the four images one after another. Bad
// usage, a directory that cannot be made or a failed write each print one message to stderr and
// exit with 1, so a calling build can stop.
int main(int argc, char** argv) {
    texture2d::protectFileWrites();
    if (argc != 2 || std::string(argv[1]).empty()) {
        std::fprintf(stderr, "usage: zintra-art OUTDIR\n");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "zintra-art: cannot create %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    std::string error;
    // The && chain stops at the first failure, so error holds that one's reason, later images are
    // not drawn, and files already written stay.
    const bool ok = art::writePng((dir / "00-2.png").string(), art::drawSprite(), error) &&
                    art::writePng((dir / "00-1.png").string(), art::drawBanner(), error) &&
                    art::writeJpeg((dir / "lime-green-bubbles-wallpaper.jpg").string(),
                                   art::drawWallpaper(), 90, error) &&
                    art::writePng((dir / "icon.png").string(), art::drawIcon(), error);
    if (!ok) {
        std::fprintf(stderr, "zintra-art: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
