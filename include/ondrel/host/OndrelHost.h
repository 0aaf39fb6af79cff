// The reference host: owns the delay lines and drives one engine block by block, in the
// order the engine expects. Per block of at most 32 frames:
//   1. the model's control call turns the delay times into delay positions and a modulation;
//   2. each channel's delay line is read at position + modulation (Hermite interpolation);
//   3. the model's audio call forms the signal to write from the input and what was read;
//   4. in the feedback-loop placement, the enabled processors process that signal;
//   5. it is written into the delay lines;
//   6. in the wet-output placement, the enabled processors process what was read;
//   7. output = (1 - mix) x input + mix x wet, the wet signal being what was read.
// Switches crossfade over 30 ms instead of jumping, so that echoes ringing in the lines
// carry on: during a change of model or colour state the old and the new record both run
// steps 1 and 3 (each reading at its own positions) and their reads and writes are blended;
// during a change of placement both placements' processors run (each placement on its own
// processor instance) and their results are blended; a processor turned on fades in.
// Only prepareHost() allocates; setHostSettings(), locateHost() and processHost() neither
// allocate nor lock, so a plugin can call them on its audio thread.
//
// Bad audio and bad controls stop here, so that one NaN from upstream cannot silence the
// echoes for good (the engine keeps a NaN or infinity in its filters until it is prepared
// again): NaN and infinite input samples reach the engine as 0, and a block whose delay
// positions, written signal or wet signal nevertheless turn non-finite outputs its dry part
// only, after which the host starts the engine and its lines over (Host::recoveries).
// Settings are limited to their ranges (limitSettings()).
#pragma once

#include "ondrel/IOndrelEngine.h"
#include "ondrel/host/DelayLine.h"

#include <cstdint>

namespace ondrel::host {

enum class Model { Clean, Digital, Echorec, Bbd, Lofi, Tape };
inline constexpr int kNumModels = 6;

// "clean", "digital", "echorec", "bbd", "lofi", "tape".
const char* modelName(Model inModel);
// "Clean", "Digital", "Echorec", "BBD", "Lofi", "Tape".
const char* modelTitle(Model inModel);
// Case-sensitive match of modelName(); false for anything else.
bool parseModelName(const char* inName, Model& outModel);

// Where the processors sit. On the wet output (the default) they colour the echoes once,
// leave the echo times exact and cannot destabilise the loop. In the feedback loop they
// colour every repeat once more (a pitch shift climbs with each echo) and add their own
// delay to each round trip; their dry plus wet sum can exceed unity at some frequencies
// (a chorus or flanger comb peaks near +3 dB and more), so high feedback can run away into
// the model's limiter.
enum class Placement { WetOutput, FeedbackLoop };

// Ranges the host accepts; the processor limits keep every span inside the engine's rings
// at every sample rate (the flanger's sweep also depends on the rate: flangerFits()).
inline constexpr float kMinDelayMs = 1.0f;
inline constexpr float kMaxDelayMs = 10000.0f;
inline constexpr int kNumChorusPresets = 6;
inline constexpr float kMinPitchSemitones = -24.0f;
inline constexpr float kMaxPitchSemitones = 12.0f;
inline constexpr float kMaxDetuneCents = 100.0f; // either sign
inline constexpr float kMinFlangerRateHz = 0.05f;
inline constexpr float kMaxFlangerRateHz = 10.0f;
inline constexpr double kMinBpm = 20.0; // tempo for note values
inline constexpr double kMaxBpm = 400.0;

struct ChorusSettings {
    bool enabled = false;
    int preset = 0;   // 0 .. 5
    float mix = 1.0f; // 0 .. 1; 1 gives equal dry and wet
};

struct PitchShiftSettings {
    bool enabled = false;
    float semitones = 12.0f; // kMinPitchSemitones .. kMaxPitchSemitones
    float mix = 0.5f;        // 0 .. 1; 1 is the shifted signal alone
};

struct DetuneSettings {
    bool enabled = false;
    float cents = 15.0f; // -kMaxDetuneCents .. kMaxDetuneCents
    float mix = 0.5f;    // 0 .. 1; 1 is the three detuned voices alone
};

struct FlangerSettings {
    bool enabled = false;
    float rate = 0.3f;     // Hz, sweep rate
    float depth = 0.5f;    // 0 .. 1: a 0.5 to 4 ms sweep at 1 Hz, longer at slower rates
    float feedback = 0.5f; // 0 .. 1; 0.5 is a loop gain of 0.8
    float mix = 1.0f;      // 0 .. 1; 1 gives equal dry and wet
};

struct HostSettings {
    Model model = Model::Clean;
    float delayMs[2] = {250.0f, 250.0f}; // per channel, kMinDelayMs .. kMaxDelayMs
    float feedback = 0.4f;               // 0 .. 1, linear gain on the returned signal
    float drive = 0.3f;                  // 0 .. 1, colour amount (Clean ignores it)
    float mix = 0.5f;                    // 0 dry only .. 1 wet only, linear crossfade
    int colour = 0;                      // colour state 0 .. 2 (independent copies of the model)
    Placement placement = Placement::WetOutput;
    ChorusSettings chorus;
    PitchShiftSettings pitch;
    DetuneSettings detune;
    FlangerSettings flanger;
};

// Whether the flanger's longest delay (32 frames plus its sweep) fits its 4096-frame ring
// at this rate, and whether the sweep rate stays below half the sample rate.
bool flangerFits(const FlangerSettings& inSettings, int inSampleRate);

// inSettings where they fit; otherwise the nearest settings that do: the sweep rate below
// half the sample rate, then the depth lowered until the sweep fits, then (when depth 0
// is still too long, at slow rates and high sample rates) the rate raised.
FlangerSettings fitFlanger(const FlangerSettings& inSettings, int inSampleRate);

// A note value's length in ms: inWholeNotes (1/4 for a quarter, 3/16 for a dotted eighth)
// at inBeatsPerMinute quarter notes per minute.
double noteDelayMs(double inWholeNotes, double inBeatsPerMinute);

// Longest delay the host reads for these settings, in ms: the delay time plus room for the
// models' delay modulation.
double longestDelayMs(const HostSettings& inSettings);

// inSettings with every value within the range above: numbers beyond a bound take the
// bound, enumerations the nearest valid value, and a NaN (which has no nearest value)
// takes inFallback's, which the caller keeps valid.
HostSettings limitSettings(const HostSettings& inSettings, const HostSettings& inFallback);

struct Host {
    IOndrelEngine* engine = nullptr; // not owned
    HostSettings settings;
    int sampleRate = 0;
    int numChannels = 0;             // 1 or 2
    int blockFrames = 32;            // frames per engine call: 32, fewer when a delay is shorter
    DelayLine lines[2];              // one per channel
    float delayTimes[2][32] = {};    // settings.delayMs, spread over a block for the control call
    int64_t position = 0;            // the processors' timeline: frames since prepareHost(), or locateHost()
    bool restartSmoothing = true;    // the next control call of the record in use starts the delay
                                     // smoothing at its target
    int processorFadeFrames[4] = {}; // per processor: frames of disabled calls left while its wet
                                     // signal fades and then its input
    // Switches crossfade over switchFadeFrames (a raised cosine): see setHostSettings().
    int switchFadeFrames = 1;
    Model model = Model::Clean;       // the model and colour state whose record runs: the settings'
    int colour = 0;                   // once a fade to them has begun
    Model fadingModel = Model::Clean; // the record fading out, while modelFadeLeft > 0
    int fadingColour = 0;
    int modelFadeLeft = 0;            // frames of the record crossfade still to run
    Placement placement = Placement::WetOutput; // the placement in use, or being faded to
    int placementFadeLeft = 0;        // frames of the placement crossfade still to run
    int placementTailLeft = 0;        // frames the placement left behind still runs, its input falling
    int processorFadeInLeft[4] = {};  // per processor turned on from rest: frames of its fade-in left
    float mix = 0.0f;                // the mix applied, gliding to settings.mix at the 10 ms rate
    float mixCoefficient = 1.0f;     // 1 - exp(-1 / (0.010 x fs)): the mix glide per frame
    bool started = false;            // a block ran since prepareHost() / resetHost(); until then the
                                     // mix takes its setting at once
    int64_t replacedInputs = 0;      // NaN or infinite input samples passed on as 0, since prepareHost()
    int64_t recoveries = 0;          // times the engine and the lines started over, since prepareHost()
    int recoveryHoldFrames = 0;      // frames until the next recovery may run
};

// Sets the engine's sample rate (which resets it), sizes one delay line per channel for
// inMaxDelayMs plus modulation room, and applies inSettings (limited, with the defaults of
// HostSettings in place of NaNs).
// inSampleRate 1 .. 192000, inNumChannels 1 or 2.
void prepareHost(Host& host, IOndrelEngine& engine, int inSampleRate, int inNumChannels, double inMaxDelayMs,
                 const HostSettings& inSettings);

// Silences the delay lines and resets the engine (through setSampleRate, so that every
// model's filters are designed again): the state prepareHost() leaves, keeping the
// settings. Does not allocate, but designs filters: not for the audio thread.
void resetHost(Host& host);

// New settings take effect with the next block, limited to their ranges (a NaN keeps the
// value in use); the engine smooths the changes, and the mix glides with a 10 ms time
// constant. Delays beyond the prepared lines are shortened
// to fit, and a flanger that does not fit its line is fitted (fitFlanger()). A processor
// switched off keeps being called (disabled) for 100 ms, so its wet signal fades instead
// of stopping dead, and then 30 ms more with its input falling to silence, so that its
// rings end without a step; one switched on fades in (input and output) over 30 ms.
// A change of model or colour state crossfades from the record in use to the new one over
// 30 ms; the new record's delay smoothing starts at its target, the old one's goes on.
// Another change arriving during that fade waits for its end (only the newest settings
// count), except one back to the record fading out, which turns the fade round. A change
// of placement crossfades likewise (turning round when changed back), and the placement
// left behind then runs 30 ms more with its input falling to silence. Before the first
// block after prepareHost() or resetHost() all settings apply at once.
void setHostSettings(Host& host, const HostSettings& inSettings);

// The processors' timeline continues at inPosition (a host's transport position, in
// frames), and the chorus and flanger relock their sweeps to it with the next block. For a
// jump or a stop of the host's transport.
void locateHost(Host& host, int64_t inPosition);

// Renders inNumFrames frames of any length (split into engine blocks internally).
// out may equal in, channel by channel. The output is finite whatever the input holds:
// NaN and infinite input samples count as 0 (and are counted in host.replacedInputs). A
// block in which the engine's results turn non-finite anyway (its records can hold such
// values only through a fault) outputs (1 - mix) x input; then the engine is prepared
// again (setSampleRate: filters are designed, about as long as writing its 19 MB state)
// and the delay lines are silenced, and host.recoveries counts it. Nothing else changes:
// settings, mix glide and timeline go on, so the next block echoes again. Recoveries are
// at least 100 ms apart: a record that goes bad again at once (a stream of huge finite
// input samples) costs one preparation per 100 ms, its blocks meanwhile dry only.
void processHost(Host& host, const float* const* in, float* const* out, int inNumFrames);

} // namespace ondrel::host
