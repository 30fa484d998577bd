#include "platform/image/StageRows.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::stagerows {

// Stage words are read and written as R | G << 8 | B << 16 | A << 24.
static_assert(std::endian::native == std::endian::little);

// The simple loops are left to the compiler's vectoriser. Where it does badly (16-bit channels,
// multiplies), SSE2 does the bulk of the row and the plain loop the rest, with the same results.
// Buffer rows go through memcpy or unaligned loads since they may be unaligned.

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

inline uint32_t widen5(uint32_t c) {
    return c << 3 | c >> 2;
}

inline uint32_t loadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void storeWord(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

}  // namespace

void widenRgb555(const uint8_t* in, uint32_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i five = _mm_set1_epi16(31), alpha = _mm_set1_epi16(int16_t(0xFF00));
    auto widen = [](__m128i c) { return _mm_or_si128(_mm_slli_epi16(c, 3), _mm_srli_epi16(c, 2)); };
    for (; i + 8 <= count; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        const __m128i r = widen(_mm_and_si128(_mm_srli_epi16(p, 10), five));
        const __m128i g = widen(_mm_and_si128(_mm_srli_epi16(p, 5), five));
        const __m128i b = widen(_mm_and_si128(p, five));
        const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));  // bytes R, G
        const __m128i ba = _mm_or_si128(b, alpha);                 // bytes B, 255
        auto* o = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rg, ba));
    }
#endif
    for (; i < count; ++i) {
        uint16_t p;
        std::memcpy(&p, in + 2 * i, 2);
        const uint32_t r = widen5(p >> 10 & 31u), g = widen5(p >> 5 & 31u), b = widen5(p & 31u);
        out[i] = r | g << 8 | b << 16 | kAlphaMask;
    }
}

void widenGray(const uint8_t* in, uint32_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = in[i] * 0x010101u | kAlphaMask;
}

void widenAlpha(const uint8_t* in, uint32_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = uint32_t{in[i]} << 24;
}

void narrowRgb555(const uint32_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i rMask = _mm_set1_epi32(0xF8), gMask = _mm_set1_epi32(0x3E0),
                  bMask = _mm_set1_epi32(0x1F);
    auto narrow = [&](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, rMask), 7),
                                         _mm_and_si128(_mm_srli_epi32(v, 6), gMask)),
                            _mm_and_si128(_mm_srli_epi32(v, 19), bMask));
    };
    for (; i + 8 <= count; i += 8) {
        const auto* p = reinterpret_cast<const __m128i*>(in + i);
        // Every word is below 0x8000, so the signed saturating pack keeps it.
        const __m128i words =
            _mm_packs_epi32(narrow(_mm_loadu_si128(p)), narrow(_mm_loadu_si128(p + 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), words);
    }
#endif
    for (; i < count; ++i) {
        const uint32_t v = in[i];
        const auto p = uint16_t((v & 0xF8u) << 7 | (v & 0xF800u) >> 6 | (v & 0xF80000u) >> 19);
        std::memcpy(out + 2 * i, &p, 2);
    }
}

void narrowLuminance(const uint32_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0x00FF00FF);
    const __m128i rbWeights = _mm_set1_epi32(114 << 16 | 299), gWeight = _mm_set1_epi32(587);
    const __m128i half = _mm_set1_epi32(500), by125 = _mm_set1_epi16(int16_t(33555));
    // Four pixels' x / 8 in 32-bit lanes: R and B, then G (and A, weighted 0), as 16-bit pairs.
    auto eighths = [&](__m128i v) {
        const __m128i rb = _mm_madd_epi16(_mm_and_si128(v, low), rbWeights);
        const __m128i g = _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(v, 8), low), gWeight);
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(rb, g), half), 3);
    };
    // Eight pixels: x / 8 fits 15 bits, so it packs into 16-bit lanes for the multiply.
    auto luminance = [&](const __m128i* p) {
        const __m128i z = _mm_packs_epi32(eighths(_mm_loadu_si128(p)),
                                          eighths(_mm_loadu_si128(p + 1)));
        return _mm_srli_epi16(_mm_mulhi_epu16(z, by125), 6);
    };
    for (; i + 16 <= count; i += 16) {
        const auto* p = reinterpret_cast<const __m128i*>(in + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(luminance(p), luminance(p + 2)));
    }
#endif
    for (; i < count; ++i) {
        const uint32_t v = in[i];
        const uint32_t x = 299u * (v & 255u) + 587u * (v >> 8 & 255u) + 114u * (v >> 16 & 255u) + 500u;
        // x / 1000 as (x / 8) / 125, the second division a multiply and shift: exact for every
        // x up to 255500, and it keeps the product within 32 bits.
        out[i] = uint8_t((x >> 3) * 33555u >> 22);
    }
}

void narrowAlpha(const uint32_t* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(in[i] >> 24);
}

void narrowOpaque(const uint32_t* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) storeWord(out + 4 * i, in[i] | kAlphaMask);
}

void setFourthBytes(uint8_t* row, size_t count) {
    for (size_t i = 0; i < count; ++i) storeWord(row + 4 * i, loadWord(row + 4 * i) | kAlphaMask);
}

}  // namespace platform::stagerows
