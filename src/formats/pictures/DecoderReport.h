#pragma once
// What every decoder reports besides the picture: a refusal as one line that names the format
// ("GIF: no colour table") with its kind, and the orientation, Up unless the file says otherwise.

#include <cstddef>
#include <string>
#include <utility>

#include "core/Failure.h"
#include "raster/Image.h"

namespace platform {

class DecoderReport {
public:
    // The orientation is set to Up at once, so that every way out leaves it set.
    DecoderReport(std::string format, std::string* error, ImageOrientation* orientation,
                  FailureKind* kind = nullptr)
        : format_(std::move(format)), error_(error), orientation_(orientation), kind_(kind) {
        if (orientation_) *orientation_ = ImageOrientation::Up;
    }

    // No picture: `why`, after the format's name, in *error, and its kind in *kind.
    std::nullptr_t refuse(const std::string& why, FailureKind kind = FailureKind::Corrupt) const {
        if (error_) *error_ = format_ + ": " + why;
        setFailureKind(kind_, kind);
        return nullptr;
    }
    std::nullptr_t refuse(const Failure& why) const { return refuse(why.reason, why.kind); }

    void setOrientation(ImageOrientation orientation) const {
        if (orientation_) *orientation_ = orientation;
    }

private:
    std::string format_;
    std::string* error_;
    ImageOrientation* orientation_;
    FailureKind* kind_;
};

}  // namespace platform
