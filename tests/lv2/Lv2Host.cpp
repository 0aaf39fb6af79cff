/*
 * Hosts an LV2 plugin inside the test process through lilv. Construction finds the plugin in the
 * shared world, sorts its ports by class, instantiates it, points the ports at memory the instance
 * owns and activates it. From then on a test writes controls and input samples straight into that
 * memory, and each run turns the queued positions into one atom sequence before the plugin
 * processes its frames. The URID map links both sides: the forge writes events with the same
 * numbers the plugin is given.
 */
#include "Lv2Host.h"

#include <gtest/gtest.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>

namespace lv2_testing {

// The first call loads the bundles, so LV2_PATH must be set by then; main does that before any
// test runs. The world is not freed, which keeps the plugin pointers taken from it valid.
LilvWorld* lv2World()
{
    static LilvWorld* world = [] {
        LilvWorld* w = lilv_world_new();
        lilv_world_load_all(w); // LV2_PATH
        return w;
    }();
    return world;
}

UridMap::UridMap()
{
    // Both C structs hold addresses inside this object, so a copy would still point at the
    // original. That is why copying is deleted.
    mMap.handle = this;
    mMap.map = &UridMap::mapCallback;
    mFeature.URI = LV2_URID__map;
    mFeature.data = &mMap;
}

LV2_URID UridMap::map(const char* uri)
{
    // The number is the index plus one, because LV2 reserves 0 for no URID. The first URI gets 1,
    // the second 2, and asking for the first again gives 1.
    for (size_t i = 0; i < mUris.size(); ++i)
        if (mUris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    mUris.emplace_back(uri);
    return static_cast<LV2_URID>(mUris.size());
}

LV2_URID UridMap::mapCallback(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridMap*>(handle)->map(uri);
}

PluginInstance::PluginInstance(const char* uri, double sampleRate, Features features)
{
    LilvWorld* world = lv2World();
    LilvNode* uriNode = lilv_new_uri(world, uri);
    mPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    lilv_node_free(uriNode);
    // A missing plugin fails the test here, while a refused instantiation further down only leaves
    // mInstance null. Tests of refused sample rates depend on that difference and ask ok().
    if (mPlugin == nullptr) {
        ADD_FAILURE() << uri << " is not in LV2_PATH";
        return;
    }

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    const uint32_t numPorts = lilv_plugin_get_num_ports(mPlugin);
    mControls.assign(numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float(mPlugin, nullptr, nullptr, mControls.data());
    int outputs = 0;
    std::vector<int> inputPorts;
    // Channel numbers follow port index order within each direction: the first audio output found
    // is channel 0, the second is channel 1.
    for (uint32_t p = 0; p < numPorts; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(mPlugin, p);
        if (lilv_port_is_a(mPlugin, port, audioClass)) {
            if (lilv_port_is_a(mPlugin, port, inputClass))
                inputPorts.push_back(static_cast<int>(p));
            else if (outputs < 2)
                mOutputPorts[outputs++] = static_cast<int>(p);
        } else if (lilv_port_is_a(mPlugin, port, controlClass)) {
            mSymbols.emplace_back(lilv_node_as_string(lilv_port_get_symbol(mPlugin, port)), static_cast<int>(p));
        } else if (lilv_port_is_a(mPlugin, port, atomClass)) {
            mAtomPort = static_cast<int>(p);
        }
    }
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(inputClass);
    lilv_node_free(atomClass);
    // The connection loop below takes one input port for each output channel, so the two counts
    // have to agree.
    EXPECT_EQ(static_cast<int>(inputPorts.size()), outputs) << uri;
    mChannels = outputs;

    const LV2_Feature* none[] = {nullptr};
    const LV2_Feature* withMap[] = {mMap.feature(), nullptr};
    // A feature list ends with a null entry, so the empty list is a lone terminator, which is not
    // the same as passing no list.
    const LV2_Feature* const* offered = features == Features::None        ? nullptr
                                        : features == Features::EmptyList ? none
                                                                          : withMap;
    mHasMap = features == Features::UridMap;
    if (mHasMap) {
        lv2_atom_forge_init(&mForge, mMap.lv2Map());
        // The URIs are mapped here because mapping may grow the URID table; run then uses only the
        // stored numbers.
        mTimePosition = mMap.map(LV2_TIME__Position);
        mTimeFrame = mMap.map(LV2_TIME__frame);
        mTimeSpeed = mMap.map(LV2_TIME__speed);
        mTimeBpm = mMap.map(LV2_TIME__beatsPerMinute);
    }
    mInstance = lilv_plugin_instantiate(mPlugin, sampleRate, offered);
    if (mInstance == nullptr)
        return;

    // The plugin keeps these raw addresses, so the vectors must not be resized after this point.
    for (int c = 0; c < mChannels; ++c) {
        mIn[c].assign(kMaxFrames, 0.0f);
        mOut[c].assign(kMaxFrames, 0.0f);
        lilv_instance_connect_port(mInstance, static_cast<uint32_t>(inputPorts[static_cast<size_t>(c)]), mIn[c].data());
        lilv_instance_connect_port(mInstance, static_cast<uint32_t>(mOutputPorts[c]), mOut[c].data());
    }
    for (const auto& [symbol, index] : mSymbols)
        lilv_instance_connect_port(mInstance, static_cast<uint32_t>(index), &mControls[static_cast<size_t>(index)]);
    if (mAtomPort >= 0)
        lilv_instance_connect_port(mInstance, static_cast<uint32_t>(mAtomPort), mAtomBuffer);
    activate();
}

PluginInstance::~PluginInstance()
{
    if (mInstance == nullptr)
        return;
    // LV2 wants an active instance deactivated before cleanup; the mActive flag makes this a no-op
    // when the test has already done it.
    deactivate();
    lilv_instance_free(mInstance);
}

int PluginInstance::portIndex(const char* symbol) const
{
    for (const auto& [name, index] : mSymbols)
        if (name == symbol)
            return index;
    ADD_FAILURE() << "no control port " << symbol;
    return -1;
}

void PluginInstance::set(const char* symbol, float value)
{
    const int index = portIndex(symbol);
    if (index >= 0)
        mControls[static_cast<size_t>(index)] = value;
}

void PluginInstance::disconnect(const char* symbol)
{
    const int index = portIndex(symbol);
    if (index >= 0)
        lilv_instance_connect_port(mInstance, static_cast<uint32_t>(index), nullptr);
}

void PluginInstance::connectOutput(int channel, float* buffer)
{
    // out() still returns the instance's own buffer afterwards, so the caller reads the result
    // from the buffer given here.
    lilv_instance_connect_port(mInstance, static_cast<uint32_t>(mOutputPorts[channel]), buffer);
}

void PluginInstance::connectAtomPort(void* data)
{
    lilv_instance_connect_port(mInstance, static_cast<uint32_t>(mAtomPort), data);
}

void PluginInstance::queue(const Position& position)
{
    ASSERT_TRUE(mHasMap) << "time:Position needs urid:map";
    ASSERT_LT(mNumQueued, 64);
    // Events are written in the order queued, so callers queue them by ascending frame.
    mQueued[mNumQueued++] = position;
}

void PluginInstance::run(uint32_t frames)
{
    ASSERT_LE(frames, static_cast<uint32_t>(kMaxFrames));
    if (mHasMap) {
        // Resetting the buffer starts a new sequence at its beginning, so events of the previous
        // run are not seen twice.
        lv2_atom_forge_set_buffer(&mForge, mAtomBuffer, sizeof(mAtomBuffer));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&mForge, &sequence, 0);
        for (int i = 0; i < mNumQueued; ++i) {
            const Position& p = mQueued[i];
            lv2_atom_forge_frame_time(&mForge, p.at);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object(&mForge, &object, 0, mTimePosition);
            // A field left empty is omitted from the object altogether, which lets a test send a
            // tempo without a frame or a speed.
            if (p.frame) {
                lv2_atom_forge_key(&mForge, mTimeFrame);
                lv2_atom_forge_long(&mForge, *p.frame);
            }
            if (p.speed) {
                lv2_atom_forge_key(&mForge, mTimeSpeed);
                lv2_atom_forge_float(&mForge, *p.speed);
            }
            if (p.bpm) {
                lv2_atom_forge_key(&mForge, mTimeBpm);
                lv2_atom_forge_float(&mForge, *p.bpm);
            }
            // Closing the object stops later events from being added to its size; they still count
            // towards the enclosing sequence.
            lv2_atom_forge_pop(&mForge, &object);
        }
        lv2_atom_forge_pop(&mForge, &sequence);
    }
    mNumQueued = 0;
    lilv_instance_run(mInstance, frames);
}

void PluginInstance::activate()
{
    // The flag keeps the calls paired, so activating twice reaches the plugin once.
    if (!mActive)
        lilv_instance_activate(mInstance);
    mActive = true;
}

void PluginInstance::deactivate()
{
    if (mActive)
        lilv_instance_deactivate(mInstance);
    mActive = false;
}

} // namespace lv2_testing
