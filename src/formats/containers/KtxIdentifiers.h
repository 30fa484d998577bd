#pragma once
// What every KTX file begins with, and the swizzles a KTX 2.0 file gives the layouts Vulkan has no
// format of their own for: the readers check them, the library's writer writes them.

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr uint8_t kKtx1Identifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                                '1',  0xBB, '\r', '\n', 0x1A, '\n'};
inline constexpr uint8_t kKtx2Identifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '2',
                                                '0',  0xBB, '\r', '\n', 0x1A, '\n'};

// KTXswizzle values: luminance stored as red, luminance and alpha as red and green, alpha as red,
// and the channels read as stored.
inline constexpr std::string_view kLuminanceSwizzle = "rrr1";
inline constexpr std::string_view kLuminanceAlphaSwizzle = "rrrg";
inline constexpr std::string_view kAlphaAsRedSwizzle = "000r";
inline constexpr std::string_view kAsStoredSwizzle = "rgba";

}  // namespace platform
