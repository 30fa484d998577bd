#pragma once
// Device colour spaces: which components a pixel has. No colour management: device RGB and device
// gray are the only spaces, and an image or bitmap without colour (alpha only) has none.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

enum class ColorSpaceModel : int32_t { Monochrome = 0, RGB = 1 };

// Shared and immutable; every call answers the same instance for its model.
class ColorSpace {
public:
    static std::shared_ptr<ColorSpace> createDeviceRGB();
    static std::shared_ptr<ColorSpace> createDeviceGray();

    ColorSpaceModel model() const { return model_; }

    explicit ColorSpace(ColorSpaceModel model) : model_(model) {}

private:
    ColorSpaceModel model_;
};

}  // namespace platform
