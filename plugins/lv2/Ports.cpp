/*
 * Holds the plugin's ports and factory presets as constant tables and works out the port numbers
 * from them, so both variants are described in one place. Each control has one row in a table
 * indexed by Control, whose channel column says whether both variants, only mono or only stereo
 * have it. Port numbers are not stored: they follow from walking that table, with audio inputs
 * first, then audio outputs, the variant's controls in table order and the atom port last. Presets
 * list just the settings they change; lookups fill the rest from the control table's defaults.
 * Compile-time checks tie the tables together, so a row out of place or a preset value its port
 * would refuse stops the build.
 */
#include "Ports.h"

#include "ondrel/host/OndrelHost.h"

#include <array>
#include <cstddef>

namespace ondrel::lv2 {

// Shortest first; each label is a scale point of the note ports. A plain value is "1/8
// note", not "1/8": hosts that keep scale points keyed by label in natural order (Ardour)
// take "1/8" and "1/8 dotted" for the same key and keep only one of them.
constexpr NoteValue kNoteValues[kNumNoteValues] = {
    {"1/32 note", 1.0 / 32.0},
    {"1/16 triplet", 1.0 / 16.0 * 2.0 / 3.0},
    {"1/32 dotted", 1.0 / 32.0 * 1.5},
    {"1/16 note", 1.0 / 16.0},
    {"1/8 triplet", 1.0 / 8.0 * 2.0 / 3.0},
    {"1/16 dotted", 1.0 / 16.0 * 1.5},
    {"1/8 note", 1.0 / 8.0},
    {"1/4 triplet", 1.0 / 4.0 * 2.0 / 3.0},
    {"1/8 dotted", 1.0 / 8.0 * 1.5},
    {"1/4 note", 1.0 / 4.0},
    {"1/2 triplet", 1.0 / 2.0 * 2.0 / 3.0},
    {"1/4 dotted", 1.0 / 4.0 * 1.5},
    {"1/2 note", 1.0 / 2.0},
    {"1/1 triplet", 2.0 / 3.0},
    {"1/2 dotted", 1.0 / 2.0 * 1.5},
    {"1/1 note", 1.0},
};

namespace {

// The renderer's defaults are the plugin's defaults.
constexpr host::HostSettings kDefaults{};

// The value of each point is the model number the Model port carries, and presets use the same
// numbers: a preset with Model 5 selects Tape. Renumbering a point would change what existing
// presets mean.
constexpr ScalePoint kModelPoints[] = {
    {0.0f, "Clean"}, {1.0f, "Digital"}, {2.0f, "Echorec"}, {3.0f, "BBD"}, {4.0f, "Lofi"}, {5.0f, "Tape"},
};
// Compares the number of labels with the host library's model count, so adding a model there stops
// the build until it has a label. The order of the labels is not compared and has to follow the
// model numbering by hand.
static_assert(sizeof(kModelPoints) / sizeof(kModelPoints[0]) == host::kNumModels);

// 0 has to stay the wet output and 1 the feedback loop: kDefaultPlacement turns the host library's
// enum into these same numbers, and the presets with the shifter in the loop list Placement as 1.
constexpr ScalePoint kPlacementPoints[] = {{0.0f, "Wet output"}, {1.0f, "Feedback loop"}};

// The number of colours appears in two more places as a literal: the Colour row's maximum of 2 and
// the three flags in presetsCoverEverything(). All of them have to change together.
constexpr ScalePoint kColourPoints[] = {{0.0f, "Colour A"}, {1.0f, "Colour B"}, {2.0f, "Colour C"}};

// The chorus processor's six presets: centre delay, sweep depth (a share of the centre,
// either way) and triangle rate. The last has no delay and no sweep: the chip's colour
// alone.
constexpr ScalePoint kChorusPoints[] = {
    {0.0f, "Slow wide (2.0 ms ±60 %, 0.14 Hz)"},  {1.0f, "Gentle (2.2 ms ±40 %, 0.5 Hz)"},
    {2.0f, "Deep (2.2 ms ±70 %, 0.76 Hz)"},       {3.0f, "Long deep (7.1 ms ±65 %, 0.51 Hz)"},
    {4.0f, "Long quick (7.9 ms ±34 %, 0.98 Hz)"}, {5.0f, "Still (no delay, no sweep)"},
};
// The ChorusPreset port's maximum comes from host::kNumChorusPresets and its labels from this
// array. Equal counts mean every whole value from 0 to 5 has exactly one label.
static_assert(sizeof(kChorusPoints) / sizeof(kChorusPoints[0]) == host::kNumChorusPresets);

// Takes the array by reference, so its length is deduced from its type and a row's point count
// cannot drift from its list. A plain pointer does not compile here, which is why the note rows
// pass kNumNoteValues beside kNotePoints.data().
template <int N> constexpr int count(const ScalePoint (&)[N])
{
    return N;
}

// Builds the scale points of the note ports from kNoteValues, using the table index as the port
// value. Index 8 gives the point 8.0 labelled "1/8 dotted", so a port value leads straight back to
// its row in kNoteValues.
constexpr std::array<ScalePoint, kNumNoteValues> notePoints()
{
    // The braces matter: before C++20 a constexpr function may not declare a local variable
    // without initialising it.
    std::array<ScalePoint, kNumNoteValues> points{};
    for (int i = 0; i < kNumNoteValues; ++i)
        points[static_cast<size_t>(i)] = {static_cast<float>(i), kNoteValues[i].label};
    return points;
}
// A namespace-scope object because the note rows of kControlPorts keep a pointer to its data. A
// temporary returned by notePoints() would be gone once the table was built.
constexpr std::array<ScalePoint, kNumNoteValues> kNotePoints = notePoints();
// Port values of the notes used as defaults and in presets, which are indices into kNoteValues
// written as floats. The assertion after each one fixes its index to the intended length, so
// inserting a shorter note above it stops the build instead of silently changing defaults and
// presets.
constexpr float kQuarterNote = 9.0f;
static_assert(kNoteValues[9].wholeNotes == 0.25);
constexpr float kEighthNote = 6.0f;
static_assert(kNoteValues[6].wholeNotes == 0.125);
constexpr float kDottedEighthNote = 8.0f;
// Comparing doubles for equality is exact here: 1/8 and 1.5 are both sums of powers of two, and so
// is their product 0.1875. A triplet, with its factor of 2/3, would have no such exact literal to
// compare with.
static_assert(kNoteValues[8].wholeNotes == 0.1875);

// Derived from the host library's default rather than written as a number, so the port's default
// follows if that one changes.
constexpr float kDefaultPlacement = kDefaults.placement == host::Placement::WetOutput ? 0.0f : 1.0f;
// Turns a default flag into the 0 or 1 of a toggle port, whose row has the range 0 to 1.
constexpr float on(bool inEnabled)
{
    return inEnabled ? 1.0f : 0.0f;
}

// Shared by the single mono control and the stereo left and right pair, so the wording stays the
// same in both variants.
constexpr const char* kTimeComment = "Delay time when tempo sync is off";
constexpr const char* kNoteComment = "Delay time as a note value when tempo sync is on";

} // namespace

// The channel count drives everything that differs between the two: which controls exist, where
// each port sits and which side of a preset applies. The URI is how LV2 hosts identify a plugin
// and is also the stem of its preset URIs, so changing it makes saved sessions lose the plugin.
const Variant kVariants[kNumVariants] = {
    {"urn:ondrel:delay-stereo", "Ondrel Delay (stereo)", 2},
    {"urn:ondrel:delay-mono", "Ondrel Delay (mono)", 1},
};

using K = PortKind;
using G = Group;
// Constexpr because the checks further down read it during compilation. The number after the true
// or false column is the channel count: 0 for both variants, 1 for mono only, 2 for stereo only.
// Row order is also port order, so inserting, removing or moving a row renumbers the ports after
// it. Of the 28 rows, stereo leaves out Time and Note and has 26 controls; mono leaves out the
// four left and right rows and has 24. Enumerations run from 0 to their number of points less one.
constexpr ControlPort kControlPorts[kNumControls] = {
    {Control::Model, "model", "Model", "Delay model", K::Enumeration, 0.0f, host::kNumModels - 1.0f,
     static_cast<float>(kDefaults.model), nullptr, false, 0, nullptr, kModelPoints, count(kModelPoints), G::Character},
    {Control::Colour, "colour", "Colour state",
     "One of three independent copies of the model's state: switching keeps each one's memory", K::Enumeration, 0.0f,
     2.0f, static_cast<float>(kDefaults.colour), nullptr, false, 0, nullptr, kColourPoints, count(kColourPoints),
     G::Character},
    {Control::Time, "time", "Delay time", kTimeComment, K::Continuous, host::kMinDelayMs, host::kMaxDelayMs,
     kDefaults.delayMs[0], "ms", true, 1, nullptr, nullptr, 0, G::Delay},
    {Control::TimeLeft, "time_l", "Delay time left", kTimeComment, K::Continuous, host::kMinDelayMs, host::kMaxDelayMs,
     kDefaults.delayMs[0], "ms", true, 2, nullptr, nullptr, 0, G::Delay},
    {Control::TimeRight, "time_r", "Delay time right", kTimeComment, K::Continuous, host::kMinDelayMs,
     host::kMaxDelayMs, kDefaults.delayMs[1], "ms", true, 2, nullptr, nullptr, 0, G::Delay},
    {Control::Sync, "sync", "Tempo sync",
     "Delay times from the note values at the host's tempo, or at the BPM control when the host sends none", K::Toggle,
     0.0f, 1.0f, 0.0f, nullptr, false, 0, nullptr, nullptr, 0, G::Delay},
    {Control::Note, "note", "Note value", kNoteComment, K::Enumeration, 0.0f, kNumNoteValues - 1.0f, kQuarterNote,
     nullptr, false, 1, nullptr, kNotePoints.data(), kNumNoteValues, G::Delay},
    {Control::NoteLeft, "note_l", "Note value left", kNoteComment, K::Enumeration, 0.0f, kNumNoteValues - 1.0f,
     kQuarterNote, nullptr, false, 2, nullptr, kNotePoints.data(), kNumNoteValues, G::Delay},
    {Control::NoteRight, "note_r", "Note value right", kNoteComment, K::Enumeration, 0.0f, kNumNoteValues - 1.0f,
     kQuarterNote, nullptr, false, 2, nullptr, kNotePoints.data(), kNumNoteValues, G::Delay},
    {Control::Bpm, "bpm", "Tempo", "Tempo of the note values when the host sends none", K::Continuous,
     static_cast<float>(host::kMinBpm), static_cast<float>(host::kMaxBpm), 120.0f, "bpm", false, 0, "beatsPerMinute",
     nullptr, 0, G::Delay},
    {Control::Feedback, "feedback", "Feedback", "Gain of each repeat", K::Continuous, 0.0f, 1.0f, kDefaults.feedback,
     nullptr, false, 0, nullptr, nullptr, 0, G::Delay},
    {Control::Drive, "drive", "Drive", "Colour amount of the model (Clean has none)", K::Continuous, 0.0f, 1.0f,
     kDefaults.drive, nullptr, false, 0, nullptr, nullptr, 0, G::Character},
    {Control::Mix, "mix", "Mix", "Crossfade: output = (1 - mix) x input + mix x echoes", K::Continuous, 0.0f, 1.0f,
     kDefaults.mix, nullptr, false, 0, nullptr, nullptr, 0, G::Mix},
    {Control::Placement, "placement", "Processor placement",
     "Processors on the echoes (each echo processed once) or in the feedback loop (every repeat once more)",
     K::Enumeration, 0.0f, 1.0f, kDefaultPlacement, nullptr, false, 0, nullptr, kPlacementPoints,
     count(kPlacementPoints), G::Mix},
    {Control::Chorus, "chorus", "Chorus", "A delay-chip chorus on the echoes", K::Toggle, 0.0f, 1.0f,
     on(kDefaults.chorus.enabled), nullptr, false, 0, nullptr, nullptr, 0, G::Chorus},
    {Control::ChorusPreset, "chorus_preset", "Chorus preset", "Centre delay, sweep depth and sweep rate of the chorus",
     K::Enumeration, 0.0f, host::kNumChorusPresets - 1.0f, static_cast<float>(kDefaults.chorus.preset), nullptr, false,
     0, nullptr, kChorusPoints, count(kChorusPoints), G::Chorus},
    {Control::ChorusMix, "chorus_mix", "Chorus mix", "1 gives equal dry and wet", K::Continuous, 0.0f, 1.0f,
     kDefaults.chorus.mix, nullptr, false, 0, nullptr, nullptr, 0, G::Chorus},
    {Control::Pitch, "pitch", "Pitch shifter", "Shifts the echoes' pitch", K::Toggle, 0.0f, 1.0f,
     on(kDefaults.pitch.enabled), nullptr, false, 0, nullptr, nullptr, 0, G::Pitch},
    {Control::PitchSemitones, "pitch_semitones", "Pitch shift", "Semitones up or down", K::Continuous,
     host::kMinPitchSemitones, host::kMaxPitchSemitones, kDefaults.pitch.semitones, "semitone12TET", false, 0, nullptr,
     nullptr, 0, G::Pitch},
    {Control::PitchMix, "pitch_mix", "Pitch mix", "1 is the shifted signal alone", K::Continuous, 0.0f, 1.0f,
     kDefaults.pitch.mix, nullptr, false, 0, nullptr, nullptr, 0, G::Pitch},
    {Control::Detune, "detune", "Detuner", "Three slightly detuned voices on the echoes", K::Toggle, 0.0f, 1.0f,
     on(kDefaults.detune.enabled), nullptr, false, 0, nullptr, nullptr, 0, G::Detune},
    {Control::DetuneCents, "detune_cents", "Detune", "Spread of the three detuned voices", K::Continuous,
     -host::kMaxDetuneCents, host::kMaxDetuneCents, kDefaults.detune.cents, "cent", false, 0, nullptr, nullptr, 0,
     G::Detune},
    {Control::DetuneMix, "detune_mix", "Detune mix", "1 is the detuned voices alone", K::Continuous, 0.0f, 1.0f,
     kDefaults.detune.mix, nullptr, false, 0, nullptr, nullptr, 0, G::Detune},
    {Control::Flanger, "flanger", "Flanger", "A swept comb on the echoes", K::Toggle, 0.0f, 1.0f,
     on(kDefaults.flanger.enabled), nullptr, false, 0, nullptr, nullptr, 0, G::Flanger},
    {Control::FlangerRate, "flanger_rate", "Flanger rate",
     "Sweep rate; slow sweeps at high sample rates are limited in depth to fit the flanger's line", K::Continuous,
     host::kMinFlangerRateHz, host::kMaxFlangerRateHz, kDefaults.flanger.rate, "hz", true, 0, nullptr, nullptr, 0,
     G::Flanger},
    {Control::FlangerDepth, "flanger_depth", "Flanger depth", "A 0.5 to 4 ms sweep at 1 Hz, longer at slower rates",
     K::Continuous, 0.0f, 1.0f, kDefaults.flanger.depth, nullptr, false, 0, nullptr, nullptr, 0, G::Flanger},
    {Control::FlangerFeedback, "flanger_feedback", "Flanger feedback", "0.5 is a loop gain of 0.8", K::Continuous, 0.0f,
     1.0f, kDefaults.flanger.feedback, nullptr, false, 0, nullptr, nullptr, 0, G::Flanger},
    {Control::FlangerMix, "flanger_mix", "Flanger mix", "1 gives equal dry and wet", K::Continuous, 0.0f, 1.0f,
     kDefaults.flanger.mix, nullptr, false, 0, nullptr, nullptr, 0, G::Flanger},
};

namespace {

// controlPort() and the preset code reach a row by casting Control to an index, without searching.
// With two rows swapped, each control would get the other's range and default, so every row's id
// is compared with its position.
constexpr bool inControlOrder()
{
    for (int c = 0; c < kNumControls; ++c)
        if (static_cast<int>(kControlPorts[c].id) != c)
            return false;
    return true;
}
static_assert(inControlOrder(), "kControlPorts is indexed by Control");

} // namespace

// Gives every Group named in the last column of kControlPorts its symbol and title.
const PortGroup kPortGroups[kNumGroups] = {
    {Group::Character, "tone", "Tone and drive"},
    {Group::Delay, "delay", "Delay"},
    {Group::Mix, "mix", "Mix"},
    {Group::Chorus, "chorus", "Chorus"},
    {Group::Pitch, "pitch", "Pitch shifter"},
    {Group::Detune, "detune", "Detuner"},
    {Group::Flanger, "flanger", "Flanger"},
};

const char* const kMakerName = "Ondrel";
// The repository states no licence yet: this placeholder is the one place to name it
// (an SPDX URI such as http://spdx.org/licenses/MIT).
const char* const kLicenseUri = "urn:ondrel:license:unspecified";

// Levels are set so that a full-scale input keeps its echoes below full scale, and every
// feedback loop dies away: in the feedback-loop placement the processors' own gain (a
// chorus or flanger comb peaks above unity) counts against the feedback, and the BBD's
// compander holds quiet repeats up, so its drive and feedback stay moderate.
using C = Control;
// clang-format off
constexpr Preset kPresets[kNumPresets] = {
    {"tape-slapback", "Tape Slapback", "A single short tape repeat, rockabilly style",
     {{C::Model, 5}, {C::TimeLeft, 110}, {C::TimeRight, 110}, {C::Feedback, 0.15f}, {C::Drive, 0.45f},
      {C::Mix, 0.35f}}},
    {"warm-tape-repeats", "Warm Tape Repeats", "Dotted-eighth and quarter tape echoes that darken as they fade",
     {{C::Model, 5}, {C::Colour, 1}, {C::Sync, 1}, {C::NoteLeft, kDottedEighthNote}, {C::NoteRight, kQuarterNote},
      {C::Feedback, 0.5f}, {C::Drive, 0.55f}, {C::Mix, 0.35f}}},
    {"lofi-dub-echo", "Lofi Dub Echo", "Long, gritty dub repeats on the quarter note",
     {{C::Model, 4}, {C::Colour, 2}, {C::Sync, 1}, {C::NoteLeft, kQuarterNote}, {C::NoteRight, kDottedEighthNote},
      {C::Feedback, 0.7f}, {C::Drive, 0.6f}, {C::Mix, 0.4f}}},
    {"lofi-broken-radio", "Lofi Broken Radio", "Crushed, driven echoes through a quick chorus",
     {{C::Model, 4}, {C::TimeLeft, 180}, {C::TimeRight, 240}, {C::Feedback, 0.35f}, {C::Drive, 0.9f}, {C::Mix, 0.45f},
      {C::Chorus, 1}, {C::ChorusPreset, 4}, {C::ChorusMix, 1}}},
    {"bbd-chorus-echo", "BBD Echo with Chorus", "Dark analog-chip echoes with a gentle chorus on them",
     {{C::Model, 3}, {C::TimeLeft, 320}, {C::TimeRight, 330}, {C::Feedback, 0.45f}, {C::Drive, 0.4f}, {C::Mix, 0.35f},
      {C::Chorus, 1}, {C::ChorusPreset, 1}, {C::ChorusMix, 0.8f}}},
    {"bbd-dark-quarters", "Dark BBD Quarters", "Murky analog-chip quarter notes in time with the song",
     {{C::Model, 3}, {C::Colour, 2}, {C::Sync, 1}, {C::NoteLeft, kQuarterNote}, {C::NoteRight, kQuarterNote},
      {C::Feedback, 0.45f}, {C::Drive, 0.45f}, {C::Mix, 0.3f}}},
    {"echorec-swell", "Echorec Swell", "Drum-echo repeats that build into a warm swell",
     {{C::Model, 2}, {C::Colour, 1}, {C::TimeLeft, 270}, {C::TimeRight, 270}, {C::Feedback, 0.55f}, {C::Drive, 0.4f},
      {C::Mix, 0.4f}}},
    {"echorec-wide-detune", "Echorec Wide Detune", "Drum echoes spread wide by three detuned voices",
     {{C::Model, 2}, {C::Colour, 2}, {C::TimeLeft, 350}, {C::TimeRight, 365}, {C::Feedback, 0.45f}, {C::Mix, 0.4f},
      {C::Detune, 1}, {C::DetuneCents, 8}, {C::DetuneMix, 0.5f}}},
    {"clean-stereo-echo", "Clean Stereo Echo", "Clear eighth and dotted-eighth echoes, left and right",
     {{C::Model, 0}, {C::Sync, 1}, {C::NoteLeft, kEighthNote}, {C::NoteRight, kDottedEighthNote},
      {C::Feedback, 0.35f}, {C::Mix, 0.3f}}},
    {"detuned-doubler", "Detuned Doubler", "A short, detuned double that thickens a voice or a guitar",
     {{C::Model, 0}, {C::Colour, 1}, {C::TimeLeft, 23}, {C::TimeRight, 31}, {C::Feedback, 0.1f}, {C::Mix, 0.4f},
      {C::Detune, 1}, {C::DetuneCents, 12}, {C::DetuneMix, 1}}},
    {"flanged-echo", "Flanged Echo", "Digital echoes through a slow, deep flanger",
     {{C::Model, 1}, {C::TimeLeft, 420}, {C::TimeRight, 450}, {C::Feedback, 0.4f}, {C::Mix, 0.35f}, {C::Flanger, 1},
      {C::FlangerRate, 0.25f}, {C::FlangerDepth, 0.7f}, {C::FlangerFeedback, 0.5f}, {C::FlangerMix, 1}}},
    {"climbing-pitch-loop", "Climbing Pitch Loop", "Each repeat a fifth above the last: the shifter in the loop",
     {{C::Model, 1}, {C::Colour, 2}, {C::TimeLeft, 300}, {C::TimeRight, 300}, {C::Feedback, 0.55f}, {C::Mix, 0.4f},
      {C::Placement, 1}, {C::Pitch, 1}, {C::PitchSemitones, 7}, {C::PitchMix, 1}}},
    {"octave-shimmer", "Octave Shimmer", "Long digital repeats gaining an octave above as they ring",
     {{C::Model, 1}, {C::TimeLeft, 600}, {C::TimeRight, 620}, {C::Feedback, 0.5f}, {C::Mix, 0.35f},
      {C::Placement, 1}, {C::Pitch, 1}, {C::PitchSemitones, 12}, {C::PitchMix, 0.35f}}},
    {"sub-octave-echo", "Sub Octave Echo", "Tape echoes an octave down, under the dry sound",
     {{C::Model, 5}, {C::TimeLeft, 380}, {C::TimeRight, 380}, {C::Feedback, 0.35f}, {C::Drive, 0.35f},
      {C::Mix, 0.35f}, {C::Pitch, 1}, {C::PitchSemitones, -12}, {C::PitchMix, 1}}},
};
// clang-format on

namespace {

// The cast drops the fraction, so 5 and -12 come back unchanged while 0.5 becomes 0 and fails. The
// value must fit in a long, which the range test made before the call in presetsAreValid()
// provides.
constexpr bool isWhole(float inValue)
{
    return static_cast<float>(static_cast<long>(inValue)) == inValue;
}

// Each listed control once, a control both plugins have or the stereo one's, and each
// value one its port accepts as it stands.
constexpr bool presetsAreValid()
{
    for (const Preset& preset : kPresets) {
        bool seen[kNumControls] = {};
        for (const PresetValue& v : preset.values) {
            // Count marks an entry that holds no setting. It has no row in kControlPorts, so it
            // has to be skipped before it is used as an index.
            if (v.control == Control::Count)
                continue;
            const int c = static_cast<int>(v.control);
            const ControlPort& port = kControlPorts[c];
            // A repeated control is refused because listedValue() stops at the first match and the
            // second value would never take effect. Mono-only controls are refused because presets
            // are written with the left and right ones, which presetValue() translates for mono.
            if (seen[c] || port.channels == 1 || v.value < port.minimum || v.value > port.maximum)
                return false;
            // Enumerations and toggles accept only whole numbers: 0.5 for Chorus lies within 0 to
            // 1 but is neither off nor on.
            if (port.kind != PortKind::Continuous && !isWhole(v.value))
                return false;
            seen[c] = true;
        }
    }
    return true;
}
static_assert(presetsAreValid(), "a preset lists a control twice, a mono-only control or a value out of range");

// Searches the preset's own entries first and falls back to the port's default, so a preset
// defines a value for every control although it lists only a few. "tape-slapback" lists no Colour
// and so gets the default colour. Must not be called with Count, which has no default row.
constexpr float listedValue(const Preset& inPreset, Control inControl)
{
    for (const PresetValue& v : inPreset.values)
        if (v.control == inControl)
            return v.value;
    return kControlPorts[static_cast<int>(inControl)].defaultValue;
}

// Between them the presets show every model, every colour state and every processor.
constexpr bool presetsCoverEverything()
{
    // One flag for each model and colour, indexed by the port value itself. The casts lose nothing
    // and the indices stay in bounds because presetsAreValid() has already been asserted: both
    // ports are enumerations, so their values are whole and within range.
    bool models[host::kNumModels] = {}, colours[3] = {};
    bool chorus = false, pitch = false, detune = false, flanger = false;
    for (const Preset& preset : kPresets) {
        models[static_cast<int>(listedValue(preset, Control::Model))] = true;
        // A preset that lists no colour counts towards the default one, since the lookup falls
        // back to the port's default.
        colours[static_cast<int>(listedValue(preset, Control::Colour))] = true;
        chorus = chorus || listedValue(preset, Control::Chorus) > 0.0f;
        pitch = pitch || listedValue(preset, Control::Pitch) > 0.0f;
        detune = detune || listedValue(preset, Control::Detune) > 0.0f;
        flanger = flanger || listedValue(preset, Control::Flanger) > 0.0f;
    }
    for (bool m : models)
        if (!m)
            return false;
    for (bool c : colours)
        if (!c)
            return false;
    return chorus && pitch && detune && flanger;
}
static_assert(presetsCoverEverything(), "some model, colour state or processor is in no preset");

} // namespace

// Gives the value a preset sets on one variant's port, defaults included, so the caller need not
// know which controls the preset lists.
float presetValue(const Preset& inPreset, const Variant& inVariant, Control inControl)
{
    // Presets hold only the left and right times, so mono takes the left one and the right one is
    // dropped. "clean-stereo-echo" has an eighth on the left and a dotted eighth on the right, and
    // its mono Note becomes 6, the eighth. Without this step and the next, mono would get the port
    // defaults for Time and Note in every preset.
    if (inVariant.channels == 1 && inControl == Control::Time)
        inControl = Control::TimeLeft;
    if (inVariant.channels == 1 && inControl == Control::Note)
        inControl = Control::NoteLeft;
    return listedValue(inPreset, inControl);
}

// Puts the variant's URI in front, so the same preset has a separate URI for each plugin, such as
// "urn:ondrel:delay-mono:preset:tape-slapback". Slugs therefore have to be unique among the
// presets. Builds a string, which can allocate, so it does not belong in the audio callback.
std::string presetUri(const Preset& inPreset, const Variant& inVariant)
{
    return std::string(inVariant.uri) + ":preset:" + inPreset.slug;
}

// A direct index, valid because the assertion on inControlOrder() holds. The argument must be a
// real control, not Count.
const ControlPort& controlPort(Control inControl)
{
    return kControlPorts[static_cast<int>(inControl)];
}

// A channel count of 0 in the row means both variants have the control; otherwise it must equal
// the variant's own. TimeLeft, with 2, exists in stereo and not in mono.
bool hasControl(const Variant& inVariant, Control inControl)
{
    const int channels = controlPort(inControl).channels;
    return channels == 0 || channels == inVariant.channels;
}

// The atom port is the last one, so the total is its index plus one: 31 ports for stereo and 27
// for mono.
int numPorts(const Variant& inVariant)
{
    return atomPortIndex(inVariant) + 1;
}

// Inputs come first in both variants, so the channel number is already the port number and no
// variant is needed.
int audioInputIndex(int inChannel)
{
    return inChannel;
}

// Outputs follow the inputs directly: ports 2 and 3 in stereo, port 1 in mono.
int audioOutputIndex(const Variant& inVariant, int inChannel)
{
    return inVariant.channels + inChannel;
}

// Counts the controls this variant has before the wanted one and adds them to the audio ports.
// Sync comes to 8 in stereo (4 audio ports, then Model, Colour, TimeLeft and TimeRight) and to 5
// in mono (2 audio ports, then Model, Colour and Time).
int controlIndex(const Variant& inVariant, Control inControl)
{
    // A control the variant lacks has no port, and -1 says so. Without this test the loop would
    // return the number of the next control that does exist.
    if (!hasControl(inVariant, inControl))
        return -1;
    int index = 2 * inVariant.channels;
    for (int c = 0; c < static_cast<int>(inControl); ++c)
        index += hasControl(inVariant, static_cast<Control>(c)) ? 1 : 0;
    return index;
}

// Follows the last control, so the same count runs over the whole table: 4 + 26 = 30 in stereo and
// 2 + 24 = 26 in mono. Any control added to a variant moves this port up by one.
int atomPortIndex(const Variant& inVariant)
{
    int index = 2 * inVariant.channels;
    for (int c = 0; c < kNumControls; ++c)
        index += hasControl(inVariant, static_cast<Control>(c)) ? 1 : 0;
    return index;
}

} // namespace ondrel::lv2
