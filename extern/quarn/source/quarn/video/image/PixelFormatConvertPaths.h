#pragma once

namespace quarn {
namespace video {
namespace pixel_format {

// The vector row kernels of convert are chosen once from the processor's
// features. Switching them off gives the scalar loops, which are the
// reference the vector kernels must match byte for byte.
void setVectorPathsEnabled(bool enabled);
// True when convert may use them: enabled and the processor has SSSE3.
bool vectorPathsAvailable();
// The AVX2 kernels, on top of the SSSE3 ones: switching them off leaves the
// SSSE3 kernels, so that both can be checked on one machine.
void setWideVectorPathsEnabled(bool enabled);
// True when convert may use them: vector paths available, enabled, and the
// processor (and system) has AVX2.
bool wideVectorPathsAvailable();

} // namespace pixel_format
} // namespace video
} // namespace quarn
