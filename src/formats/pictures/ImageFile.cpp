#include "formats/pictures/ImageFile.h"

#include "core/Bundle.h"

namespace platform {

std::shared_ptr<ImageFile> ImageFile::initWithContentsOfFile(const std::string& path,
                                                             std::string* error,
                                                             FailureKind* kind) {
    ImageOrientation orientation = ImageOrientation::Up;
    auto image = Image::decodeFile(path, error, &orientation, kind);
    if (!image) return nullptr;
    return std::make_shared<ImageFile>(std::move(image), orientation);
}

std::shared_ptr<ImageFile> ImageFile::imageNamed(const std::string& name, std::string* error) {
    std::string why;
    const auto path = Bundle::mainBundle().pathForResource(name, {}, &why);
    if (!path) {
        // An unsafe name is not quoted: one with a NUL byte would print as a different name.
        if (error) *error = why == "no such resource" ? "no resource named \"" + name + "\"" : why;
        return nullptr;
    }
    return initWithContentsOfFile(*path, error);
}

}  // namespace platform
