#pragma once
// A decoded image file together with the orientation its pixels are stored in.

#include <memory>
#include <string>

#include "raster/Image.h"

namespace platform {

class ImageFile {
public:
    // Null when the file is missing or not a decodable image; the reason goes to *error, its
    // kind to *kind.
    static std::shared_ptr<ImageFile> initWithContentsOfFile(const std::string& path,
                                                             std::string* error = nullptr,
                                                             FailureKind* kind = nullptr);
    // The main bundle's resource of exactly this name (extension included); null if none.
    static std::shared_ptr<ImageFile> imageNamed(const std::string& name,
                                                 std::string* error = nullptr);

    const std::shared_ptr<Image>& image() const { return image_; }  // never null
    // The orientation stored in the file (EXIF data or a TIFF tag); Up for a file without one.
    ImageOrientation imageOrientation() const { return orientation_; }

    ImageFile(std::shared_ptr<Image> image, ImageOrientation orientation)
        : image_(std::move(image)), orientation_(orientation) {}

private:
    std::shared_ptr<Image> image_;
    ImageOrientation orientation_;
};

}  // namespace platform
