// A small LV2 host on lilv for the plugin's tests: the plugins come from LV2_PATH (the
// build tree's bundle), ports are found by symbol in the Turtle description, as any host
// finds them, and every port is connected to a buffer the instance owns.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv2_testing {

inline constexpr const char* kStereoUri = "urn:ondrel:delay-stereo";
inline constexpr const char* kMonoUri = "urn:ondrel:delay-mono";

// The world of LV2_PATH, loaded once.
LilvWorld* lv2World();

// The URID map a host offers: URIs numbered from 1 in the order first seen.
class UridMap {
  public:
    UridMap();
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const char* uri);
    const LV2_Feature* feature() const { return &mFeature; }
    LV2_URID_Map* lv2Map() { return &mMap; }

  private:
    static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri);
    std::vector<std::string> mUris;
    LV2_URID_Map mMap;
    LV2_Feature mFeature;
};

// What the host offers at instantiation.
enum class Features {
    None,      // a null feature list, as lv2apply passes
    EmptyList, // a list with nothing in it
    UridMap,   // urid:map
};

// A time:Position for the atom port, at frame `at` of the next run.
struct Position {
    uint32_t at = 0;
    std::optional<int64_t> frame; // time:frame
    std::optional<float> speed;   // time:speed
    std::optional<float> bpm;     // time:beatsPerMinute
};

// One activated instance. Audio buffers hold kMaxFrames; control ports start at their
// Turtle defaults. Nothing here allocates after construction, so tests may watch the
// heap around set(), queue() and run().
class PluginInstance {
  public:
    static constexpr int kMaxFrames = 8192;

    PluginInstance(const char* uri, double sampleRate, Features features = Features::UridMap);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool ok() const { return mInstance != nullptr; }
    int channels() const { return mChannels; }

    // Sets a control port by symbol; fails the test for an unknown symbol.
    void set(const char* symbol, float value);
    // Connects a control port to nothing (null), as a careless host might.
    void disconnect(const char* symbol);
    float* in(int channel) { return mIn[channel].data(); }
    float* out(int channel) { return mOut[channel].data(); }
    // Connects an audio output to another buffer (an input's, for in-place processing).
    void connectOutput(int channel, float* buffer);
    // The atom port's buffer; null disconnects it (it is connection-optional).
    void connectAtomPort(void* data);

    // Adds an event to the sequence of the next run (needs Features::UridMap).
    void queue(const Position& position);
    // Writes the queued events (or an empty sequence) into the atom buffer and runs.
    void run(uint32_t frames);

    void activate();
    void deactivate();

  private:
    int portIndex(const char* symbol) const;

    const LilvPlugin* mPlugin = nullptr;
    LilvInstance* mInstance = nullptr;
    bool mActive = false;
    int mChannels = 0;
    std::vector<float> mControls;                      // one per port (the audio ones unused)
    std::vector<std::pair<std::string, int>> mSymbols; // control symbol, port index
    std::vector<float> mIn[2];
    std::vector<float> mOut[2];
    int mOutputPorts[2] = {-1, -1};
    int mAtomPort = -1;
    UridMap mMap;
    bool mHasMap = false;
    LV2_Atom_Forge mForge;
    LV2_URID mTimePosition = 0, mTimeFrame = 0, mTimeSpeed = 0, mTimeBpm = 0;
    alignas(8) uint8_t mAtomBuffer[16384] = {};
    Position mQueued[64];
    int mNumQueued = 0;
};

} // namespace lv2_testing
