#pragma once
// Keeps subnormal floats out of the audio path.
//
// The host-call guard runs the audio thread with flush-to-zero, but nothing
// may rely on it: a subnormal sample costs a hundred cycles in every later
// operation on most x86 cores. Every DSP block of ours therefore writes its
// output samples through flushDenormal, which changes only values smaller
// than the smallest normal float (and so agrees with what flush-to-zero
// would have produced).

#include <cfloat>
#include <cmath>

namespace vexil::dsp {

// x, or 0 when |x| is below the smallest normal float. NaN passes through.
inline float flushDenormal(float x) {
    return std::fabs(x) < FLT_MIN ? 0.0f : x;
}

}  // namespace vexil::dsp
