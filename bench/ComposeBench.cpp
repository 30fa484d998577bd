// Composing the game's screen: a full-window opaque GL layer and the score label, against a
// memcpy of the same 320x480 RGBA bytes. No GL: the layer's contents come in through
// takePresentedPixels, as a present would bring them.

#include <cstring>
#include <memory>
#include <vector>

#include "Ratio.h"
#include "gl/DrawableLayer.h"
#include "shell/app/Label.h"
#include "shell/app/Window.h"
#include "shell/display/Compositor.h"

namespace {

constexpr int kWidth = 320, kHeight = 480;
constexpr double kBound = 3.0;
// A whole compose copies the layer's rows and blends the label's inked spans over them.
constexpr double kAnewBound = 3.0;

// A view shown by a drawable layer, as the game view is, without a context behind it.
class SurfaceView : public platform::View {
public:
    std::unique_ptr<platform::Layer> layerClass() const override {
        return std::make_unique<platform::DrawableLayer>();
    }
};

void BM_Compose(benchmark::State& state) {
    auto window = std::make_shared<platform::Window>();
    window->setFrame(platform::makeRect(0, 0, kWidth, kHeight));
    auto surface = std::make_shared<SurfaceView>();
    surface->setFrame(platform::makeRect(0, 0, kWidth, kHeight));
    auto& layer = static_cast<platform::DrawableLayer&>(surface->layer());
    layer.setOpaque(true);
    std::vector<uint8_t> presented(size_t{kWidth} * kHeight * 4);
    bench::Noise noise(1);
    for (auto& byte : presented) byte = static_cast<uint8_t>(noise.next());
    layer.takePresentedPixels(presented.data(), kWidth, kHeight);

    // The interface file's score label.
    auto label = std::make_shared<platform::Label>();
    label->setFrame(platform::makeRect(16, 28, 288, 48));
    label->setFont("DejaVu Sans Bold", 30);
    label->setTextColor({0.09f, 0.16f, 0.32f, 1});
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText("Score: 1240");
    window->addSubview(surface);
    window->addSubview(label);

    platform::Compositor compositor;
    platform::RgbaImage picture;
    compositor.compose(*window, picture);
    // The label must really be drawn, or the figure says nothing about it.
    const uint8_t* pixel = picture.pixels.data();
    size_t labelPixels = 0;
    for (int y = 28; y < 76; ++y)
        for (int x = 16; x < 304; ++x) {
            const uint8_t* p = pixel + (size_t(y) * kWidth + x) * 4;
            labelPixels += std::memcmp(p, layer.contents().data() + (p - pixel), 3) != 0;
        }
    if (label->renders() != 1 || labelPixels < 200) {
        state.SkipWithError("the label did not show in the composed picture");
        return;
    }

    std::vector<uint8_t> copy(presented.size());
    // Two pictures in turn: each compose then does the whole work (the layer copied, the label
    // blended), as after a frame that brought new pixels.
    platform::RgbaImage pictures[2];
    int turn = 0;
    const auto timings =
        bench::timeParts(state, {{"compose", [&] { compositor.compose(*window, picture); }},
                                 {"compose-anew",
                                  [&] {
                                      compositor.compose(*window, pictures[turn]);
                                      turn ^= 1;
                                  }},
                                 {"memcpy", [&] {
                                      std::memcpy(copy.data(), presented.data(), copy.size());
                                      benchmark::DoNotOptimize(copy.data());
                                  }}});
    if (label->renders() != 1) state.SkipWithError("the label was rendered again");
    if (pictures[0].pixels != picture.pixels) state.SkipWithError("a whole compose differs");
    bench::reportRatio(state, "compose", timings[0], timings[2], kBound);
    bench::reportRatio(state, "compose-anew", timings[1], timings[2], kAnewBound, "anew_");
}
BENCHMARK(BM_Compose)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
