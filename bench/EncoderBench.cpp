// The block encoders behind texture2d convert. For every layout encodeBlocks writes (so an encoder
// joins when it is added) and each preset: its speed in megapixels a second and the PSNR of what
// it wrote, on a fixed set of pictures, every core encoding. Then two ratios, each in wall time
// against a floor timed in the same iteration: ASTC written by texture2d convert (the whole run:
// reading the picture, encoding, writing the file) against libastcenc called directly on every
// core with the same preset; and a folder of files converted in one run against the same files
// converted one run each.

#include <astcenc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Ratio.h"
#include "texture2d/TextureFile.h"
#include "texture2d/TextureWriting.h"

using namespace texture2d;

namespace {

namespace fs = std::filesystem;

struct Picture {
    const char* name;
    uint32_t width, height;
    std::vector<uint8_t> rgba;
};

// A photo-like picture: smooth colour fields with grain, alpha from opaque to half clear.
Picture photo(uint32_t side) {
    Picture p{"photo", side, side, std::vector<uint8_t>(size_t(side) * side * 4)};
    bench::Noise noise(7);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* o = &p.rgba[(size_t(y) * side + x) * 4];
            const int grain = int(noise.next() % 9) - 4;
            o[0] = uint8_t(std::clamp(int(x * 255 / side) + grain, 0, 255));
            o[1] = uint8_t(std::clamp(int(y * 255 / side) + grain, 0, 255));
            o[2] = uint8_t(std::clamp(int((x + y) * 127 / side) + grain, 0, 255));
            o[3] = uint8_t(y < side / 2 ? 255 : 255 - (y - side / 2) * 127 / side);
        }
    return p;
}

// Hard edges in a few flat colours, as drawn art and lettering have, over a cut-out alpha.
Picture drawn(uint32_t side) {
    Picture p{"drawn", side, side, std::vector<uint8_t>(size_t(side) * side * 4)};
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* o = &p.rgba[(size_t(y) * side + x) * 4];
            const uint32_t cell = (x / 7 + y / 5) % 4;
            const uint8_t colours[4][3] = {
                {240, 30, 30}, {20, 20, 20}, {250, 240, 200}, {30, 90, 220}};
            for (int c = 0; c < 3; ++c) o[c] = colours[cell][c];
            const int dx = int(x) - int(side / 2), dy = int(y) - int(side / 2);
            o[3] = dx * dx + dy * dy < int(side * side / 5) ? 255 : 0;
        }
    return p;
}

std::vector<Picture> gPictures;
fs::path gFolder;

constexpr EncodeQuality kQualities[] = {EncodeQuality::Fast, EncodeQuality::Normal,
                                        EncodeQuality::Best};
const char* const kQualityNames[] = {"fast", "normal", "best"};

// The channels a layout's PSNR is taken over (bit 0 red ... bit 3 alpha): red alone or red and
// green for the one- and two-channel layouts, colour alone where alpha is absent or one bit (its
// cut is the layout's, not the encoder's).
unsigned measuredChannels(Texture2DPixelFormat layout) {
    const std::string name = texture2DPixelFormatName(layout);
    if (name == "EAC_R11" || name == "BC4") return 0x1;
    if (name == "EAC_RG11" || name == "BC5") return 0x3;
    const bool oneBitAlpha = name.find("A1") != std::string::npos || name.rfind("BC1_", 0) == 0;
    return texture2DPixelFormatFacts(layout)->alpha && !oneBitAlpha ? 0xF : 0x7;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, unsigned channels) {
    double squared = 0, count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(channels & (1u << (i % 4)))) continue;
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
        ++count;
    }
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / count));
}

// Best and median of wall-clock samples.
bench::Timing timingOf(std::vector<double> samples) {
    const double best = *std::min_element(samples.begin(), samples.end());
    return {best, bench::median(std::move(samples))};
}

void BM_Encode(benchmark::State& state, Texture2DPixelFormat layout, int quality) {
    const std::string name =
        std::string(texture2DPixelFormatName(layout)) + "/" + kQualityNames[quality];
    EncodeOptions options;
    options.quality = kQualities[quality];
    std::vector<double> seconds;
    double pixels = 0, decibels = 0;
    for (auto _ : state) {
        double total = 0;
        pixels = 0;
        decibels = 0;
        for (const Picture& p : gPictures) {
            const double start = bench::now();
            Error why;
            const auto blocks =
                encodeBlocks(layout, p.rgba.data(), p.width, p.height, options, &why);
            total += bench::now() - start;
            if (blocks.empty()) {
                state.SkipWithError(why.message.c_str());
                return;
            }
            const auto back = decodeTextureLevel(layout, {p.width, p.height, blocks}, &why);
            if (back.size() != p.rgba.size()) {
                state.SkipWithError(("cannot read back: " + why.message).c_str());
                return;
            }
            decibels += psnr(p.rgba, back, measuredChannels(layout)) / double(gPictures.size());
            pixels += double(p.width) * p.height;
        }
        seconds.push_back(total);
        state.SetIterationTime(total);
    }
    const bench::Timing t = timingOf(seconds);
    bench::reportFigure(state, "encode_mpps/" + name, pixels / t.best / 1e6, "MP/s");
    bench::reportFigure(state, "encode_psnr/" + name, decibels, "dB");
}

bool runTool(const std::string& args) {
    const std::string command =
        std::string(ZINTRA_BIN_DIR) + "/texture2d convert " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// libastcenc on every core, as its own tools drive it: one context, each thread compressing with
// its own index.
bool astcencDirect(const Picture& p, uint32_t block, float preset, std::vector<uint8_t>& out) {
    const uint32_t threads = std::max(1u, std::thread::hardware_concurrency());
    astcenc_config config{};
    if (astcenc_config_init(ASTCENC_PRF_LDR, block, block, 1, preset, 0, &config) !=
        ASTCENC_SUCCESS)
        return false;
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, threads, &context) != ASTCENC_SUCCESS) return false;
    void* slice = const_cast<uint8_t*>(p.rgba.data());
    astcenc_image image{p.width, p.height, 1, ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    out.resize(size_t((p.width + block - 1) / block) * ((p.height + block - 1) / block) * 16);
    std::vector<astcenc_error> status(threads, ASTCENC_SUCCESS);
    std::vector<std::thread> workers;
    for (uint32_t i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            status[i] =
                astcenc_compress_image(context, &image, &swizzle, out.data(), out.size(), i);
        });
    for (auto& w : workers) w.join();
    astcenc_context_free(context);
    return std::all_of(status.begin(), status.end(),
                       [](astcenc_error s) { return s == ASTCENC_SUCCESS; });
}

// A 2048x2048 picture in ASTC 4x4 at the thorough preset (convert --quality best): the tool must
// keep 0.9 of the encoder's own speed. Its input is the picture as an RGBA8888 KTX file, read
// as it is, so the run is the tool's own work around the encoder (starting, reading, sharing out
// the blocks, writing the file); the same picture from a PNG, decoded and drawn first, is a
// figure beside it.
void BM_AstcThroughTheTool(benchmark::State& state) {
    const Picture p = photo(2048);
    const std::string png = (gFolder / "astc.png").string();
    const std::string ktx = (gFolder / "astc-source.ktx").string();
    TextureToWrite source;
    source.levels.push_back({p.width, p.height, p.rgba});
    if (!writePngFile(png, p.rgba.data(), p.width, p.height) ||
        !writeFileWhole(ktx, ktx1FileBytes(source))) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    const std::string out = (gFolder / "astc.ktx").string();
    const std::string options = " -o " + out + " --format ASTC_4x4 --quality best --linear";
    std::vector<double> tool, direct, fromPng;
    std::vector<uint8_t> blocks;
    for (auto _ : state) {
        double start = bench::now();
        if (!runTool(ktx + options)) state.SkipWithError("texture2d convert failed");
        tool.push_back(bench::now() - start);
        start = bench::now();
        if (!astcencDirect(p, 4, ASTCENC_PRE_THOROUGH, blocks))
            state.SkipWithError("libastcenc failed");
        direct.push_back(bench::now() - start);
        start = bench::now();
        if (!runTool(png + options)) state.SkipWithError("texture2d convert failed");
        fromPng.push_back(bench::now() - start);
        state.SetIterationTime(tool.back());
    }
    const double pixels = 2048.0 * 2048.0;
    bench::reportRatio(state, "astc_tool_per_astcenc", timingOf(tool), timingOf(direct), 1 / 0.9);
    bench::reportFigure(state, "astc_tool_mpps", pixels / timingOf(tool).best / 1e6, "MP/s");
    bench::reportFigure(state, "astc_tool_from_png_mpps", pixels / timingOf(fromPng).best / 1e6,
                        "MP/s");
    bench::reportFigure(state, "astcenc_mpps", pixels / timingOf(direct).best / 1e6, "MP/s");
}
BENCHMARK(BM_AstcThroughTheTool)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 48 pictures of 192x192 to ASTC 6x6 with mipmaps: one run over the folder against one run a
// file. The one run shares the files out over the cores; it must not be slower than the runs
// one by one.
void BM_ManyFiles(benchmark::State& state) {
    const fs::path folder = gFolder / "many";
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < 48; ++i) {
        Picture p = i % 2 ? photo(192) : drawn(192);
        for (size_t b = 0; b < p.rgba.size(); b += 97) p.rgba[b] = uint8_t(i * 5);
        const std::string path = (folder / ("p" + std::to_string(i) + ".png")).string();
        if (!writePngFile(path, p.rgba.data(), p.width, p.height)) {
            state.SkipWithError("cannot write the pictures");
            return;
        }
        files.push_back(path);
    }
    const std::string common = " --format ASTC_6x6 --mipmaps --linear";
    std::vector<double> batch, single;
    for (auto _ : state) {
        double start = bench::now();
        if (!runTool(folder.string() + " --output-dir " + (gFolder / "out").string() + common))
            state.SkipWithError("the batch failed");
        batch.push_back(bench::now() - start);
        start = bench::now();
        for (const auto& file : files)
            if (!runTool(file + " -o " + (gFolder / "one.ktx").string() + common))
                state.SkipWithError("a single run failed");
        single.push_back(bench::now() - start);
        state.SetIterationTime(batch.back());
    }
    bench::reportRatio(state, "convert_batch_per_single_runs", timingOf(batch), timingOf(single),
                       1.0);
}
BENCHMARK(BM_ManyFiles)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Every layout convert writes in blocks: the families canEncodeBlocks says yes for.
void registerEncoders() {
    for (int i = 1;; ++i) {
        const auto layout = Texture2DPixelFormat(i);
        const Texture2DPixelFormatFacts* facts = texture2DPixelFormatFacts(layout);
        if (!facts) break;
        // One block size of ASTC's fourteen stands for the rest, but for the smallest and the
        // largest; the sRGB forms share their encoder with the linear ones.
        const std::string name = facts->name;
        if (!facts->compressed || facts->srgb || !canEncodeBlocks(layout)) continue;
        if (name.rfind("ASTC_", 0) == 0 && name != "ASTC_4x4" && name != "ASTC_6x6" &&
            name != "ASTC_12x12")
            continue;
        for (int q = 0; q < 3; ++q)
            benchmark::RegisterBenchmark(("BM_Encode/" + name + "/" + kQualityNames[q]).c_str(),
                                         BM_Encode, layout, q)
                ->UseManualTime()
                ->Iterations(2)
                ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int status = bench::runBenchmarks(argc, argv, [] {
        gFolder =
            fs::temp_directory_path() / ("texture2d-encoder-bench-" + std::to_string(::getpid()));
        fs::create_directories(gFolder);
        gPictures.push_back(photo(256));
        gPictures.push_back(drawn(256));
        registerEncoders();
        return true;
    });
    std::error_code ec;
    fs::remove_all(gFolder, ec);
    return status;
}
