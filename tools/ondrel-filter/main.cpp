// ondrel-filter: runs one filter designer and prints its result as JSON, for the people
// who tune the filters. See usage() in CommandLine.cpp.
#include "CommandLine.h"

#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/design/FlooredPrototypes.h"
#include "dsp/design/PeakDesigner.h"
#include "dsp/design/SecondOrderDesigners.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using filtertool::Designer;
using filtertool::Request;

// Both vectors keep the numerator in the first half and the denominator in the second, and
// toJson() and the two magnitude functions split them at size() / 2. The powers run in opposite
// directions: digital starts at the constant term, prototype at the highest power of s.
struct Result {
    std::vector<double> digital;   // {b0 … bN, a0 … aN}
    std::vector<double> prototype; // {nN … n0, dN … d0}
    // The names are string literals, so storing bare pointers is enough. A vector of pairs keeps
    // the order of insertion, which is the order in the JSON.
    std::vector<std::pair<const char*, double>> parameters;
};

template <size_t N> std::vector<double> toVector(const std::array<double, N>& inValues)
{
    return {inValues.begin(), inValues.end()};
}

// The chosen designer fills one of two coefficient pairs, first or second order, and that pair is
// copied out at the end. Each case also records the inputs it handed to its designer, so the JSON
// lists the values that shaped this result and not the whole request.
Result design(const Request& inRequest)
{
    const Request& r = inRequest;
    Result out;
    out.parameters.emplace_back("inSampleRate", r.sampleRate);
    out.parameters.emplace_back("mFrequency", r.frequency);
    dsp::FirstOrderCoefficients digital1;
    dsp::FirstOrderAnalogCoefficients prototype1;
    dsp::SecondOrderCoefficients digital2;
    dsp::SecondOrderAnalogCoefficients prototype2;
    switch (r.designer) {
    case Designer::kHighPass:
    case Designer::kLowPass: {
        const dsp::SecondOrderPassParams params{r.frequency, r.q, r.floor, r.outputGainDb};
        if (r.designer == Designer::kHighPass)
            dsp::designHighPass(params, digital2, prototype2, r.sampleRate);
        else
            dsp::designLowPass(params, digital2, prototype2, r.sampleRate);
        out.parameters.insert(out.parameters.end(),
                              {{"mQ", r.q}, {"mFloor", r.floor}, {"mOutputGainDb", r.outputGainDb}});
        break;
    }
    // This designer takes no floor and returns no analog prototype, so the prototype comes from a
    // separate call with the floor fixed at 0, and mFloor is left out of the reported parameters.
    case Designer::kPrewarpedHighPass:
        dsp::designPrewarpedHighPass(r.frequency, r.q, r.outputGainDb, digital2, r.sampleRate);
        // The classic high-pass that the prewarped design reproduces exactly at its corner.
        dsp::analogHighPass({r.frequency, r.q, 0., r.outputGainDb}, prototype2);
        out.parameters.insert(out.parameters.end(), {{"mQ", r.q}, {"mOutputGainDb", r.outputGainDb}});
        break;
    case Designer::kPeak:
        dsp::designPeak({r.frequency, r.q, r.gainDb, r.outputGainDb}, digital2, prototype2, r.sampleRate);
        out.parameters.insert(out.parameters.end(),
                              {{"mQ", r.q}, {"mGainDb", r.gainDb}, {"mOutputGainDb", r.outputGainDb}});
        break;
    case Designer::kFirstOrderHighPass:
    case Designer::kFirstOrderLowPass: {
        const dsp::FirstOrderPassParams params{r.frequency, r.floor, r.gainDb};
        if (r.designer == Designer::kFirstOrderHighPass)
            dsp::designFirstOrderHighPass(params, digital1, prototype1, r.sampleRate);
        else
            dsp::designFirstOrderLowPass(params, digital1, prototype1, r.sampleRate);
        out.parameters.insert(out.parameters.end(), {{"mFloor", r.floor}, {"mGainDb", r.gainDb}});
        break;
    }
    case Designer::kHighShelf:
    case Designer::kLowShelf: {
        const dsp::ShelfParams params{r.frequency, r.gainDb, r.shelfMode, r.outputGainDb};
        if (r.designer == Designer::kHighShelf)
            dsp::designFirstOrderHighShelf(params, digital1, prototype1, r.sampleRate);
        else
            dsp::designFirstOrderLowShelf(params, digital1, prototype1, r.sampleRate);
        // The parameter list holds doubles, so the shelf mode is cast and printed as its number.
        out.parameters.insert(out.parameters.end(), {{"mGainDb", r.gainDb},
                                                     {"mShelfMode", static_cast<double>(r.shelfMode)},
                                                     {"mOutputGainDb", r.outputGainDb}});
        break;
    }
    }
    // This list must name exactly the designers whose cases fill digital1 and prototype1. A
    // first-order designer missing here would report the second-order pair, which its case did not
    // write.
    const bool firstOrder = r.designer == Designer::kFirstOrderHighPass || r.designer == Designer::kFirstOrderLowPass ||
                            r.designer == Designer::kHighShelf || r.designer == Designer::kLowShelf;
    out.digital = firstOrder ? toVector(digital1) : toVector(digital2);
    out.prototype = firstOrder ? toVector(prototype1) : toVector(prototype2);
    return out;
}

// 20·log10 |H(e^{jω})| of {b0 … bN, a0 … aN} at inFrequency Hz.
double digitalMagnitudeDb(const std::vector<double>& inSet, double inFrequency, double inSampleRate)
{
    // Six values give count 3: b is at 0 to 2 and a at 3 to 5, so one loop can sum both
    // polynomials.
    const size_t count = inSet.size() / 2;
    // One sample of delay at this frequency. For 12000 Hz at a rate of 48000 the angle is -π/2 and
    // zInverse is -j; the loop multiplies power by it to step from z^0 to z^-1, z^-2 and so on.
    const std::complex<double> zInverse = std::polar(1., -6.283185307179586 * inFrequency / inSampleRate);
    std::complex<double> numerator = 0., denominator = 0., power = 1.;
    for (size_t k = 0; k < count; ++k) {
        numerator += inSet[k] * power;
        denominator += inSet[count + k] * power;
        power *= zInverse;
    }
    // A numerator of exactly zero gives minus infinity here, which number() turns into null.
    return 20. * std::log10(std::abs(numerator) / std::abs(denominator));
}

// 20·log10 |H(jω)| of {nN … n0, dN … d0} at ω = 2π·inFrequency.
double analogMagnitudeDb(const std::vector<double>& inSet, double inFrequency)
{
    const size_t count = inSet.size() / 2;
    const std::complex<double> s(0., 6.283185307179586 * inFrequency);
    std::complex<double> numerator = 0., denominator = 0.;
    // Horner's scheme, which needs the highest power first: {n2, n1, n0} becomes n2, then n2·s +
    // n1, then n2·s² + n1·s + n0.
    for (size_t k = 0; k < count; ++k) {
        numerator = numerator * s + inSet[k];
        denominator = denominator * s + inSet[count + k];
    }
    return 20. * std::log10(std::abs(numerator) / std::abs(denominator));
}

// A JSON number with 17 significant digits; JSON has no infinities or NaN: null.
std::string number(double inValue)
{
    if (!std::isfinite(inValue))
        return "null";
    // The longest result has 24 characters (sign, 17 digits, point, and an exponent such as
    // e-308), so the text and its terminator fit.
    char text[32];
    std::snprintf(text, sizeof(text), "%.17g", inValue);
    return text;
}

std::string array(const double* inValues, size_t inCount)
{
    std::string out = "[";
    for (size_t i = 0; i < inCount; ++i)
        out += (i ? ", " : "") + number(inValues[i]);
    return out + "]";
}

std::string toJson(const Request& inRequest, const Result& inResult)
{
    // Digital and prototype come from the same order of filter, so one half serves to split both.
    const size_t half = inResult.digital.size() / 2;
    std::string out = "{\n  \"designer\": \"" + inRequest.designerName + "\",\n  \"parameters\": {";
    // The std::string around the separator is needed because two character pointers cannot be
    // added with +.
    for (size_t i = 0; i < inResult.parameters.size(); ++i)
        out += std::string(i ? ", " : "") + "\"" + inResult.parameters[i].first +
               "\": " + number(inResult.parameters[i].second);
    out += "},\n";
    out += "  \"digital\": {\"b\": " + array(inResult.digital.data(), half) +
           ", \"a\": " + array(inResult.digital.data() + half, half) + "},\n";
    out += "  \"analog\": {\"n\": " + array(inResult.prototype.data(), half) +
           ", \"d\": " + array(inResult.prototype.data() + half, half) + "}";
    // The response block appears only when frequencies were asked for. Each entry sets the digital
    // and analog levels side by side, so the difference between them is the error of the digital
    // design at that frequency.
    if (!inRequest.at.empty()) {
        out += ",\n  \"response\": [";
        for (size_t i = 0; i < inRequest.at.size(); ++i) {
            const double f = inRequest.at[i];
            out += std::string(i ? "," : "") + "\n    {\"frequency\": " + number(f) +
                   ", \"digitalDb\": " + number(digitalMagnitudeDb(inResult.digital, f, inRequest.sampleRate)) +
                   ", \"analogDb\": " + number(analogMagnitudeDb(inResult.prototype, f)) + "}";
        }
        out += "\n  ]";
    }
    return out + "\n}\n";
}

} // namespace

int main(int argc, char** argv)
{
    const filtertool::ParseResult parsed =
        filtertool::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Help is tested before the request, so asking for it exits with 0 even when no request was
    // built. A failed parse exits with 2 and leaves standard output empty.
    if (parsed.help) {
        std::cout << filtertool::usage();
        return 0;
    }
    if (!parsed.request) {
        std::cerr << parsed.error << "\n";
        return 2;
    }
    // Reports raised while designing go to standard error through the reporter.
    const Result result = design(*parsed.request);
    std::cout << toJson(*parsed.request, result);
    return 0;
}
