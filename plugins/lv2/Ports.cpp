#include "Ports.h"

#include "host/OndrelHost.h"

#include <array>
#include <cstddef>

namespace ondrel::lv2 {

// Shortest first; each label is a scale point of the note ports.
constexpr NoteValue kNoteValues[kNumNoteValues] = {
    {"1/32", 1.0 / 32.0},
    {"1/16 triplet", 1.0 / 16.0 * 2.0 / 3.0},
    {"1/32 dotted", 1.0 / 32.0 * 1.5},
    {"1/16", 1.0 / 16.0},
    {"1/8 triplet", 1.0 / 8.0 * 2.0 / 3.0},
    {"1/16 dotted", 1.0 / 16.0 * 1.5},
    {"1/8", 1.0 / 8.0},
    {"1/4 triplet", 1.0 / 4.0 * 2.0 / 3.0},
    {"1/8 dotted", 1.0 / 8.0 * 1.5},
    {"1/4", 1.0 / 4.0},
    {"1/2 triplet", 1.0 / 2.0 * 2.0 / 3.0},
    {"1/4 dotted", 1.0 / 4.0 * 1.5},
    {"1/2", 1.0 / 2.0},
    {"1/1 triplet", 2.0 / 3.0},
    {"1/2 dotted", 1.0 / 2.0 * 1.5},
    {"1/1", 1.0},
};

namespace {

// The renderer's defaults are the plugin's defaults.
constexpr host::HostSettings kDefaults{};

constexpr ScalePoint kModelPoints[] = {
    {0.0f, "Clean"}, {1.0f, "Digital"}, {2.0f, "Echorec"}, {3.0f, "BBD"}, {4.0f, "Lofi"}, {5.0f, "Tape"},
};
static_assert(sizeof(kModelPoints) / sizeof(kModelPoints[0]) == host::kNumModels);

constexpr ScalePoint kPlacementPoints[] = {{0.0f, "Wet output"}, {1.0f, "Feedback loop"}};

template <int N> constexpr int count(const ScalePoint (&)[N])
{
    return N;
}

constexpr std::array<ScalePoint, kNumNoteValues> notePoints()
{
    std::array<ScalePoint, kNumNoteValues> points{};
    for (int i = 0; i < kNumNoteValues; ++i)
        points[static_cast<size_t>(i)] = {static_cast<float>(i), kNoteValues[i].label};
    return points;
}
constexpr std::array<ScalePoint, kNumNoteValues> kNotePoints = notePoints();
constexpr float kQuarterNote = 9.0f;
static_assert(kNoteValues[9].wholeNotes == 0.25);

constexpr float kDefaultPlacement = kDefaults.placement == host::Placement::WetOutput ? 0.0f : 1.0f;
constexpr float on(bool inEnabled)
{
    return inEnabled ? 1.0f : 0.0f;
}

constexpr const char* kTimeComment = "Delay time when tempo sync is off";
constexpr const char* kNoteComment = "Delay time as a note value when tempo sync is on";

} // namespace

const Variant kVariants[kNumVariants] = {
    {"urn:ondrel:delay-stereo", "Ondrel Delay (stereo)", 2},
    {"urn:ondrel:delay-mono", "Ondrel Delay (mono)", 1},
};

using K = PortKind;
constexpr ControlPort kControlPorts[kNumControls] = {
    {Control::Model, "model", "Model", "Delay model", K::Enumeration, 0.0f, host::kNumModels - 1.0f,
     static_cast<float>(kDefaults.model), nullptr, false, 0, nullptr, kModelPoints, count(kModelPoints)},
    {Control::Colour, "colour", "Colour state",
     "One of three independent copies of the model's state: switching keeps each one's memory", K::Integer, 0.0f, 2.0f,
     static_cast<float>(kDefaults.colour), nullptr, false, 0, nullptr, nullptr, 0},
    {Control::Time, "time", "Delay time", kTimeComment, K::Continuous, host::kMinDelayMs, host::kMaxDelayMs,
     kDefaults.delayMs[0], "ms", true, 1, nullptr, nullptr, 0},
    {Control::TimeLeft, "time_l", "Delay time left", kTimeComment, K::Continuous, host::kMinDelayMs, host::kMaxDelayMs,
     kDefaults.delayMs[0], "ms", true, 2, nullptr, nullptr, 0},
    {Control::TimeRight, "time_r", "Delay time right", kTimeComment, K::Continuous, host::kMinDelayMs,
     host::kMaxDelayMs, kDefaults.delayMs[1], "ms", true, 2, nullptr, nullptr, 0},
    {Control::Sync, "sync", "Tempo sync",
     "Delay times from the note values at the host's tempo, or at the BPM control when the host sends none", K::Toggle,
     0.0f, 1.0f, 0.0f, nullptr, false, 0, nullptr, nullptr, 0},
    {Control::Note, "note", "Note value", kNoteComment, K::Enumeration, 0.0f, kNumNoteValues - 1.0f, kQuarterNote,
     nullptr, false, 1, nullptr, kNotePoints.data(), kNumNoteValues},
    {Control::NoteLeft, "note_l", "Note value left", kNoteComment, K::Enumeration, 0.0f, kNumNoteValues - 1.0f,
     kQuarterNote, nullptr, false, 2, nullptr, kNotePoints.data(), kNumNoteValues},
    {Control::NoteRight, "note_r", "Note value right", kNoteComment, K::Enumeration, 0.0f, kNumNoteValues - 1.0f,
     kQuarterNote, nullptr, false, 2, nullptr, kNotePoints.data(), kNumNoteValues},
    {Control::Bpm, "bpm", "Tempo", "Tempo of the note values when the host sends none", K::Continuous,
     static_cast<float>(host::kMinBpm), static_cast<float>(host::kMaxBpm), 120.0f, "bpm", false, 0, "beatsPerMinute",
     nullptr, 0},
    {Control::Feedback, "feedback", "Feedback", "Gain of each repeat", K::Continuous, 0.0f, 1.0f, kDefaults.feedback,
     nullptr, false, 0, nullptr, nullptr, 0},
    {Control::Drive, "drive", "Drive", "Colour amount of the model (Clean has none)", K::Continuous, 0.0f, 1.0f,
     kDefaults.drive, nullptr, false, 0, nullptr, nullptr, 0},
    {Control::Mix, "mix", "Mix", "Crossfade: output = (1 - mix) x input + mix x echoes", K::Continuous, 0.0f, 1.0f,
     kDefaults.mix, nullptr, false, 0, nullptr, nullptr, 0},
    {Control::Placement, "placement", "Processor placement",
     "Processors on the echoes (each echo processed once) or in the feedback loop (every repeat once more)",
     K::Enumeration, 0.0f, 1.0f, kDefaultPlacement, nullptr, false, 0, nullptr, kPlacementPoints,
     count(kPlacementPoints)},
    {Control::Chorus, "chorus", "Chorus", nullptr, K::Toggle, 0.0f, 1.0f, on(kDefaults.chorus.enabled), nullptr, false,
     0, nullptr, nullptr, 0},
    {Control::ChorusPreset, "chorus_preset", "Chorus preset", nullptr, K::Integer, 0.0f, host::kNumChorusPresets - 1.0f,
     static_cast<float>(kDefaults.chorus.preset), nullptr, false, 0, nullptr, nullptr, 0},
    {Control::ChorusMix, "chorus_mix", "Chorus mix", "1 gives equal dry and wet", K::Continuous, 0.0f, 1.0f,
     kDefaults.chorus.mix, nullptr, false, 0, nullptr, nullptr, 0},
    {Control::Pitch, "pitch", "Pitch shifter", nullptr, K::Toggle, 0.0f, 1.0f, on(kDefaults.pitch.enabled), nullptr,
     false, 0, nullptr, nullptr, 0},
    {Control::PitchSemitones, "pitch_semitones", "Pitch shift", nullptr, K::Continuous, host::kMinPitchSemitones,
     host::kMaxPitchSemitones, kDefaults.pitch.semitones, "semitone12TET", false, 0, nullptr, nullptr, 0},
    {Control::PitchMix, "pitch_mix", "Pitch mix", "1 is the shifted signal alone", K::Continuous, 0.0f, 1.0f,
     kDefaults.pitch.mix, nullptr, false, 0, nullptr, nullptr, 0},
    {Control::Detune, "detune", "Detuner", nullptr, K::Toggle, 0.0f, 1.0f, on(kDefaults.detune.enabled), nullptr, false,
     0, nullptr, nullptr, 0},
    {Control::DetuneCents, "detune_cents", "Detune", "Spread of the three detuned voices", K::Continuous,
     -host::kMaxDetuneCents, host::kMaxDetuneCents, kDefaults.detune.cents, "cent", false, 0, nullptr, nullptr, 0},
    {Control::DetuneMix, "detune_mix", "Detune mix", "1 is the detuned voices alone", K::Continuous, 0.0f, 1.0f,
     kDefaults.detune.mix, nullptr, false, 0, nullptr, nullptr, 0},
    {Control::Flanger, "flanger", "Flanger", nullptr, K::Toggle, 0.0f, 1.0f, on(kDefaults.flanger.enabled), nullptr,
     false, 0, nullptr, nullptr, 0},
    {Control::FlangerRate, "flanger_rate", "Flanger rate",
     "Sweep rate; slow sweeps at high sample rates are limited in depth to fit the flanger's line", K::Continuous,
     host::kMinFlangerRateHz, host::kMaxFlangerRateHz, kDefaults.flanger.rate, "hz", true, 0, nullptr, nullptr, 0},
    {Control::FlangerDepth, "flanger_depth", "Flanger depth", "A 0.5 to 4 ms sweep at 1 Hz, longer at slower rates",
     K::Continuous, 0.0f, 1.0f, kDefaults.flanger.depth, nullptr, false, 0, nullptr, nullptr, 0},
    {Control::FlangerFeedback, "flanger_feedback", "Flanger feedback", "0.5 is a loop gain of 0.8", K::Continuous, 0.0f,
     1.0f, kDefaults.flanger.feedback, nullptr, false, 0, nullptr, nullptr, 0},
    {Control::FlangerMix, "flanger_mix", "Flanger mix", "1 gives equal dry and wet", K::Continuous, 0.0f, 1.0f,
     kDefaults.flanger.mix, nullptr, false, 0, nullptr, nullptr, 0},
};

namespace {

constexpr bool inControlOrder()
{
    for (int c = 0; c < kNumControls; ++c)
        if (static_cast<int>(kControlPorts[c].id) != c)
            return false;
    return true;
}
static_assert(inControlOrder(), "kControlPorts is indexed by Control");

} // namespace

const ControlPort& controlPort(Control inControl)
{
    return kControlPorts[static_cast<int>(inControl)];
}

bool hasControl(const Variant& inVariant, Control inControl)
{
    const int channels = controlPort(inControl).channels;
    return channels == 0 || channels == inVariant.channels;
}

int numPorts(const Variant& inVariant)
{
    return atomPortIndex(inVariant) + 1;
}

int audioInputIndex(int inChannel)
{
    return inChannel;
}

int audioOutputIndex(const Variant& inVariant, int inChannel)
{
    return inVariant.channels + inChannel;
}

int controlIndex(const Variant& inVariant, Control inControl)
{
    if (!hasControl(inVariant, inControl))
        return -1;
    int index = 2 * inVariant.channels;
    for (int c = 0; c < static_cast<int>(inControl); ++c)
        index += hasControl(inVariant, static_cast<Control>(c)) ? 1 : 0;
    return index;
}

int atomPortIndex(const Variant& inVariant)
{
    int index = 2 * inVariant.channels;
    for (int c = 0; c < kNumControls; ++c)
        index += hasControl(inVariant, static_cast<Control>(c)) ? 1 : 0;
    return index;
}

} // namespace ondrel::lv2
