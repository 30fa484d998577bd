#pragma once
// Owning handles for the FreeType, HarfBuzz and fontconfig objects the text engine keeps.
// Internal to the text engine: public headers never include this (or the libraries' headers).

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb.h>

#include <memory>

namespace platform::textengine {

template <typename T, void (*Release)(T*)>
struct HandleDeleter {
    void operator()(T* handle) const {
        if (handle) Release(handle);
    }
};

// FT_Face, FT_Size and FT_Library are pointer typedefs; their release functions answer an error
// code, which has nothing useful to say during teardown.
inline void releaseFtLibrary(FT_LibraryRec_* library) {
    FT_Done_FreeType(library);
}
inline void releaseFtFace(FT_FaceRec_* face) {
    FT_Done_Face(face);
}
inline void releaseFtSize(FT_SizeRec_* size) {
    FT_Done_Size(size);
}

using FtLibraryHandle =
    std::unique_ptr<FT_LibraryRec_, HandleDeleter<FT_LibraryRec_, releaseFtLibrary>>;
using FtFaceHandle = std::unique_ptr<FT_FaceRec_, HandleDeleter<FT_FaceRec_, releaseFtFace>>;
using FtSizeHandle = std::unique_ptr<FT_SizeRec_, HandleDeleter<FT_SizeRec_, releaseFtSize>>;

using HbFaceHandle = std::unique_ptr<hb_face_t, HandleDeleter<hb_face_t, hb_face_destroy>>;
using HbFontHandle = std::unique_ptr<hb_font_t, HandleDeleter<hb_font_t, hb_font_destroy>>;
using HbBufferHandle = std::unique_ptr<hb_buffer_t, HandleDeleter<hb_buffer_t, hb_buffer_destroy>>;

using FcPatternHandle = std::unique_ptr<FcPattern, HandleDeleter<FcPattern, FcPatternDestroy>>;
using FcFontSetHandle = std::unique_ptr<FcFontSet, HandleDeleter<FcFontSet, FcFontSetDestroy>>;
using FcObjectSetHandle =
    std::unique_ptr<FcObjectSet, HandleDeleter<FcObjectSet, FcObjectSetDestroy>>;

}  // namespace platform::textengine
