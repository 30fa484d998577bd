#pragma once
// What every texture file reader must answer for any bytes: a one-line reason, or every level read,
// each exactly the bytes its layout needs (every face, layer or slice of it, read as a texture of
// several images). Each reader's target feeds it its own seeds.
#include <string>

#include "formats/containers/TextureContainer.h"

inline int checkLayeredTextureFile(const uint8_t* data, size_t size) {
    std::string error;
    auto file = platform::parseLayeredTextureContainer(data, size, &error, true);
    if (!file) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    const auto bytesAt = [&](uint32_t level, uint32_t width, uint32_t height) {
        return platform::textureLevelBytes(file->layout, width, height) * file->imagesAt(level);
    };
    if (file->width == 0 || file->height == 0 || !file->level0 ||
        file->level0Size != bytesAt(0, file->width, file->height))
        __builtin_trap();
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < file->level0Size; ++i) sum = uint8_t(sum + file->level0[i]);
    uint32_t level = 1;
    for (const auto& smaller : file->smallerLevels) {
        if (smaller.size != bytesAt(level++, smaller.width, smaller.height)) __builtin_trap();
        for (size_t i = 0; i < smaller.size; ++i) sum = uint8_t(sum + smaller.bytes[i]);
    }
    return 0;
}

inline int checkTextureFile(const uint8_t* data, size_t size) {
    checkLayeredTextureFile(data, size);
    std::string error;
    auto file = platform::parseTextureContainer(data, size, &error, true);
    if (!file) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (file->width == 0 || file->height == 0 || !file->level0 ||
        file->level0Size != platform::textureLevelBytes(file->layout, file->width, file->height))
        __builtin_trap();
    // Touch every byte, so a short buffer shows up under ASan.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < file->level0Size; ++i) sum = uint8_t(sum + file->level0[i]);
    for (const auto& level : file->smallerLevels) {
        if (level.size != platform::textureLevelBytes(file->layout, level.width, level.height))
            __builtin_trap();
        for (size_t i = 0; i < level.size; ++i) sum = uint8_t(sum + level.bytes[i]);
    }
    return 0;
}
