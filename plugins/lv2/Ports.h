// The two plugins of the bundle and their ports, in one table that both the plugin and
// the Turtle writer read, so that the description hosts load and the binary they run
// cannot disagree about an index, a range or a default.
//
// Port order of each plugin: the audio inputs, the audio outputs, its controls in the
// order of kControlPorts, then the atom port for the host's time:Position.
#pragma once

#include <string>

namespace ondrel::lv2 {

// Every control of either plugin, in port order.
enum class Control {
    Model,
    Colour,
    Time,      // mono
    TimeLeft,  // stereo
    TimeRight, // stereo
    Sync,
    Note,      // mono
    NoteLeft,  // stereo
    NoteRight, // stereo
    Bpm,
    Feedback,
    Drive,
    Mix,
    Placement,
    Chorus,
    ChorusPreset,
    ChorusMix,
    Pitch,
    PitchSemitones,
    PitchMix,
    Detune,
    DetuneCents,
    DetuneMix,
    Flanger,
    FlangerRate,
    FlangerDepth,
    FlangerFeedback,
    FlangerMix,
    Count
};
inline constexpr int kNumControls = static_cast<int>(Control::Count);

enum class PortKind {
    Continuous,  // any value in range
    Integer,     // whole numbers (lv2:integer)
    Toggle,      // off (0) or on (1) (lv2:toggled)
    Enumeration, // one of its scale points, 0, 1, 2, ... (lv2:integer, lv2:enumeration)
};

// The port groups (port-groups extension) the controls are sorted into, in the order
// hosts list them.
enum class Group {
    Character, // model, colour state, drive
    Delay,     // times, tempo sync, feedback
    Mix,       // mix, processor placement
    Chorus,
    Pitch,
    Detune,
    Flanger,
    Count
};
inline constexpr int kNumGroups = static_cast<int>(Group::Count);

struct PortGroup {
    Group id;
    const char* symbol; // lv2:symbol, and the tail of the group's URI
    const char* name;   // lv2:name
};
// Indexed by Group.
extern const PortGroup kPortGroups[kNumGroups];

struct ScalePoint {
    float value;       // the port value
    const char* label; // rdfs:label
};

struct ControlPort {
    Control id;
    const char* symbol;       // lv2:symbol: what lv2apply -c and hosts' automation use
    const char* name;         // lv2:name
    const char* comment;      // rdfs:comment
    PortKind kind;            //
    float minimum;            // lv2:minimum
    float maximum;            // lv2:maximum
    float defaultValue;       // lv2:default
    const char* unit;         // local name in the units vocabulary ("ms", "hz", ...), or null
    bool logarithmic;         // port-props:logarithmic: hosts draw the range on a log scale
    int channels;             // the plugin it belongs to: 1 mono only, 2 stereo only, 0 both
    const char* designation;  // local name in the time vocabulary the host may fill in, or null
    const ScalePoint* points; // scale points (enumerations), or null
    int numPoints;            //
    Group group;              // pg:group
};

// Indexed by Control.
extern const ControlPort kControlPorts[kNumControls];

// The note values of tempo sync, the enumeration of the note ports.
struct NoteValue {
    const char* label;
    double wholeNotes; // 1/4 for a quarter note, 3/16 for a dotted eighth
};
inline constexpr int kNumNoteValues = 16;
extern const NoteValue kNoteValues[kNumNoteValues];

struct Variant {
    const char* uri;  // the plugin's URI
    const char* name; // doap:name
    int channels;     // audio inputs, and as many outputs
};
inline constexpr int kNumVariants = 2;
extern const Variant kVariants[kNumVariants]; // stereo, mono

inline constexpr const char* kAtomPortSymbol = "control";

// Who makes the bundle and under which licence (doap:maintainer, where hosts look for the
// maker, and doap:license).
extern const char* const kMakerName;
extern const char* const kLicenseUri;

// A factory preset sets the controls it lists; every other control takes its default.
// Presets are written for the stereo plugin; the mono one takes the left channel's time
// and note value.
struct PresetValue {
    Control control = Control::Count; // Count: an unused entry
    float value = 0.0f;
};
inline constexpr int kMaxPresetValues = 20;
struct Preset {
    const char* slug;    // tail of the preset's URI
    const char* label;   // rdfs:label: what hosts list
    const char* comment; // rdfs:comment: one line on how it sounds
    PresetValue values[kMaxPresetValues];
};
inline constexpr int kNumPresets = 14;
extern const Preset kPresets[kNumPresets];

// The value the preset gives a control of the variant (its default where the preset
// lists none).
float presetValue(const Preset& inPreset, const Variant& inVariant, Control inControl);
// The preset's URI for the variant.
std::string presetUri(const Preset& inPreset, const Variant& inVariant);

const ControlPort& controlPort(Control inControl);
bool hasControl(const Variant& inVariant, Control inControl);
int numPorts(const Variant& inVariant);
// Index of an audio port: channel inChannel of the inputs or of the outputs.
int audioInputIndex(int inChannel);
int audioOutputIndex(const Variant& inVariant, int inChannel);
// Index of a control the variant has; -1 for one it lacks.
int controlIndex(const Variant& inVariant, Control inControl);
int atomPortIndex(const Variant& inVariant);

} // namespace ondrel::lv2
