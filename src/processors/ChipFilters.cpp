/*
 * Designs one low-pass section, or leaves it pass-through when the corner is too high for the
 * rate.
 */
#include "processors/ChipFilters.h"

#include "dsp/design/SecondOrderDesigners.h"

namespace ondrel {

void designChipLowPass(dsp::StereoBiquadFilter& ioSection, double inFrequency, double inQ, float inSampleRate)
{
    const double fs = static_cast<double>(inSampleRate);
    dsp::SecondOrderCoefficients coefficients{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    // A 7000 Hz corner is designed only above 1400 Hz; a zero or NaN rate fails the test and keeps
    // the identity.
    if (inFrequency < kPassThroughCornerRatio * fs)
        dsp::designLowPass(dsp::SecondOrderPassParams{inFrequency, inQ, 0.0, 0.0}, coefficients, fs);
    dsp::setCoefficients(ioSection, coefficients.data());
}

} // namespace ondrel
