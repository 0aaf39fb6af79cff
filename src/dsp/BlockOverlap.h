// Whether two channel blocks share memory. Kernels that read several frames before they
// write (four at a time, or both channels of a frame) take that path only where no output
// overlaps an input other than itself; an overlap runs the frame-by-frame order, which
// defines the result.
#pragma once

#include <functional>

namespace dsp {

// Whether [a, a + n) and [b, b + n) share a float. std::less orders any two pointers, also
// into different arrays.
inline bool blocksOverlap(const float* a, const float* b, int n)
{
    const std::less<const float*> before;
    return before(a, b + n) && before(b, a + n);
}

} // namespace dsp
