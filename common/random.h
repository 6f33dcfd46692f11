#pragma once
#include <functional>

namespace kv {
// A random source yielding uniform numbers in [0, 1); rules take it as a parameter.
using Rand = std::function<double()>;
// Process-wide source for the application (not for tests).
Rand systemRand();
}  // namespace kv
