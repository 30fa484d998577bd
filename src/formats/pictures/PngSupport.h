#pragma once
// What the PNG reader and writer share: libpng's structs, and its errors, which leave by longjmp
// and whose words are kept for the refusal.

#include <png.h>

namespace platform::pngsupport {

// The first error's words; handed to libpng as its error pointer.
struct Message {
    char text[192] = {};
    void set(const char* words);
    // Warnings (ancillary trouble: the pixels are still good) go here when set, while libpng still
    // knows which chunk it is reading.
    void (*onWarning)(png_structp png) = nullptr;
};

// libpng's two structs for one read or one write, destroyed together. False when either could
// not be made.
class Structs {
public:
    enum Direction { Read, Write };
    Structs(Direction direction, Message* message);
    ~Structs();
    Structs(const Structs&) = delete;
    Structs& operator=(const Structs&) = delete;

    explicit operator bool() const { return png && info; }

    png_structp png = nullptr;
    png_infop info = nullptr;

private:
    Direction direction_;
};

}  // namespace platform::pngsupport
