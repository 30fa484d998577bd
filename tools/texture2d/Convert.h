#pragma once
// texture2d convert: writes texture files (KTX 1.1 or KTX 2.0) from anything the library reads.
//
//   texture2d convert IN... (-o OUT.ktx|OUT.ktx2 | --output-dir DIR [--container ktx|ktx2])
//                     [--format NAME] [--mipmaps] [--premultiply] [--zstd] [--orientation N]

namespace texture2d_tool {

// `argv` starts at the word "convert". The exit status: 0 every file written, 1 any not, 2 bad
// options. Needs no GL context.
int runConvert(int argc, char** argv);

}  // namespace texture2d_tool
