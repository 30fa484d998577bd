#pragma once
// What the shared library exports: the public classes and functions, nothing else. Everything
// inside the library is built with hidden visibility.

#if defined(__GNUC__) || defined(__clang__)
#define TEXTURE2D_API __attribute__((visibility("default")))
#else
#define TEXTURE2D_API
#endif
