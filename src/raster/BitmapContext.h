#pragma once
// Drawing into a caller-owned pixel buffer: images through an affine transform, rectangle clears
// and gray fills through a coverage mask (for text).
//
// The drawing space has its origin at the lower-left corner with y up; the first row in memory is
// its top row. The current transform (CTM) maps the drawing space to it and starts as the
// identity. Drawing composites source-over; nothing is ever written outside the buffer. A pixel
// belongs to a drawn or cleared rectangle when its centre lies inside the transformed rectangle.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Geometry.h"
#include "raster/AffineTransform.h"
#include "raster/ColorSpace.h"
#include "raster/Image.h"

namespace platform {

// bitmapInfo = an ImageAlphaInfo value | a byte order.
enum BitmapInfo : uint32_t {
    kBitmapAlphaInfoMask = 0x1Fu,
    kBitmapByteOrderMask = 0x7u << 12,
    kBitmapByteOrder16Little = 1u << 12,
    kBitmapByteOrder32Big = 4u << 12,
};

// The buffer layouts a context draws into, one pixel in memory:
enum class BitmapLayout {
    RGBA8888,  // bytes R, G, B, A, colour premultiplied by alpha
    RGBX8888,  // bytes R, G, B, then one byte written as 255 where the context draws
    RGB555,    // little-endian 16-bit word: bit 15 written as 0, R bits 14-10, G 9-5, B 4-0
    Gray8,     // one byte: luminance, Rec.601 weights, rounded
    Alpha8,    // one byte: alpha
};

class BitmapContext {
public:
    // Accepted (anything else answers null, as do a null buffer and a zero or over-cap size, with
    // the reason in `error` when given):
    //   RGB space,  8 bpc, PremultipliedLast | 32Big, or PremultipliedLast alone -> RGBA8888
    //   RGB space,  5 bpc, NoneSkipFirst | 16Little                              -> RGB555
    //   RGB space,  8 bpc, NoneSkipLast | 32Big                                  -> RGBX8888
    //   gray space, 8 bpc, None                                                  -> Gray8
    //   no space,   8 bpc, Only                                                  -> Alpha8
    // bytesPerRow may exceed width times the pixel size, never fall short of it.
    static std::unique_ptr<BitmapContext> create(void* data, size_t width, size_t height,
                                                 size_t bitsPerComponent, size_t bytesPerRow,
                                                 const ColorSpace* space, uint32_t bitmapInfo,
                                                 std::string* error = nullptr);
    ~BitmapContext() = default;
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    // Each puts its operation in front of the CTM: it acts on points first.
    void scaleCTM(float sx, float sy);
    void translateCTM(float tx, float ty);
    void rotateCTM(float angle);
    void concatCTM(const AffineTransform& t);
    AffineTransform getCTM() const { return ctm_; }

    // Sets every byte of the pixels in the rectangle (through the CTM) to 0.
    void clearRect(Rect r);

    // The colour of fillRect and fillMask: gray and alpha in 0..1, clamped.
    void setGrayFillColor(float gray, float alpha);
    float fillGray() const { return fillGray_; }
    void fillRect(Rect r);
    // Fills rectangle r with the fill colour through the mask's alpha as coverage, the mask
    // stretched over r like an image: how text drawing lays glyphs down.
    void fillMask(Rect r, const Image& mask);

    // Renders the image through the CTM into rectangle r, its top row at the top of r. Bilinear
    // filtering (an exact copy when the mapping is an integer translation), source-over onto the
    // buffer. A singular transform draws nothing.
    void drawImage(Rect r, const Image& image);

    void* data() { return data_; }
    size_t width() const { return width_; }
    size_t height() const { return height_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    BitmapLayout layout() const { return layout_; }
    size_t bytesPerPixel() const;

private:
    BitmapContext(uint8_t* data, size_t width, size_t height, size_t bytesPerRow,
                  BitmapLayout layout);

    uint8_t* data_;
    size_t width_;
    size_t height_;
    size_t bytesPerRow_;
    BitmapLayout layout_;
    AffineTransform ctm_;
    float fillGray_ = 0;
    float fillAlpha_ = 1;
};

}  // namespace platform
