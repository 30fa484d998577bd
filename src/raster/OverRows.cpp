#include "raster/OverRows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "raster/Luma.h"
#include "raster/PixelRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::overrows {

// Words are read and written as R | G << 8 | B << 16 | A << 24.
static_assert(std::endian::native == std::endian::little);

// Each function runs SSE2 over the bulk of the row and the plain per-pixel code over the rest;
// both compute the same bytes.

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

inline uint32_t over(uint32_t s, uint32_t d) {
    if (s >= kAlphaMask || d == 0) return s;  // opaque source, or nothing underneath
    if (s == 0) return d;
    const uint32_t inverse = 255 - (s >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The rounded multiply is pixman's own, so these bytes match its OVER.
        const uint32_t c = pixelrows::premultiply(d >> shift & 255u, inverse) + (s >> shift & 255u);
        out |= std::min(c, 255u) << shift;
    }
    return out;
}

inline uint32_t widen5(uint32_t c) {
    return c << 3 | c >> 2;
}

inline uint32_t widenRgb555(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return widen5(v >> 10 & 31u) | widen5(v >> 5 & 31u) << 8 | widen5(v & 31u) << 16 | kAlphaMask;
}

inline void narrowRgb555(uint32_t v, uint8_t* p) {
    const auto word = uint16_t((v & 0xF8u) << 7 | (v & 0xF800u) >> 6 | (v & 0xF80000u) >> 19);
    std::memcpy(p, &word, 2);
}

inline uint8_t luminance(uint32_t v) {
    return luma(v & 255u, v >> 8 & 255u, v >> 16 & 255u);
}

inline uint32_t loadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void storeWord(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

#if defined(__SSE2__)

inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline void store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// x * y / 255 rounded in 16-bit lanes: (t * 257) >> 16 equals (t + (t >> 8)) >> 8 here.
inline __m128i mulUn8x8(__m128i x, __m128i y) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(0x101));
}

inline bool isZero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

// over() on four pixels. Most quads need no arithmetic: an opaque source, a clear source, or a
// clear destination (textures are drawn onto cleared buffers).
inline __m128i over4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_set1_epi8(-1))) & 0x8888) == 0x8888) return s;
    if (isZero(d)) return s;
    if (isZero(s)) return d;
    const __m128i lowByte = _mm_set1_epi16(0xFF);
    auto scaled = [&](__m128i d16, __m128i s16) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        return mulUn8x8(d16, _mm_xor_si128(alpha, lowByte));
    };
    const __m128i lo = scaled(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
    const __m128i hi = scaled(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
    return _mm_adds_epu8(_mm_packus_epi16(lo, hi), s);
}

inline __m128i narrowRgb555x8(__m128i lo, __m128i hi) {
    auto narrow = [](__m128i v) {
        const __m128i r = _mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0xF8)), 7);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 6), _mm_set1_epi32(0x3E0));
        const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 19), _mm_set1_epi32(0x1F));
        return _mm_or_si128(_mm_or_si128(r, g), b);
    };
    // Every word is below 0x8000, so the signed saturating pack keeps it.
    return _mm_packs_epi32(narrow(lo), narrow(hi));
}

// luminance() of eight pixels into 16-bit lanes.
inline __m128i luminance8(__m128i lo, __m128i hi) {
    // x / 8 for four pixels: R and B, then G and A (A weighted 0), as 16-bit pairs.
    auto eighths = [](__m128i v) {
        const __m128i rb =
            _mm_madd_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), _mm_set1_epi32(114 << 16 | 299));
        const __m128i g = _mm_madd_epi16(_mm_srli_epi16(v, 8), _mm_set1_epi32(587));
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(rb, g), _mm_set1_epi32(500)), 3);
    };
    // x / 8 fits 15 bits, so it packs into 16-bit lanes for the multiply.
    const __m128i z = _mm_packs_epi32(eighths(lo), eighths(hi));
    return _mm_srli_epi16(_mm_mulhi_epu16(z, _mm_set1_epi16(int16_t(33555))), 6);
}

// Whether all eight source pixels are opaque, or all clear (every byte 0).
inline bool opaque8(__m128i s0, __m128i s1) {
    const __m128i both = _mm_and_si128(s0, s1);
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_set1_epi8(-1))) & 0x8888) == 0x8888;
}

inline bool clear8(__m128i s0, __m128i s1) {
    return isZero(_mm_or_si128(s0, s1));
}

#endif

}  // namespace

// The bulk of a row goes sixteen pixels a step: a clear destination or an opaque source needs no
// arithmetic at all, tested once for the sixteen; the rest take the smaller steps below.

void overRgba(const uint32_t* src, uint8_t* dst, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        __m128i s[4], d[4];
        for (int k = 0; k < 4; ++k)
            s[k] = load(src + i + 4 * k), d[k] = load(dst + 4 * (i + 4 * k));
        const bool copy =
            isZero(_mm_or_si128(_mm_or_si128(d[0], d[1]), _mm_or_si128(d[2], d[3]))) ||
            opaque8(_mm_and_si128(s[0], s[1]), _mm_and_si128(s[2], s[3]));
        for (int k = 0; k < 4; ++k) store(dst + 4 * (i + 4 * k), copy ? s[k] : over4(s[k], d[k]));
    }
    for (; i + 4 <= count; i += 4) store(dst + 4 * i, over4(load(src + i), load(dst + 4 * i)));
#endif
    for (; i < count; ++i) storeWord(dst + 4 * i, over(src[i], loadWord(dst + 4 * i)));
}

void overRgbx(const uint32_t* src, uint8_t* dst, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int32_t(kAlphaMask));
    for (; i + 16 <= count; i += 16) {
        __m128i s[4], d[4];
        for (int k = 0; k < 4; ++k)
            s[k] = load(src + i + 4 * k), d[k] = load(dst + 4 * (i + 4 * k));
        // The skipped byte does not take part in the colour: only R, G and B need be clear.
        const __m128i anyD = _mm_or_si128(_mm_or_si128(d[0], d[1]), _mm_or_si128(d[2], d[3]));
        const bool copy = isZero(_mm_andnot_si128(alpha, anyD)) ||
                          opaque8(_mm_and_si128(s[0], s[1]), _mm_and_si128(s[2], s[3]));
        for (int k = 0; k < 4; ++k)
            store(dst + 4 * (i + 4 * k), _mm_or_si128(copy ? s[k] : over4(s[k], d[k]), alpha));
    }
    for (; i + 4 <= count; i += 4)
        store(dst + 4 * i, _mm_or_si128(over4(load(src + i), load(dst + 4 * i)), alpha));
#endif
    for (; i < count; ++i) storeWord(dst + 4 * i, over(src[i], loadWord(dst + 4 * i)) | kAlphaMask);
}

#if defined(__SSE2__)
namespace {

// Eight pixels of overRgb555, each channel in its own register of 16-bit lanes.
inline void overRgb555x8(const uint32_t* src, uint8_t* dst) {
    const __m128i s0 = load(src), s1 = load(src + 4), p = load(dst);
    __m128i out;
    if (opaque8(s0, s1) || isZero(p)) {
        out = narrowRgb555x8(s0, s1);
    } else if (clear8(s0, s1)) {
        out = _mm_and_si128(p, _mm_set1_epi16(0x7FFF));
    } else {
        const __m128i lowByte = _mm_set1_epi16(0xFF), top5 = _mm_set1_epi16(0xF8);
        const __m128i inverse =
            _mm_xor_si128(_mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24)), lowByte);
        auto channel = [&](int wordShift, int byteShift) {
            const __m128i c = _mm_and_si128(_mm_srli_epi16(p, wordShift), _mm_set1_epi16(31));
            const __m128i d = _mm_or_si128(_mm_slli_epi16(c, 3), _mm_srli_epi16(c, 2));
            const __m128i byte = _mm_set1_epi32(0xFF);
            const __m128i s = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, byteShift), byte),
                                              _mm_and_si128(_mm_srli_epi32(s1, byteShift), byte));
            return _mm_min_epi16(_mm_add_epi16(mulUn8x8(d, inverse), s), lowByte);
        };
        const __m128i r = channel(10, 0), g = channel(5, 8), b = channel(0, 16);
        out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, top5), 7),
                                        _mm_slli_epi16(_mm_and_si128(g, top5), 2)),
                           _mm_srli_epi16(b, 3));
    }
    store(dst, out);
}

// Eight pixels of overGray.
inline void overGray8(const uint32_t* src, uint8_t* dst) {
    const __m128i s0 = load(src), s1 = load(src + 4), zero = _mm_setzero_si128();
    const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    __m128i gray;
    if (isZero(d) || opaque8(s0, s1)) {
        gray = luminance8(s0, s1);
    } else if (clear8(s0, s1)) {
        return;  // (g, g, g) keeps its luminance g
    } else {
        const __m128i alpha = _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
        // The destination's share is the same in R, G and B: spread it over the pixel's bytes
        // and add it to the source's with saturation.
        const __m128i share =
            mulUn8x8(_mm_unpacklo_epi8(d, zero), _mm_xor_si128(alpha, _mm_set1_epi16(0xFF)));
        auto spread = [](__m128i v) { return _mm_or_si128(v, _mm_slli_epi32(v, 8)); };
        gray = luminance8(_mm_adds_epu8(s0, spread(_mm_unpacklo_epi16(share, share))),
                          _mm_adds_epu8(s1, spread(_mm_unpackhi_epi16(share, share))));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(gray, zero));
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// The SSE2 bulk of a row onto a layout of kBytes bytes a pixel: sixteen pixels a step, copied
// through `convert16` when the destination is clear or the source opaque, else eight at a time
// through `over8`. Answers how many pixels it did.
template <size_t kBytes, class Convert16, class Over8>
size_t overInEights(const uint32_t* src, uint8_t* dst, size_t count, Convert16 convert16,
                    Over8 over8) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i s[4];
        for (int k = 0; k < 4; ++k) s[k] = load(src + i + 4 * k);
        __m128i d = load(dst + kBytes * i);
        for (size_t k = 1; k < kBytes; ++k) d = _mm_or_si128(d, load(dst + kBytes * i + 16 * k));
        if (isZero(d) || opaque8(_mm_and_si128(s[0], s[1]), _mm_and_si128(s[2], s[3]))) {
            convert16(s, dst + kBytes * i);
        } else {
            over8(src + i, dst + kBytes * i);
            over8(src + i + 8, dst + kBytes * (i + 8));
        }
    }
    for (; i + 8 <= count; i += 8) over8(src + i, dst + kBytes * i);
    return i;
}

}  // namespace
#endif

void overRgb555(const uint32_t* src, uint8_t* dst, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    i = overInEights<2>(
        src, dst, count,
        [](const __m128i* s, uint8_t* d) {
            store(d, narrowRgb555x8(s[0], s[1]));
            store(d + 16, narrowRgb555x8(s[2], s[3]));
        },
        overRgb555x8);
#endif
    for (; i < count; ++i) narrowRgb555(over(src[i], widenRgb555(dst + 2 * i)), dst + 2 * i);
}

void overGray(const uint32_t* src, uint8_t* dst, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    i = overInEights<1>(
        src, dst, count,
        [](const __m128i* s, uint8_t* d) {
            store(d, _mm_packus_epi16(luminance8(s[0], s[1]), luminance8(s[2], s[3])));
        },
        overGray8);
#endif
    for (; i < count; ++i) dst[i] = luminance(over(src[i], dst[i] * 0x010101u | kAlphaMask));
}

void overAlpha(const uint32_t* src, uint8_t* dst, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), lowByte = _mm_set1_epi16(0xFF);
    for (; i + 8 <= count; i += 8) {
        const __m128i sa = _mm_packs_epi32(_mm_srli_epi32(load(src + i), 24),
                                           _mm_srli_epi32(load(src + i + 4), 24));
        const __m128i da =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)), zero);
        // Never above 255: d * (255 - s) / 255 rounds to at most 255 - s.
        const __m128i a = _mm_add_epi16(mulUn8x8(da, _mm_xor_si128(sa, lowByte)), sa);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, zero));
    }
#endif
    for (; i < count; ++i) dst[i] = uint8_t(over(src[i], uint32_t{dst[i]} << 24) >> 24);
}

}  // namespace platform::overrows
