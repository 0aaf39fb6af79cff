#include "processors/ChipFilters.h"

#include "dsp/design/SecondOrderDesigners.h"

namespace ondrel {

void designChipLowPass(dsp::StereoBiquadFilter& ioSection, double inFrequency, double inQ, float inSampleRate)
{
    const double fs = static_cast<double>(inSampleRate);
    dsp::SecondOrderCoefficients coefficients{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    if (inFrequency < kPassThroughCornerRatio * fs)
        dsp::designLowPass(dsp::SecondOrderPassParams{inFrequency, inQ, 0.0, 0.0}, coefficients, fs);
    dsp::setCoefficients(ioSection, coefficients.data());
}

void processChipSection(const float* const* inChannels, float* const* outChannels, int inNumFrames, int inNumChannels,
                        dsp::StereoBiquadFilter& ioSection)
{
    if (inNumChannels == 1)
        dsp::processBiquadMono(inChannels[0], outChannels[0], inNumFrames, ioSection);
    else if (inNumChannels == 2)
        dsp::processBiquadStereo(inChannels, outChannels, inNumFrames, ioSection);
}

} // namespace ondrel
