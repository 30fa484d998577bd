/*
 * Loads a picture together with the orientation its decoder reports, either from a path or from a
 * resource name that the main bundle turns into a path. A failed lookup or decode gives null, and
 * the named route ends in the path route.
 */
#include "platform/image/ImageFile.h"

#include "platform/core/Bundle.h"

namespace platform {

std::shared_ptr<ImageFile> ImageFile::initWithContentsOfFile(const std::string& path,
                                                             std::string* error) {
    ImageOrientation orientation = ImageOrientation::Up;
    auto image = Image::decodeFile(path, error, &orientation);
    if (!image) return nullptr;
    return std::make_shared<ImageFile>(std::move(image), orientation);
}

std::shared_ptr<ImageFile> ImageFile::imageNamed(const std::string& name, std::string* error) {
    const auto path = Bundle::mainBundle().pathForResource(name);
    if (!path) {
        if (error) *error = "no resource named \"" + name + "\"";
        return nullptr;
    }
    return initWithContentsOfFile(*path, error);
}

}  // namespace platform
