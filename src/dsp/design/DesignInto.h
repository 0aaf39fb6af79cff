// The step every preparation repeats: run a designer at the sample rate and narrow its
// coefficient set into a runtime filter record, coefficient by coefficient.
#pragma once

namespace dsp {

// inDesigner is one of the toolkit's designers (designFirstOrderHighPass, designLowPass,
// designPeak, ...); the record's setCoefficients overload does the narrowing.
template <typename Record, typename Params, typename Coefficients>
void designInto(Record& ioRecord, void (*inDesigner)(const Params&, Coefficients&, double), const Params& inParams,
                double inSampleRate)
{
    Coefficients coefficients{};
    inDesigner(inParams, coefficients, inSampleRate);
    setCoefficients(ioRecord, coefficients.data());
}

} // namespace dsp
