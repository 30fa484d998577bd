#pragma once
// texture2d compare A B: how far apart two pictures or texture files are, as PSNR per channel and
// over all four, each read as texture2d convert reads it (level 0 of a texture file, a picture
// turned upright), in straight colour.
//
//   texture2d compare A B

namespace texture2d_tool {

// `argv` starts at the word "compare". Prints "R: 41.2 dB", "G: ...", "B: ...", "A: ...",
// "all: ..." ("inf" where they are equal). Exit status 0 when compared, 1 when either cannot be
// read or their sizes differ, 2 for bad options.
int runCompare(int argc, char** argv);

}  // namespace texture2d_tool
