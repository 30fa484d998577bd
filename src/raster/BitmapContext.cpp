#include "raster/BitmapContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "raster/AffineMath.h"
#include "raster/OverRows.h"
#include "raster/PixmanSupport.h"

namespace platform {

namespace {

// The transforms of one draw, mapping points as AffineTransform does but in double precision: the
// placement, the CTM and the row flip are chained and inverted per draw, and a float holds a
// coordinate near 4096 only to 1/4096 of a pixel, coarser than pixman's 16.16 fixed point, so the
// sampling grid of a large bitmap would drift by the rounding of every step. The arithmetic is
// AffineTransform's own (AffineMath.h).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix from(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    double x(double px, double py) const { return a * px + c * py + tx; }
    double y(double px, double py) const { return b * px + d * py + ty; }
};

// Nearly singular maps count as singular: their inverse would be mostly rounding.
std::optional<Matrix> inverse(const Matrix& m) {
    return affine::invert(m, 1e-12);
}

// Quarter turns in float leave dust such as cos(pi/2) = -4.4e-8 in the transform; left in, it
// would shear the sampling grid and turn exact copies into filtered ones.
Matrix withoutRoundingDust(Matrix m) {
    const double scale =
        std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d), 1.0});
    auto snap = [](double& v, double tolerance) {
        const double whole = std::round(v);
        if (std::abs(v - whole) <= tolerance) v = whole;
    };
    for (double* v : {&m.a, &m.b, &m.c, &m.d}) snap(*v, 1e-6 * scale);
    snap(m.tx, 1.0 / 1024);
    snap(m.ty, 1.0 / 1024);
    return m;
}

bool isIntegerTranslation(const Matrix& m) {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == std::round(m.tx) &&
           m.ty == std::round(m.ty);
}

// Quarter turns and mirrors at unit scale onto whole pixels: every pixel centre lands on a pixel
// centre, so filtering has nothing to blend and nearest sampling gives the same, much faster.
bool isPixelAligned(const Matrix& m) {
    auto unitOrZero = [](double v) { return v == 0 || v == 1 || v == -1; };
    return unitOrZero(m.a) && unitOrZero(m.b) && unitOrZero(m.c) && unitOrZero(m.d) &&
           std::abs(m.a * m.d - m.b * m.c) == 1 && m.tx == std::round(m.tx) &&
           m.ty == std::round(m.ty);
}

// Device pixels, half-open.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// The buffer as the drawing functions see it.
struct Canvas {
    uint8_t* data;
    size_t width;
    size_t height;
    size_t stride;
    BitmapLayout layout;
    size_t pixelBytes;
};

// The pixels an area of w x h source units covers once mapped to the device, clipped to the
// buffer. Axis-aligned: the pixels whose centres lie inside; otherwise every pixel the
// parallelogram's bounds touch (the sampler leaves the outside alone).
struct Footprint {
    Box box;
    bool axisAligned = false;
};

Footprint footprint(const Matrix& m, double w, double h, const Canvas& canvas) {
    const double xs[4] = {m.x(0, 0), m.x(w, 0), m.x(0, h), m.x(w, h)};
    const double ys[4] = {m.y(0, 0), m.y(w, 0), m.y(0, h), m.y(w, h)};
    double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    Footprint result;
    if (!std::isfinite(minX + maxX + minY + maxY)) return result;
    result.axisAligned = (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0);
    if (result.axisAligned) {
        // Pixel i is inside when minX <= i + 0.5 < maxX.
        minX = std::ceil(minX - 0.5), maxX = std::ceil(maxX - 0.5);
        minY = std::ceil(minY - 0.5), maxY = std::ceil(maxY - 0.5);
    } else {
        minX = std::floor(minX), maxX = std::ceil(maxX);
        minY = std::floor(minY), maxY = std::ceil(maxY);
    }
    const double width = double(canvas.width), height = double(canvas.height);
    result.box.x0 = int(std::clamp(minX, 0.0, width));
    result.box.x1 = int(std::clamp(maxX, 0.0, width));
    result.box.y0 = int(std::clamp(minY, 0.0, height));
    result.box.y1 = int(std::clamp(maxY, 0.0, height));
    return result;
}

bool toPixman(const Matrix& m, pixman_transform_t* out) {
    constexpr double kLimit = 32767;  // 16.16 fixed point
    pixman_fixed_t fixed[6];
    const double values[6] = {m.a, m.c, m.tx, m.b, m.d, m.ty};
    for (int i = 0; i < 6; ++i) {
        if (!(std::abs(values[i]) < kLimit)) return false;
        fixed[i] = pixman_fixed_t(std::lround(values[i] * 65536.0));
    }
    *out = {
        {{fixed[0], fixed[1], fixed[2]}, {fixed[3], fixed[4], fixed[5]}, {0, 0, pixman_fixed_1}}};
    return true;
}

// One draw: the sampled image, or the solid colour through the sampled image as coverage.
struct Draw {
    pixman_image_t* sampled;
    pixman_image_t* solid;
    int sourceX = 0, sourceY = 0;  // where the box's top-left pixel samples
    bool untransformed = false;    // sampled pixel for pixel, at that offset

    // What the draw puts down in `rows` rows from row `offset` of the box, into the stage.
    void sample(pixman_image_t* stage, int offset, int width, int rows) const {
        if (solid)
            pixman_image_composite32(PIXMAN_OP_SRC, solid, sampled, stage, 0, 0, sourceX,
                                     sourceY + offset, 0, 0, width, rows);
        else
            pixman_image_composite32(PIXMAN_OP_SRC, sampled, nullptr, stage, sourceX,
                                     sourceY + offset, 0, 0, 0, 0, width, rows);
    }
};

uint8_t* pixelAt(const Canvas& canvas, int x, int y) {
    return canvas.data + size_t(y) * canvas.stride + size_t(x) * canvas.pixelBytes;
}

void overRow(BitmapLayout layout, const uint32_t* src, uint8_t* dst, size_t count) {
    switch (layout) {
        case BitmapLayout::RGBA8888:
            return overrows::overRgba(src, dst, count);
        case BitmapLayout::RGBX8888:
            return overrows::overRgbx(src, dst, count);
        case BitmapLayout::RGB555:
            return overrows::overRgb555(src, dst, count);
        case BitmapLayout::Gray8:
            return overrows::overGray(src, dst, count);
        case BitmapLayout::Alpha8:
            return overrows::overAlpha(src, dst, count);
    }
}

// Sampled rows are staged a band at a time, few enough to stay in the cache until laid over.
constexpr size_t kBandBytes = 64 * 1024;

// Source-over in two steps: pixman samples the draw (transform, filter, repeat, coverage) into
// RGBA rows with SRC, which writes exactly the pixels its OVER would blend, and overrows lays them
// over the buffer with pixman's OVER arithmetic. pixman's own OVER has no fast path onto RGB555 or
// alpha (a thirtieth of the speed), reads gray only as palette indices, and never skips the work
// for a cleared buffer, which is what textures are drawn onto.
void drawThroughRows(const Canvas& canvas, const Box& box, const Draw& draw) {
    const int width = box.width();
    // Untransformed RGBA pixels are what SRC would copy: laid over straight from the source.
    if (!draw.solid && draw.untransformed &&
        pixman_image_get_format(draw.sampled) == kRgbaBytesFormat) {
        const auto* bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(draw.sampled));
        const size_t stride = size_t(pixman_image_get_stride(draw.sampled));
        for (int y = box.y0; y < box.y1; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                bits + size_t(draw.sourceY + (y - box.y0)) * stride);
            overRow(canvas.layout, row + draw.sourceX, pixelAt(canvas, box.x0, y), size_t(width));
        }
        return;
    }
    const int band =
        int(std::clamp<size_t>(kBandBytes / (size_t(width) * 4), 1, size_t(box.height())));
    std::unique_ptr<uint32_t[]> bits(new (std::nothrow) uint32_t[size_t(width) * size_t(band)]);
    if (!bits) return;
    PixmanImage stage(
        pixman_image_create_bits(kRgbaBytesFormat, width, band, bits.get(), width * 4));
    if (!stage) return;
    for (int y = box.y0; y < box.y1; y += band) {
        const int rows = std::min(band, box.y1 - y);
        // Cleared first: pixman skips composites whose sample coordinates overflow its fixed
        // point, and what it leaves unwritten must lay over as nothing.
        std::memset(bits.get(), 0, size_t(width) * size_t(rows) * 4);
        draw.sample(stage.get(), y - box.y0, width, rows);
        for (int row = 0; row < rows; ++row)
            overRow(canvas.layout, &bits[size_t(row) * size_t(width)],
                    pixelAt(canvas, box.x0, y + row), size_t(width));
    }
}

// Composites `sampled`, stretched by `toDevice` from its w x h source units, over the canvas;
// with `solid`, the solid colour is composited through `sampled` as the coverage mask instead.
void composite(const Canvas& canvas, const Matrix& toDevice, double w, double h,
               pixman_image_t* sampled, pixman_image_t* solid) {
    const Matrix m = withoutRoundingDust(toDevice);
    const Footprint area = footprint(m, w, h, canvas);
    if (area.box.empty()) return;
    const auto toSource = inverse(m);
    if (!toSource) return;

    Draw draw{sampled, solid};
    if (isIntegerTranslation(m)) {
        pixman_image_set_transform(sampled, nullptr);
        pixman_image_set_filter(sampled, PIXMAN_FILTER_NEAREST, nullptr, 0);
        draw.sourceX = area.box.x0 - int(m.tx);
        draw.sourceY = area.box.y0 - int(m.ty);
        draw.untransformed = true;
    } else {
        // From the box's own coordinates, so the fixed-point translation stays small.
        const Matrix local =
            affine::concat(Matrix::translation(area.box.x0, area.box.y0), *toSource);
        pixman_transform_t transform;
        if (!toPixman(local, &transform)) return;
        pixman_image_set_transform(sampled, &transform);
        pixman_image_set_filter(sampled,
                                isPixelAligned(m) ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR,
                                nullptr, 0);
    }
    // Axis-aligned, the box is exactly the covered pixels: pad keeps the edges at full strength.
    // Otherwise the outside samples as transparent, which softens the slanted edges.
    pixman_image_set_repeat(sampled, area.axisAligned ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);

    drawThroughRows(canvas, area.box, draw);
}

// A gray image at a whole-pixel offset onto gray: every covered pixel takes the source's value
// unchanged (opaque, and the luminance of (g, g, g) is g), so the rows are copied. False when
// the mapping is not such an offset.
bool copyGrayRows(const Canvas& canvas, const Matrix& toDevice, const Image& image) {
    const Matrix m = withoutRoundingDust(toDevice);
    if (!isIntegerTranslation(m)) return false;
    const Box box = footprint(m, double(image.width()), double(image.height()), canvas).box;
    if (box.empty()) return true;
    const size_t sourceX = size_t(box.x0 - int(m.tx));
    for (int y = box.y0; y < box.y1; ++y) {
        const uint8_t* in = image.pixels() + size_t(y - int(m.ty)) * image.bytesPerRow() + sourceX;
        std::memcpy(pixelAt(canvas, box.x0, y), in, size_t(box.width()));
    }
    return true;
}

void clear(const Canvas& canvas, const Matrix& unitToDevice) {
    const Matrix m = withoutRoundingDust(unitToDevice);
    const Footprint area = footprint(m, 1, 1, canvas);
    if (area.box.empty()) return;
    const Box& box = area.box;
    if (area.axisAligned) {
        for (int y = box.y0; y < box.y1; ++y)
            std::memset(pixelAt(canvas, box.x0, y), 0, size_t(box.width()) * canvas.pixelBytes);
        return;
    }
    const auto toUnit = inverse(m);
    if (!toUnit) return;
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            const double u = toUnit->x(x + 0.5, y + 0.5), v = toUnit->y(x + 0.5, y + 0.5);
            if (u >= 0 && u < 1 && v >= 0 && v < 1)
                std::memset(pixelAt(canvas, x, y), 0, canvas.pixelBytes);
        }
    }
}

// w x h source units (u right, v down from the top edge) over rectangle r of the drawing space,
// then the CTM, then the flip to buffer rows (top row first).
Matrix sourceToDevice(Rect r, double w, double h, const AffineTransform& ctm, size_t rows) {
    const Matrix place{r.size.width / w,   0,          0,
                       -r.size.height / h, r.origin.x, double(r.origin.y) + r.size.height};
    const Matrix flip{1, 0, 0, -1, 0, double(rows)};
    return affine::concat(affine::concat(place, Matrix::from(ctm)), flip);
}

size_t layoutBytes(BitmapLayout layout) {
    switch (layout) {
        case BitmapLayout::RGBA8888:
        case BitmapLayout::RGBX8888:
            return 4;
        case BitmapLayout::RGB555:
            return 2;
        case BitmapLayout::Gray8:
        case BitmapLayout::Alpha8:
            return 1;
    }
    return 4;
}

std::optional<BitmapLayout> layoutFor(size_t bitsPerComponent, const ColorSpace* space,
                                      uint32_t bitmapInfo) {
    if (bitmapInfo & ~(kBitmapAlphaInfoMask | kBitmapByteOrderMask)) return std::nullopt;
    const auto alpha = ImageAlphaInfo(bitmapInfo & kBitmapAlphaInfoMask);
    const uint32_t order = bitmapInfo & kBitmapByteOrderMask;
    if (!space) {
        if (bitsPerComponent == 8 && alpha == ImageAlphaInfo::Only && order == 0)
            return BitmapLayout::Alpha8;
        return std::nullopt;
    }
    if (space->model() == ColorSpaceModel::Monochrome) {
        if (bitsPerComponent == 8 && alpha == ImageAlphaInfo::None && order == 0)
            return BitmapLayout::Gray8;
        return std::nullopt;
    }
    if (bitsPerComponent == 8 && alpha == ImageAlphaInfo::PremultipliedLast &&
        (order == kBitmapByteOrder32Big || order == 0))
        return BitmapLayout::RGBA8888;
    if (bitsPerComponent == 8 && alpha == ImageAlphaInfo::NoneSkipLast &&
        order == kBitmapByteOrder32Big)
        return BitmapLayout::RGBX8888;
    if (bitsPerComponent == 5 && alpha == ImageAlphaInfo::NoneSkipFirst &&
        order == kBitmapByteOrder16Little)
        return BitmapLayout::RGB555;
    return std::nullopt;
}

}  // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(void* data, size_t width, size_t height,
                                                     size_t bitsPerComponent, size_t bytesPerRow,
                                                     const ColorSpace* space, uint32_t bitmapInfo,
                                                     std::string* error) {
    auto refuse = [error](const std::string& reason) {
        if (error) *error = "BitmapContext: " + reason;
        return nullptr;
    };
    if (!data) return refuse("no buffer");
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return refuse("size " + std::to_string(width) + " x " + std::to_string(height) +
                      " out of range");
    const auto layout = layoutFor(bitsPerComponent, space, bitmapInfo);
    if (!layout) return refuse("unsupported pixel layout");
    if (bytesPerRow < width * layoutBytes(*layout) || bytesPerRow > (size_t{1} << 30))
        return refuse("bytes per row " + std::to_string(bytesPerRow) + " out of range");
    return std::unique_ptr<BitmapContext>(
        new BitmapContext(static_cast<uint8_t*>(data), width, height, bytesPerRow, *layout));
}

BitmapContext::BitmapContext(uint8_t* data, size_t width, size_t height, size_t bytesPerRow,
                             BitmapLayout layout)
    : data_(data), width_(width), height_(height), bytesPerRow_(bytesPerRow), layout_(layout) {}

size_t BitmapContext::bytesPerPixel() const {
    return layoutBytes(layout_);
}

void BitmapContext::scaleCTM(float sx, float sy) {
    ctm_ = AffineTransform::scale(ctm_, sx, sy);
}

void BitmapContext::translateCTM(float tx, float ty) {
    ctm_ = AffineTransform::translate(ctm_, tx, ty);
}

void BitmapContext::rotateCTM(float angle) {
    ctm_ = AffineTransform::rotate(ctm_, angle);
}

void BitmapContext::concatCTM(const AffineTransform& t) {
    ctm_ = AffineTransform::concat(t, ctm_);
}

void BitmapContext::setGrayFillColor(float gray, float alpha) {
    // std::clamp would pass a NaN through.
    fillGray_ = gray >= 0 ? std::min(gray, 1.0f) : 0.0f;
    fillAlpha_ = alpha >= 0 ? std::min(alpha, 1.0f) : 0.0f;
}

namespace {

Canvas canvasOf(uint8_t* data, size_t width, size_t height, size_t stride, BitmapLayout layout) {
    return {data, width, height, stride, layout, layoutBytes(layout)};
}

PixmanImage solidGray(float gray, float alpha) {
    const auto premultiplied = uint16_t(std::lround(double(gray) * alpha * 65535.0));
    const pixman_color_t color{premultiplied, premultiplied, premultiplied,
                               uint16_t(std::lround(double(alpha) * 65535.0))};
    return PixmanImage(pixman_image_create_solid_fill(&color));
}

}  // namespace

void BitmapContext::clearRect(Rect r) {
    clear(canvasOf(data_, width_, height_, bytesPerRow_, layout_),
          sourceToDevice(r, 1, 1, ctm_, height_));
}

void BitmapContext::fillRect(Rect r) {
    PixmanImage solid = solidGray(fillGray_, fillAlpha_);
    uint32_t opaque = 0xFFFFFFFFu;  // a 1 x 1 full-coverage mask, stretched like an image
    PixmanImage coverage(pixman_image_create_bits(PIXMAN_a8, 1, 1, &opaque, 4));
    if (!solid || !coverage) return;
    composite(canvasOf(data_, width_, height_, bytesPerRow_, layout_),
              sourceToDevice(r, 1, 1, ctm_, height_), 1, 1, coverage.get(), solid.get());
}

void BitmapContext::fillMask(Rect r, const Image& mask) {
    PixmanImage solid = solidGray(fillGray_, fillAlpha_);
    PixmanImage coverage = makeSourceImage(mask);
    if (!solid || !coverage) return;
    const double w = double(mask.width()), h = double(mask.height());
    composite(canvasOf(data_, width_, height_, bytesPerRow_, layout_),
              sourceToDevice(r, w, h, ctm_, height_), w, h, coverage.get(), solid.get());
}

void BitmapContext::drawImage(Rect r, const Image& image) {
    const Canvas canvas = canvasOf(data_, width_, height_, bytesPerRow_, layout_);
    const double w = double(image.width()), h = double(image.height());
    const Matrix toDevice = sourceToDevice(r, w, h, ctm_, height_);
    if (layout_ == BitmapLayout::Gray8 && image.pixelLayout() == RawPixelLayout::Gray8 &&
        copyGrayRows(canvas, toDevice, image))
        return;
    PixmanImage source = makeSourceImage(image);
    if (!source) return;
    composite(canvas, toDevice, w, h, source.get(), nullptr);
}

}  // namespace platform
