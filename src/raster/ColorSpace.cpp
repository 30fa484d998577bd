/*
 * Hands out the two device colour spaces, each built on first use and then shared for the
 * program's whole run.
 */
#include "raster/ColorSpace.h"

namespace platform {

std::shared_ptr<ColorSpace> ColorSpace::createDeviceRGB() {
    static const auto space = std::make_shared<ColorSpace>(ColorSpaceModel::RGB);
    return space;
}

std::shared_ptr<ColorSpace> ColorSpace::createDeviceGray() {
    static const auto space = std::make_shared<ColorSpace>(ColorSpaceModel::Monochrome);
    return space;
}

}  // namespace platform
