#pragma once
// The basic Data Format Descriptor a KTX 2.0 file describes its texels with: colour model,
// primaries, transfer function, alpha, block size and one sample per channel.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/layouts/TextureLayouts.h"

namespace platform {

// The whole descriptor, its leading total size included. `supercompressed` leaves the plane's
// byte count 0, as the format asks when the levels are supercompressed. Nothing for a layout this
// writer has no description of.
std::optional<std::vector<uint8_t>> basicDataFormatDescriptor(TextureLayout layout,
                                                              bool premultiplied,
                                                              bool supercompressed);

// The KTXswizzle a reader applies to the stored channels, or empty when they are read as stored:
// luminance stored as one red channel reads "rrr1", luminance and alpha as red and green "rrrg".
std::string ktxSwizzle(TextureLayout layout);

}  // namespace platform
