/*
 * Runs one plugin instance between the LV2 callbacks and the host library's block driver.
 * Construction and port connection fill a Plugin; each run then turns the control ports into
 * driver settings, walks the atom sequence and renders the stretches between transport events. An
 * event takes effect after the frames before it are rendered, since it may move the driver's
 * position and change the tempo behind the delay times. Deactivation just sets a flag, and the
 * next activation does the reset.
 */
#include "Plugin.h"

#include "core/FloatingPointMode.h"

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ondrel::lv2 {

namespace {

constexpr int kBlock = 32; // frames the inputs are copied in at a time

// Gives a port's value in the form the settings need. An unconnected port and a NaN both give the
// default; other values are limited first and then rounded by kind, so a Model port at 4.6 gives
// 5, one at 9 also gives 5, and a toggle is on for anything above 0.
float readControl(const Plugin& plugin, Control inControl)
{
    const ControlPort& port = controlPort(inControl);
    const float* source = plugin.controls[static_cast<int>(inControl)];
    float value = source != nullptr ? *source : port.defaultValue;
    // std::clamp() would let a NaN through, as its comparisons are false, and the integer
    // conversion in readInteger() would then be undefined.
    if (std::isnan(value))
        value = port.defaultValue;
    value = std::clamp(value, port.minimum, port.maximum);
    switch (port.kind) {
    case PortKind::Toggle:
        return value > 0.0f ? 1.0f : 0.0f;
    case PortKind::Integer:
    case PortKind::Enumeration:
        return std::round(value);
    default:
        return value;
    }
}

bool readToggle(const Plugin& plugin, Control inControl)
{
    return readControl(plugin, inControl) > 0.0f;
}

int readInteger(const Plugin& plugin, Control inControl)
{
    return static_cast<int>(readControl(plugin, inControl));
}

// Renders frames [inFrom, inTo) of the connected buffers. The inputs are copied first, so
// that any output may share its buffer with any input.
void render(Plugin& plugin, uint32_t inFrom, uint32_t inTo)
{
    const int channels = plugin.variant->channels;
    float copies[2][kBlock];
    const float* in[2] = {copies[0], copies[1]};
    float* out[2] = {nullptr, nullptr};
    while (inFrom < inTo) {
        const int n = static_cast<int>(std::min<uint32_t>(kBlock, inTo - inFrom));
        for (int c = 0; c < channels; ++c) {
            // Each channel is copied before processHost() writes, since the left output may be the
            // right input's buffer.
            std::memcpy(copies[c], plugin.inputs[c] + inFrom, sizeof(float) * static_cast<size_t>(n));
            out[c] = plugin.outputs[c] + inFrom;
        }
        host::processHost(plugin.host, in, out, n);
        inFrom += static_cast<uint32_t>(n);
    }
}

// The processors' timeline follows the host's transport: a start, a stop or a jump
// relocates it (and the chorus and flanger relock); while it rolls on as expected, the
// driver's own count continues. While the transport stands the timeline runs on by
// itself, and only a new position from the host moves it.
void applyPosition(Plugin& plugin, const PositionUpdate& inUpdate)
{
    if (inUpdate.hasTempo)
        plugin.hostBpm = inUpdate.bpm;
    // An update without a speed keeps the last known state; any non-zero speed, also a negative
    // one, counts as rolling.
    const bool rolling = inUpdate.hasSpeed ? inUpdate.speed != 0.0 : plugin.rolling;
    if (inUpdate.hasFrame) {
        // While rolling, the report is compared with the driver's count: with the driver at 4800,
        // an event saying 4800 changes nothing and one saying 9600 relocates. While standing, that
        // count has run on, so the comparison is with the last reported frame instead.
        const bool moved = rolling ? !plugin.rolling || inUpdate.frame != plugin.host.position
                                   : plugin.rolling || inUpdate.frame != plugin.hostFrame;
        if (moved)
            host::locateHost(plugin.host, inUpdate.frame);
        plugin.hostFrame = inUpdate.frame;
    } else if (plugin.rolling && !rolling) {
        // A stop reported without a frame relocates to the current position, which keeps the count
        // but still makes the chorus and flanger relock.
        host::locateHost(plugin.host, plugin.host.position);
    }
    plugin.rolling = rolling;
}

} // namespace

host::HostSettings readSettings(const Plugin& plugin)
{
    host::HostSettings s;
    s.model = static_cast<host::Model>(readInteger(plugin, Control::Model));
    s.colour = readInteger(plugin, Control::Colour);

    const bool stereo = plugin.variant->channels == 2;
    // The mono plugin reads its single time and note port for both entries, so delayMs[1] is
    // filled as well.
    const Control times[2] = {stereo ? Control::TimeLeft : Control::Time, stereo ? Control::TimeRight : Control::Time};
    const Control notes[2] = {stereo ? Control::NoteLeft : Control::Note, stereo ? Control::NoteRight : Control::Note};
    const bool sync = readToggle(plugin, Control::Sync);
    const double bpm = plugin.hostBpm > 0.0 ? plugin.hostBpm : readControl(plugin, Control::Bpm);
    for (int c = 0; c < 2; ++c) {
        const double ms = sync ? host::noteDelayMs(kNoteValues[readInteger(plugin, notes[c])].wholeNotes, bpm)
                               : readControl(plugin, times[c]);
        // A dotted eighth, 0.1875 of a whole note, lasts 375 ms at 120 quarter notes a minute.
        // Long notes at slow tempos can exceed kMaxDelayMs, the longest delay createPlugin()
        // prepares the driver for, hence the limit.
        s.delayMs[c] = static_cast<float>(std::clamp<double>(ms, host::kMinDelayMs, host::kMaxDelayMs));
    }

    s.feedback = readControl(plugin, Control::Feedback);
    s.drive = readControl(plugin, Control::Drive);
    s.mix = readControl(plugin, Control::Mix);
    s.placement =
        readInteger(plugin, Control::Placement) == 1 ? host::Placement::FeedbackLoop : host::Placement::WetOutput;
    s.chorus = {readToggle(plugin, Control::Chorus), readInteger(plugin, Control::ChorusPreset),
                readControl(plugin, Control::ChorusMix)};
    s.pitch = {readToggle(plugin, Control::Pitch), readControl(plugin, Control::PitchSemitones),
               readControl(plugin, Control::PitchMix)};
    s.detune = {readToggle(plugin, Control::Detune), readControl(plugin, Control::DetuneCents),
                readControl(plugin, Control::DetuneMix)};
    s.flanger = {readToggle(plugin, Control::Flanger), readControl(plugin, Control::FlangerRate),
                 readControl(plugin, Control::FlangerDepth), readControl(plugin, Control::FlangerFeedback),
                 readControl(plugin, Control::FlangerMix)};
    return s;
}

Plugin* createPlugin(const Variant& inVariant, double inSampleRate, const LV2_Feature* const* inFeatures)
{
    // Written as a negated range so that a NaN rate is refused too; the range also keeps the
    // lround() result below within an int.
    if (!(inSampleRate >= 1.0 && inSampleRate <= 192000.0))
        return nullptr;
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (const LV2_Feature* const* f = inFeatures; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0 && (*f)->data != nullptr)
            map = static_cast<const LV2_URID_Map*>((*f)->data);
        if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0 && (*f)->data != nullptr && options == nullptr)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
    }

    auto* plugin = new (std::nothrow) Plugin;
    if (plugin == nullptr)
        return nullptr;
    plugin->variant = &inVariant;
    try {
        const core::ScopedFlushToZero keepCallersMode; // the engine's factory switches its thread for good
        plugin->engine = createOndrelEngine();
        if (plugin->engine == nullptr) {
            destroyPlugin(plugin);
            return nullptr;
        }
        // No port is connected yet, so these settings are the ports' defaults. readSettings()
        // reads the channel count through plugin->variant, which must therefore be set by now.
        host::prepareHost(plugin->host, *plugin->engine, static_cast<int>(std::lround(inSampleRate)),
                          inVariant.channels, host::kMaxDelayMs, readSettings(*plugin));
    } catch (...) { // the delay lines' allocation
        // destroyPlugin() copes with a half-built instance, and catching here keeps the exception
        // from leaving the C callback.
        destroyPlugin(plugin);
        return nullptr;
    }
    if (map != nullptr) {
        mapTransportUris(plugin->uris, *map);
        plugin->hasMap = true;
        // Option keys are URIDs, so reading them takes the map; without a stated size the capacity
        // keeps its initial UINT32_MAX.
        if (options != nullptr)
            plugin->sequenceCapacity = statedSequenceCapacity(options, *map);
    }
    return plugin;
}

void destroyPlugin(Plugin* plugin)
{
    if (plugin == nullptr)
        return;
    if (plugin->engine != nullptr)
        deleteOndrelEngine(plugin->engine);
    delete plugin;
}

void connectPluginPort(Plugin& plugin, uint32_t inPort, void* inData)
{
    const Variant& variant = *plugin.variant;
    // Limited before the cast, since an index such as UINT32_MAX could turn into -1, which is what
    // controlIndex() returns for a control the variant lacks.
    const int port = static_cast<int>(std::min<uint32_t>(inPort, 1u << 20));
    for (int c = 0; c < variant.channels; ++c) {
        if (port == audioInputIndex(c))
            plugin.inputs[c] = static_cast<const float*>(inData);
        if (port == audioOutputIndex(variant, c))
            plugin.outputs[c] = static_cast<float*>(inData);
    }
    if (port == atomPortIndex(variant))
        plugin.events = static_cast<const LV2_Atom_Sequence*>(inData);
    for (int c = 0; c < kNumControls; ++c)
        if (port == controlIndex(variant, static_cast<Control>(c)))
            plugin.controls[c] = static_cast<const float*>(inData);
}

void activatePlugin(Plugin& plugin)
{
    // LV2 requires a reactivation to forget everything earlier runs left: the host's last
    // tempo as well, which the host sends again.
    if (plugin.needsReset) {
        host::resetHost(plugin.host);
        plugin.hostBpm = 0.0;
    }
    plugin.needsReset = false;
    // With the transport taken as standing, the first rolling report that carries a frame counts
    // as a start and relocates.
    plugin.rolling = false;
    plugin.hostFrame = 0;
}

void deactivatePlugin(Plugin& plugin)
{
    plugin.needsReset = true;
}

void runPlugin(Plugin& plugin, uint32_t inNumFrames)
{
    for (int c = 0; c < plugin.variant->channels; ++c)
        if (plugin.inputs[c] == nullptr || plugin.outputs[c] == nullptr)
            return;
    // The engine flushes denormals inside each of its calls; this covers the host's own
    // arithmetic as well (delay lines, mix), and leaves the engine's guards one read each.
    const core::ScopedFlushToZero flush;
    host::setHostSettings(plugin.host, readSettings(plugin));

    uint32_t done = 0;
    uint32_t size = 0;
    const LV2_Atom_Sequence_Body* body =
        plugin.hasMap && plugin.events != nullptr
            ? sequenceBody(plugin.uris, *plugin.events, plugin.sequenceCapacity, size)
            : nullptr;
    if (body != nullptr) {
        // Events timed in beats (rare) apply where the run stands.
        const bool inFrames = body->unit == 0 || body->unit == plugin.uris.atomFrameTime;
        for (const LV2_Atom_Event* event = nextEvent(*body, size, nullptr); event != nullptr;
             event = nextEvent(*body, size, event)) {
            PositionUpdate update;
            if (!readPosition(plugin.uris, event->body, update))
                continue;
            // Limited below by the frames already rendered and above by the run's end. In a run of
            // 64, an event at 20 splits it into 20 and 44 frames; a following one stamped 10
            // applies at 20, and one stamped 100 applies at 64, after the last frame.
            const int64_t at = inFrames ? std::clamp<int64_t>(event->time.frames, done, inNumFrames) : done;
            render(plugin, done, static_cast<uint32_t>(at));
            done = static_cast<uint32_t>(at);
            applyPosition(plugin, update);
            if (update.hasTempo)
                host::setHostSettings(plugin.host, readSettings(plugin));
        }
    }
    render(plugin, done, inNumFrames);
}

} // namespace ondrel::lv2
