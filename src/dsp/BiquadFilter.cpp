/*
 * Prepares and runs a one-channel second-order section: states and coefficients share one record,
 * so reset comes before setCoefficients, and the same record must go into each following block to
 * keep the signal continuous.
 */
#include "dsp/BiquadFilter.h"

#include "dsp/SectionKernels.h"

namespace dsp {

template <typename T> void reset(BasicBiquadFilter<T>& filter)
{
    // In field order s1, s2, b0, b1, b2, a0, a1, a2, so the two ones land on b0 and a0.
    filter = BasicBiquadFilter<T>{T(0), T(0), T(1), T(0), T(0), T(1), T(0), T(0)};
}

template <typename T> void setCoefficients(BasicBiquadFilter<T>& filter, const double* inCoefficients)
{
    filter.b0 = static_cast<T>(inCoefficients[0]);
    filter.b1 = static_cast<T>(inCoefficients[1]);
    filter.b2 = static_cast<T>(inCoefficients[2]);
    // Stored but not passed to runBiquad, so the set must already be divided by a0: {2, 0, 0, 2,
    // 0, 0} would double the signal, not pass it.
    filter.a0 = static_cast<T>(inCoefficients[3]);
    filter.a1 = static_cast<T>(inCoefficients[4]);
    filter.a2 = static_cast<T>(inCoefficients[5]);
}

template <typename T> void processBiquad(const T* in, T* out, int inNumFrames, BasicBiquadFilter<T>& filter)
{
    if (inNumFrames <= 0)
        return;
    T s1 = filter.s1;
    T s2 = filter.s2;
    detail::runBiquad(in, out, inNumFrames, filter.b0, filter.b1, filter.b2, filter.a1, filter.a2, s1, s2);
    filter.s1 = s1;
    filter.s2 = s2;
}

template void reset(BiquadFilter&);
template void reset(BiquadFilterDouble&);
template void setCoefficients(BiquadFilter&, const double*);
template void setCoefficients(BiquadFilterDouble&, const double*);
template void processBiquad(const float*, float*, int, BiquadFilter&);
template void processBiquad(const double*, double*, int, BiquadFilterDouble&);

} // namespace dsp
