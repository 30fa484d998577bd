#pragma once
// The tests' contexts of every kind: the platform's offscreen contexts, under the tests' names.

#include "gl/OffscreenContext.h"

namespace test_support {

using AnyContext = platform::OffscreenContext;
using platform::kAllContextKinds;
using platform::Rgba;

}  // namespace test_support
