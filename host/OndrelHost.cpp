#include "ondrel/host/OndrelHost.h"

#include "FiniteSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__)
#    define ONDREL_COLD __attribute__((cold, noinline))
#else
#    define ONDREL_COLD __declspec(noinline)
#endif

namespace ondrel::host {

namespace {

constexpr int kMaxBlock = 32;                 // the engine's largest block
constexpr double kModulationRoomMs = 50.0;    // the models' delay wow stays within a few ms
constexpr int kFlangerRingFrames = 4096;      // the flanger's delay ring
constexpr int kFlangerBlockOffset = 32;       // the flanger reads at least one full block back
constexpr double kProcessorFadeSeconds = 0.1; // ten of the processors' 10 ms mix time constants
constexpr double kMixTimeConstantSeconds = 0.010;
constexpr float kMixSnap = 1e-6f; // a gliding mix this close to its setting takes it
// Shortest time between two recoveries. A record that goes bad again at once (huge finite
// input overflows Digital and Tape within a block) would otherwise have the engine
// prepared at every block, far more work than real time allows; in between, such blocks
// only lose their wet signal.
constexpr double kRecoveryHoldSeconds = 0.1;
constexpr int kNumColourStates = 3;
constexpr double kPi = 3.14159265358979323846;
// A switch of model, colour state or placement, or a processor turned on, crossfades for
// this long. Measured with the click test (HostSwitchTests.cpp: the roughest second
// difference against renders without the switch): without fades up to 420x; with 5, 10
// and 20 ms fades the switches into BBD still stood out (1.39, 1.29, 1.09x); from 30 ms
// every switch stays within the spread of Tape's own noise (1.4x). Longer only blurs it.
constexpr double kSwitchFadeSeconds = 0.030;

using ControlMethod = void (IOndrelEngine::*)(const float* const*, double* const*, double* const*, const void*, bool,
                                              int, int, int);
using AudioMethod = void (IOndrelEngine::*)(const float* const*, const float* const*, const float*, const float*,
                                            float* const*, int, int, int);

struct ModelEntry {
    const char* name;
    const char* title;
    ControlMethod control;
    AudioMethod audio;
};

constexpr ModelEntry kModelTable[kNumModels] = {
    {"clean", "Clean", &IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio},
    {"digital", "Digital", &IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio},
    {"echorec", "Echorec", &IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio},
    {"bbd", "BBD", &IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio},
    {"lofi", "Lofi", &IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio},
    {"tape", "Tape", &IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio},
};

// The processors in chain order.
enum Processor { kPitch, kDetune, kChorus, kFlanger, kNumProcessors };

bool processorEnabled(const HostSettings& settings, int processor)
{
    switch (processor) {
    case kPitch:
        return settings.pitch.enabled;
    case kDetune:
        return settings.detune.enabled;
    case kChorus:
        return settings.chorus.enabled;
    default:
        return settings.flanger.enabled;
    }
}

// Block-sized channel buffers with the pointer arrays the interface takes.
struct Channels {
    float data[2][kMaxBlock];
    float* ptr[2] = {data[0], data[1]};
};

// The gains of the incoming side of a fade over the next n frames, `left` of `total`
// frames still to run: a raised cosine from 0 to 1, whose slope starts and ends at 0.
void fadeGains(int total, int left, int n, float* gains)
{
    for (int k = 0; k < n; ++k) {
        const int done = total - left + k + 1;
        gains[k] = done <= 0      ? 0.0f
                   : done >= total ? 1.0f
                                   : static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(done) / total));
    }
}

// a = (1 - g) x from + g x a, frame by frame.
void fadeFrom(const Channels& from, const float* gains, Channels& a, int channels, int n)
{
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < n; ++k)
            a.data[c][k] = from.data[c][k] + gains[k] * (a.data[c][k] - from.data[c][k]);
}

// One call of processor p.
void callProcessor(Host& host, int p, const float* const* in, float* const* out, int n, int instance, bool enabled)
{
    const HostSettings& s = host.settings;
    IOndrelEngine& e = *host.engine;
    const int channels = host.numChannels;
    switch (p) {
    case kPitch:
        e.processPitchShift(in, out, channels, n, host.position, instance, enabled, s.pitch.semitones, s.pitch.mix);
        break;
    case kDetune:
        e.processDetune(in, out, channels, n, host.position, instance, enabled, s.detune.cents, s.detune.mix);
        break;
    case kChorus:
        e.processChorus(in, out, channels, n, host.position, instance, enabled, s.chorus.preset, s.chorus.mix);
        break;
    default:
        e.processFlanger(in, out, channels, n, host.position, instance, enabled, s.flanger.rate, s.flanger.depth,
                         s.flanger.feedback, s.flanger.mix);
        break;
    }
}

// Runs the processors that are on (or fading out) over `signal`, in chain order, on
// `instance` (one per placement, so that both can run while the placement changes).
// Returns the buffer holding the result: `signal` itself or `spare`. A processor turned on
// from rest fades in from its input; one turned off is called disabled for 100 ms while
// the engine fades its wet signal out, and then for one more fade while its input falls.
Channels* runProcessors(Host& host, Channels* signal, Channels* spare, int n, int instance)
{
    const HostSettings& s = host.settings;
    const int channels = host.numChannels;
    for (int p = 0; p < kNumProcessors; ++p) {
        const bool enabled = processorEnabled(s, p);
        if (!enabled && host.processorFadeFrames[p] <= 0)
            continue;
        if (!enabled && host.processorFadeFrames[p] <= host.switchFadeFrames) {
            // Faded out: its input fades to silence for its rings alone (the output, its
            // input passed through, is not needed), so that they end in silence rather
            // than mid-wave, and a later switch on finds no step in them.
            float gains[kMaxBlock];
            fadeGains(host.switchFadeFrames, host.processorFadeFrames[p], n, gains);
            Channels discarded;
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < n; ++k)
                    spare->data[c][k] = (1.0f - gains[k]) * signal->data[c][k];
            callProcessor(host, p, spare->ptr, discarded.ptr, n, instance, false);
            continue;
        }
        for (int c = 0; c < channels; ++c)
            std::memset(spare->data[c], 0, sizeof(float) * static_cast<size_t>(n));
        const float* const* in = signal->ptr;
        float* const* out = spare->ptr;
        const bool fadingIn = host.processorFadeInLeft[p] > 0;
        float gains[kMaxBlock];
        Channels rampedInput;
        if (fadingIn) {
            // Its input fades in as well, so that what its rings record rises from silence
            // rather than starting mid-wave.
            fadeGains(host.switchFadeFrames, host.processorFadeInLeft[p], n, gains);
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < n; ++k)
                    rampedInput.data[c][k] = gains[k] * signal->data[c][k];
            in = rampedInput.ptr;
        }
        callProcessor(host, p, in, out, n, instance, enabled);
        if (fadingIn)
            fadeFrom(*signal, gains, *spare, channels, n);
        std::swap(signal, spare);
    }
    return signal;
}

// The processors' fades move on by one block, after every chain has run.
void advanceProcessorFades(Host& host, int n)
{
    for (int p = 0; p < kNumProcessors; ++p) {
        if (!processorEnabled(host.settings, p))
            host.processorFadeFrames[p] -= std::min(std::max(host.processorFadeFrames[p], 0), n);
        host.processorFadeInLeft[p] -= std::min(host.processorFadeInLeft[p], n);
    }
}

// The processor instance each placement runs on.
int placementInstance(Placement placement)
{
    return placement == Placement::WetOutput ? 0 : 1;
}

// Starts, or turns round, the fades towards the settings' model, colour state and placement
// at the start of a block. A fade to another record that arrives while one runs waits for
// its end (the newest settings win), so that no more than two records ever run; a switch
// back to the record fading out turns the fade round from where it stands.
ONDREL_COLD void beginSwitches(Host& host)
{
    const Model model = host.settings.model;
    const int colour = host.settings.colour;
    const Placement placement = host.settings.placement;
    if (!host.started) {
        // Nothing rings yet: the first block takes its settings at once.
        host.model = model;
        host.colour = colour;
        host.placement = placement;
        host.modelFadeLeft = host.placementFadeLeft = host.placementTailLeft = 0;
        return;
    }
    if (model != host.model || colour != host.colour) {
        if (host.modelFadeLeft > 0 && model == host.fadingModel && colour == host.fadingColour) {
            std::swap(host.model, host.fadingModel);
            std::swap(host.colour, host.fadingColour);
            host.modelFadeLeft = host.switchFadeFrames - host.modelFadeLeft;
        } else if (host.modelFadeLeft == 0) {
            host.fadingModel = host.model;
            host.fadingColour = host.colour;
            host.model = model;
            host.colour = colour;
            host.modelFadeLeft = host.switchFadeFrames;
            // The record may hold positions from long ago: its delays start at their targets.
            host.restartSmoothing = true;
        }
    }
    if (placement != host.placement) {
        host.placement = placement;
        host.placementFadeLeft = host.switchFadeFrames - host.placementFadeLeft;
        host.placementTailLeft = 0;
    }
}

// Starts the engine and the lines over after its results turned non-finite. A plain
// reset() would not do: it leaves the Echorec, BBD and Tape filters passing their input
// until the next setSampleRate, which resets as well. The lines are cleared whole: besides
// this block's writes they may hold huge (finite) samples from a record on its way to
// overflowing.
void recover(Host& host)
{
    host.engine->setSampleRate(host.sampleRate);
    for (DelayLine& line : host.lines)
        resetDelayLine(line);
    host.restartSmoothing = true;
    // Every record starts over: there is nothing left to fade from.
    host.modelFadeLeft = 0;
    host.recoveryHoldFrames = static_cast<int>(std::ceil(kRecoveryHoldSeconds * host.sampleRate));
    ++host.recoveries;
}

// The record switched from runs on beside the new one for the fade, its smoothing and
// filters going on from where they were, on the same lines: each reads at its own
// positions and forms its own signal to write, and both the reads and the writes are
// blended into `returned` and `first`. Returns whether its positions were finite.
ONDREL_COLD bool runFadingRecord(Host& host, const float* const* in, const float* const* timePtr,
                                 const float* feedback, const float* drive, Channels& returned, Channels& first, int n)
{
    IOndrelEngine& e = *host.engine;
    const int channels = host.numChannels;
    const size_t bytes = sizeof(float) * static_cast<size_t>(n);
    bool healthy = true;
    const ModelEntry& fading = kModelTable[static_cast<int>(host.fadingModel)];
    double oldPositions[2][kMaxBlock] = {};
    double oldModulations[2][kMaxBlock] = {};
    double* oldPositionPtr[2] = {oldPositions[0], oldPositions[1]};
    double* oldModulationPtr[2] = {oldModulations[0], oldModulations[1]};
    (e.*fading.control)(timePtr, oldPositionPtr, oldModulationPtr, nullptr, false, channels, n,
                        host.fadingColour);
    Channels oldReturned, oldFirst;
    for (int c = 0; c < channels; ++c) {
        healthy &= readDelayLineBlock(host.lines[c], oldPositions[c], oldModulations[c], oldReturned.data[c], n);
        std::memset(oldFirst.data[c], 0, bytes);
    }
    (e.*fading.audio)(in, oldReturned.ptr, feedback, drive, oldFirst.ptr, channels, n, host.fadingColour);
    float gains[kMaxBlock];
    fadeGains(host.switchFadeFrames, host.modelFadeLeft, n, gains);
    fadeFrom(oldReturned, gains, returned, channels, n);
    fadeFrom(oldFirst, gains, first, channels, n);
    host.modelFadeLeft -= std::min(host.modelFadeLeft, n);
    return healthy;
}

// Both placements run, each on its own processor instances, and their results are blended
// (into `returned` for the wet signal); the blended write goes into the lines. Returns the
// written signal, which may lie in loopIn or loopSpare.
ONDREL_COLD const Channels* runPlacementFade(Host& host, const Channels& first, Channels& returned, Channels& loopIn,
                                             Channels& loopSpare, int n)
{
    const int channels = host.numChannels;
    // `loop` is the weight of the feedback-loop placement.
    float loop[kMaxBlock];
    fadeGains(host.switchFadeFrames, host.placementFadeLeft, n, loop);
    if (host.placement == Placement::WetOutput)
        for (int k = 0; k < n; ++k)
            loop[k] = 1.0f - loop[k];
    // The chains work on copies (a chain may return either of its buffers), so that the
    // unprocessed signals remain for the blend. The incoming chain's input fades in with
    // it, so that what its rings record rises from silence rather than starting mid-wave.
    Channels wetIn, wetSpare;
    const bool toLoop = host.placement == Placement::FeedbackLoop;
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < n; ++k) {
            loopIn.data[c][k] = toLoop ? loop[k] * first.data[c][k] : first.data[c][k];
            wetIn.data[c][k] = toLoop ? returned.data[c][k] : (1.0f - loop[k]) * returned.data[c][k];
        }
    Channels* written = runProcessors(host, &loopIn, &loopSpare, n, placementInstance(Placement::FeedbackLoop));
    fadeFrom(first, loop, *written, channels, n);
    for (int c = 0; c < channels; ++c)
        writeDelayLine(host.lines[c], written->data[c], n);
    Channels* processedWet = runProcessors(host, &wetIn, &wetSpare, n, placementInstance(Placement::WetOutput));
    // The wet placement's share is 1 - loop.
    fadeFrom(*processedWet, loop, returned, channels, n);
    host.placementFadeLeft -= std::min(host.placementFadeLeft, n);
    if (host.placementFadeLeft == 0)
        host.placementTailLeft = host.switchFadeFrames;
    return written;
}

// The placement left behind runs on for one more fade, its input falling to silence and
// its output unused, so that its rings end in silence rather than mid-wave: a later switch
// back finds no step in them.
ONDREL_COLD void runPlacementTail(Host& host, const Channels& first, const Channels& returned, int n)
{
    const bool fromLoop = host.placement == Placement::WetOutput;
    const Channels& source = fromLoop ? first : returned;
    float gains[kMaxBlock];
    fadeGains(host.switchFadeFrames, host.placementTailLeft, n, gains);
    Channels tailIn, tailSpare;
    for (int c = 0; c < host.numChannels; ++c)
        for (int k = 0; k < n; ++k)
            tailIn.data[c][k] = (1.0f - gains[k]) * source.data[c][k];
    runProcessors(host, &tailIn, &tailSpare, n,
                  placementInstance(fromLoop ? Placement::FeedbackLoop : Placement::WetOutput));
    host.placementTailLeft -= std::min(host.placementTailLeft, n);
}

// One engine block of n <= kMaxBlock frames.
void processBlock(Host& host, const float* const* inOriginal, float* const* out, int n)
{
    const HostSettings& settings = host.settings;
    if (!host.started || settings.model != host.model || settings.colour != host.colour ||
        settings.placement != host.placement)
        beginSwitches(host);
    const ModelEntry& model = kModelTable[static_cast<int>(host.model)];
    IOndrelEngine& e = *host.engine;
    const int channels = host.numChannels;
    const int colour = host.colour;
    const size_t bytes = sizeof(float) * static_cast<size_t>(n);

    // A NaN or infinity would stay in the engine's filters: such samples go in as 0.
    Channels finiteInput;
    const float* in[2] = {inOriginal[0], channels > 1 ? inOriginal[1] : nullptr};
    for (int c = 0; c < channels; ++c)
        if (!allFinite(in[c], n)) {
            host.replacedInputs += copyFinite(in[c], finiteInput.data[c], n);
            in[c] = finiteInput.data[c];
        }

    // Cleared first so that a method which leaves an output untouched yields silence
    // rather than whatever the stack held.
    double positions[2][kMaxBlock] = {};
    double modulations[2][kMaxBlock] = {};
    double* positionPtr[2] = {positions[0], positions[1]};
    double* modulationPtr[2] = {modulations[0], modulations[1]};
    const float* timePtr[2] = {host.delayTimes[0], host.delayTimes[1]};
    (e.*model.control)(timePtr, positionPtr, modulationPtr, nullptr, host.restartSmoothing, channels, n, colour);
    host.restartSmoothing = false;

    // From here on a non-finite value means a poisoned record: the block goes on, outputs
    // its dry part only, and the engine starts over at its end. The read checks the delay
    // positions as it goes.
    bool healthy = true;
    Channels returned;
    for (int c = 0; c < channels; ++c)
        healthy &= readDelayLineBlock(host.lines[c], positions[c], modulations[c], returned.data[c], n);

    Channels first, second;
    for (int c = 0; c < channels; ++c)
        std::memset(first.data[c], 0, bytes);
    const float feedback[2] = {host.settings.feedback, host.settings.feedback};
    const float drive[2] = {host.settings.drive, host.settings.drive};
    (e.*model.audio)(in, returned.ptr, feedback, drive, first.ptr, channels, n, colour);

    if (host.modelFadeLeft > 0)
        healthy &= runFadingRecord(host, in, timePtr, feedback, drive, returned, first, n);

    Channels* wet = &returned;
    const Channels* written = &first;
    // For a placement fade: the buffers of its loop chain, which `written` may point into.
    Channels loopIn, loopSpare;
    if (host.placementFadeLeft > 0) {
        written = runPlacementFade(host, first, returned, loopIn, loopSpare, n);
    } else {
        if (host.placementTailLeft > 0)
            runPlacementTail(host, first, returned, n);
        if (host.placement == Placement::FeedbackLoop) {
            written = runProcessors(host, &first, &second, n, placementInstance(Placement::FeedbackLoop));
            for (int c = 0; c < channels; ++c)
                writeDelayLine(host.lines[c], written->data[c], n);
        } else {
            for (int c = 0; c < channels; ++c)
                writeDelayLine(host.lines[c], first.data[c], n);
            wet = runProcessors(host, &returned, &second, n, placementInstance(Placement::WetOutput));
        }
    }
    advanceProcessorFades(host, n);
    // The written signal is checked as well, so that a record gone bad is caught at once
    // rather than when its first NaN comes round the line. (The wet signal is checked
    // before the mix, not in it: the output may share the input's buffer, and the dry part
    // must still be there for a block found bad.)
    for (int c = 0; c < channels; ++c)
        healthy = healthy && allFinite(written->data[c], n) && allFinite(wet->data[c], n);
    if (!healthy)
        for (int c = 0; c < channels; ++c)
            std::memset(wet->data[c], 0, bytes);

    const float target = host.settings.mix;
    if (!host.started)
        host.mix = target;
    host.started = true;
    if (host.mix == target) {
        const float dryGain = 1.0f - target;
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                out[c][k] = dryGain * in[c][k] + target * wet->data[c][k];
    } else {
        float mix[kMaxBlock];
        for (int k = 0; k < n; ++k) {
            // Close to the target a step rounds to nothing and the glide would stall short.
            const float next = host.mix + (target - host.mix) * host.mixCoefficient;
            host.mix = next == host.mix || std::fabs(target - next) < kMixSnap ? target : next;
            mix[k] = host.mix;
        }
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                out[c][k] = (1.0f - mix[k]) * in[c][k] + mix[k] * wet->data[c][k];
    }
    // A host may locate the timeline anywhere, INT64_MAX included: it wraps as the host's
    // own counter would, instead of overflowing.
    host.position = static_cast<int64_t>(static_cast<uint64_t>(host.position) + static_cast<uint64_t>(n));
    host.recoveryHoldFrames -= std::min(host.recoveryHoldFrames, n);
    if (!healthy && host.recoveryHoldFrames == 0)
        recover(host);
}

// x within [low, high]; NaN, which has no nearest value, gives `fallback`.
float limit(float x, float low, float high, float fallback)
{
    return std::isnan(x) ? fallback : std::clamp(x, low, high);
}

} // namespace

const char* modelName(Model inModel)
{
    return kModelTable[static_cast<int>(inModel)].name;
}

const char* modelTitle(Model inModel)
{
    return kModelTable[static_cast<int>(inModel)].title;
}

bool parseModelName(const char* inName, Model& outModel)
{
    for (int m = 0; m < kNumModels; ++m)
        if (std::strcmp(inName, kModelTable[m].name) == 0) {
            outModel = static_cast<Model>(m);
            return true;
        }
    return false;
}

bool flangerFits(const FlangerSettings& inSettings, int inSampleRate)
{
    if (!(inSettings.rate > 0.0f) || 2.0 * inSettings.rate >= inSampleRate)
        return false;
    // The sweep the flanger derives from depth and rate, in samples (plus one for its
    // interpolation's second point).
    const double sweepMs = (inSettings.depth * 3.5 + 0.5) / inSettings.rate;
    const double sweep = sweepMs * 0.001 * inSampleRate;
    return kFlangerBlockOffset + sweep + 1.0 < kFlangerRingFrames;
}

FlangerSettings fitFlanger(const FlangerSettings& inSettings, int inSampleRate)
{
    FlangerSettings fitted = inSettings;
    if (flangerFits(fitted, inSampleRate) || inSampleRate <= 0)
        return fitted;
    const double halfRate = 0.5 * inSampleRate;
    if (!(fitted.rate > 0.0f))
        fitted.rate = kMinFlangerRateHz;
    while (2.0 * fitted.rate >= inSampleRate)
        fitted.rate = std::nextafter(std::min(fitted.rate, static_cast<float>(halfRate)), 0.0f);
    if (flangerFits(fitted, inSampleRate))
        return fitted;
    // Longest sweep the ring holds, in ms: the inverse of flangerFits()'s sum.
    const double sweepMs = (kFlangerRingFrames - kFlangerBlockOffset - 2.0) / (0.001 * inSampleRate);
    fitted.depth = static_cast<float>(std::clamp((sweepMs * fitted.rate - 0.5) / 3.5, 0.0, 1.0));
    while (fitted.depth > 0.0f && !flangerFits(fitted, inSampleRate))
        fitted.depth = std::max(0.0f, std::nextafter(fitted.depth, 0.0f));
    if (!flangerFits(fitted, inSampleRate))
        fitted.rate = static_cast<float>(0.5 / sweepMs);
    while (!flangerFits(fitted, inSampleRate))
        fitted.rate = std::nextafter(fitted.rate, kMaxFlangerRateHz);
    return fitted;
}

double noteDelayMs(double inWholeNotes, double inBeatsPerMinute)
{
    return inWholeNotes * 4.0 * 60000.0 / inBeatsPerMinute;
}

double longestDelayMs(const HostSettings& inSettings)
{
    return std::max(inSettings.delayMs[0], inSettings.delayMs[1]) + kModulationRoomMs;
}

HostSettings limitSettings(const HostSettings& inSettings, const HostSettings& inFallback)
{
    const HostSettings& f = inFallback;
    HostSettings s = inSettings;
    s.model = static_cast<Model>(std::clamp(static_cast<int>(inSettings.model), 0, kNumModels - 1));
    for (int c = 0; c < 2; ++c)
        s.delayMs[c] = limit(inSettings.delayMs[c], kMinDelayMs, kMaxDelayMs, f.delayMs[c]);
    s.feedback = limit(inSettings.feedback, 0.0f, 1.0f, f.feedback);
    s.drive = limit(inSettings.drive, 0.0f, 1.0f, f.drive);
    s.mix = limit(inSettings.mix, 0.0f, 1.0f, f.mix);
    s.colour = std::clamp(inSettings.colour, 0, kNumColourStates - 1);
    s.placement = inSettings.placement == Placement::FeedbackLoop ? Placement::FeedbackLoop : Placement::WetOutput;
    s.chorus.preset = std::clamp(inSettings.chorus.preset, 0, kNumChorusPresets - 1);
    s.chorus.mix = limit(inSettings.chorus.mix, 0.0f, 1.0f, f.chorus.mix);
    s.pitch.semitones = limit(inSettings.pitch.semitones, kMinPitchSemitones, kMaxPitchSemitones, f.pitch.semitones);
    s.pitch.mix = limit(inSettings.pitch.mix, 0.0f, 1.0f, f.pitch.mix);
    s.detune.cents = limit(inSettings.detune.cents, -kMaxDetuneCents, kMaxDetuneCents, f.detune.cents);
    s.detune.mix = limit(inSettings.detune.mix, 0.0f, 1.0f, f.detune.mix);
    s.flanger.rate = limit(inSettings.flanger.rate, kMinFlangerRateHz, kMaxFlangerRateHz, f.flanger.rate);
    s.flanger.depth = limit(inSettings.flanger.depth, 0.0f, 1.0f, f.flanger.depth);
    s.flanger.feedback = limit(inSettings.flanger.feedback, 0.0f, 1.0f, f.flanger.feedback);
    s.flanger.mix = limit(inSettings.flanger.mix, 0.0f, 1.0f, f.flanger.mix);
    return s;
}

void prepareHost(Host& host, IOndrelEngine& engine, int inSampleRate, int inNumChannels, double inMaxDelayMs,
                 const HostSettings& inSettings)
{
    host.engine = &engine;
    host.sampleRate = inSampleRate;
    host.numChannels = std::clamp(inNumChannels, 1, 2);
    const double frames = (inMaxDelayMs + kModulationRoomMs) * 0.001 * inSampleRate;
    for (DelayLine& line : host.lines)
        prepareDelayLine(line, 0);
    for (int c = 0; c < host.numChannels; ++c)
        prepareDelayLine(host.lines[c], static_cast<size_t>(std::ceil(frames)) + kMaxBlock + 4);
    host.mixCoefficient =
        1.0f - static_cast<float>(std::exp(-1.0 / (kMixTimeConstantSeconds * static_cast<double>(inSampleRate))));
    host.switchFadeFrames = std::max(1, static_cast<int>(std::lround(kSwitchFadeSeconds * inSampleRate)));
    host.settings = limitSettings(inSettings, HostSettings{});
    host.replacedInputs = 0;
    host.recoveries = 0;
    resetHost(host);
    setHostSettings(host, host.settings);
}

void resetHost(Host& host)
{
    host.engine->setSampleRate(host.sampleRate);
    for (DelayLine& line : host.lines)
        resetDelayLine(line);
    host.position = 0;
    host.restartSmoothing = true;
    host.started = false;
    host.recoveryHoldFrames = 0;
    std::fill(std::begin(host.processorFadeFrames), std::end(host.processorFadeFrames), 0);
    std::fill(std::begin(host.processorFadeInLeft), std::end(host.processorFadeInLeft), 0);
    host.modelFadeLeft = 0;
    host.placementFadeLeft = 0;
    host.placementTailLeft = 0;
}

void setHostSettings(Host& host, const HostSettings& inSettings)
{
    const HostSettings settings = limitSettings(inSettings, host.settings);
    const int fadeFrames = static_cast<int>(std::ceil(kProcessorFadeSeconds * host.sampleRate));
    for (int p = 0; p < kNumProcessors; ++p) {
        const bool was = processorEnabled(host.settings, p);
        const bool is = processorEnabled(settings, p);
        // Off during its fade-in, that fade runs on while the engine takes its wet signal
        // out: both move smoothly.
        if (was && !is)
            host.processorFadeFrames[p] = fadeFrames + host.switchFadeFrames;
        // Back on while its wet signal fades out, that glides back from where it is. Later
        // (at rest, or while its input falls) it fades in, from where its input stands;
        // before the first block it starts at once.
        if (!was && is && host.processorFadeFrames[p] <= host.switchFadeFrames && host.started) {
            host.processorFadeInLeft[p] = host.switchFadeFrames - std::max(host.processorFadeFrames[p], 0);
            host.processorFadeFrames[p] = 0;
        }
    }
    host.settings = settings;
    host.settings.flanger = fitFlanger(settings.flanger, host.sampleRate);
    for (int c = 0; c < 2; ++c)
        std::fill(std::begin(host.delayTimes[c]), std::end(host.delayTimes[c]), settings.delayMs[c]);

    // Every frame of a block reads samples written before the block: a delay shorter than
    // a block (short times at low sample rates) shortens the block instead.
    const double shortest =
        std::min(settings.delayMs[0], host.numChannels > 1 ? settings.delayMs[1] : settings.delayMs[0]);
    const double shortestFrames = std::floor(shortest * 0.001 * host.sampleRate);
    host.blockFrames =
        static_cast<int>(std::clamp(shortestFrames - (kMinReadDelay - 1.0), 1.0, static_cast<double>(kMaxBlock)));
}

void locateHost(Host& host, int64_t inPosition)
{
    host.position = inPosition;
    host.engine->invalidatePositions();
}

void processHost(Host& host, const float* const* in, float* const* out, int inNumFrames)
{
    const int channels = host.numChannels;
    for (int start = 0; start < inNumFrames; start += host.blockFrames) {
        const int n = std::min(host.blockFrames, inNumFrames - start);
        const float* blockIn[2] = {in[0] + start, channels > 1 ? in[1] + start : nullptr};
        float* blockOut[2] = {out[0] + start, channels > 1 ? out[1] + start : nullptr};
        processBlock(host, blockIn, blockOut, n);
    }
}

} // namespace ondrel::host
