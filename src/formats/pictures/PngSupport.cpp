/*
 * Routes libpng's errors and warnings to the Message given as its error pointer, and creates and
 * destroys the struct pair with the calls its direction needs. An error's words are stored before
 * the jump, so the caller must have a setjmp in place on the png struct and can read them after
 * landing there.
 */
#include "formats/pictures/PngSupport.h"

#include <cstdio>

namespace platform::pngsupport {
namespace {

[[noreturn]] void onError(png_structp png, png_const_charp words) {
    static_cast<Message*>(png_get_error_ptr(png))->set(words);
    png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp) {
    const auto* message = static_cast<Message*>(png_get_error_ptr(png));
    if (message->onWarning) message->onWarning(png);
}

}  // namespace

void Message::set(const char* words) {
    std::snprintf(text, sizeof text, "%s", words);
}

Structs::Structs(Direction direction, Message* message) : direction_(direction) {
    png = direction == Read
              ? png_create_read_struct(PNG_LIBPNG_VER_STRING, message, onError, onWarning)
              : png_create_write_struct(PNG_LIBPNG_VER_STRING, message, onError, onWarning);
    // If this fails, png stays set while the object tests false, and the destructor still frees
    // png.
    if (png) info = png_create_info_struct(png);
}

Structs::~Structs() {
    if (!png) return;
    if (direction_ == Read)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    else
        png_destroy_write_struct(&png, info ? &info : nullptr);
}

}  // namespace platform::pngsupport
