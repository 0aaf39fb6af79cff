/*
 * Holds samples, states and coefficients in double throughout, so nothing is rounded to float
 * between blocks.
 */
#include "dsp/BiquadFilterDouble.h"

#include "dsp/SectionKernels.h"

namespace dsp {

void reset(BiquadFilterDouble& filter)
{
    filter = BiquadFilterDouble{0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

void setCoefficients(BiquadFilterDouble& filter, const double* inCoefficients)
{
    filter.b0 = inCoefficients[0];
    filter.b1 = inCoefficients[1];
    filter.b2 = inCoefficients[2];
    filter.a0 = inCoefficients[3];
    filter.a1 = inCoefficients[4];
    filter.a2 = inCoefficients[5];
}

void processBiquad(const double* in, double* out, int inNumFrames, BiquadFilterDouble& filter)
{
    if (inNumFrames <= 0)
        return;
    double s1 = filter.s1;
    double s2 = filter.s2;
    detail::runBiquad(in, out, inNumFrames, filter.b0, filter.b1, filter.b2, filter.a1, filter.a2, s1, s2);
    // Without this write-back the next block would resume from old states, and a signal cut into
    // blocks would differ from one run whole.
    filter.s1 = s1;
    filter.s2 = s2;
}

} // namespace dsp
