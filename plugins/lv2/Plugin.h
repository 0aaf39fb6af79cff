// One instance of either plugin: an engine, the host library's driver with its delay
// lines, and the ports the host connected. Everything is allocated and the engine's
// filters designed in createPlugin(); runPlugin() neither allocates, locks nor prints.
#pragma once

#include "Ports.h"
#include "Transport.h"

#include "ondrel/host/OndrelHost.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <cstdint>

namespace ondrel::lv2 {

struct Plugin {
    const Variant* variant = nullptr;          // stereo or mono
    IOndrelEngine* engine = nullptr;           // owned
    host::Host host;                           // delay lines, block driver, mix
    const float* controls[kNumControls] = {};  // by Control; null: not connected (its default applies)
    const float* inputs[2] = {};               // audio inputs, per channel
    float* outputs[2] = {};                    // audio outputs, per channel
    const LV2_Atom_Sequence* events = nullptr; // the atom port; read only with urid:map
    bool hasMap = false;                       // the host offered urid:map and `uris` are mapped
    uint32_t sequenceCapacity = UINT32_MAX;    // bytes the host's sequences hold at most, when it
                                               // says so (bufsz:sequenceSize)
    TransportUris uris;                        // for time:Position on the atom port
    double hostBpm = 0.0;                      // the host's tempo; 0 until it sends one
    bool rolling = false;                      // the host's transport rolls, as last reported
    int64_t hostFrame = 0;                     // the transport position last reported, in frames
    bool needsReset = false;                   // deactivated since the last activation
};

// Null when the sample rate is outside the engine's 1 .. 192000 Hz or memory runs out.
// Without urid:map in inFeatures (lv2apply offers none), the atom port is ignored and
// tempo sync follows the BPM control. A bufsz:sequenceSize among the host's options
// bounds what is read of a sequence. Leaves the calling thread's floating-point mode as
// it found it.
Plugin* createPlugin(const Variant& inVariant, double inSampleRate, const LV2_Feature* const* inFeatures);
void destroyPlugin(Plugin* plugin);

// Ports past the variant's last, and data for ports it does not have, are ignored.
void connectPluginPort(Plugin& plugin, uint32_t inPort, void* inData);

// The first activation finds the state createPlugin() left; a later one (after a
// deactivation) silences the delay lines, resets the engine and forgets the host's tempo.
void activatePlugin(Plugin& plugin);
void deactivatePlugin(Plugin& plugin);

// Any number of frames, including 0 and 1: cut into engine blocks of at most 32 frames,
// and at every time:Position event, which applies from its own frame on.
void runPlugin(Plugin& plugin, uint32_t inNumFrames);

// The settings the control ports ask for, each limited to its range and rounded where the
// port is integral, with the delay times from the note values when tempo sync is on.
host::HostSettings readSettings(const Plugin& plugin);

} // namespace ondrel::lv2
