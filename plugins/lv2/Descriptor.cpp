// The bundle's binary interface: lv2_descriptor() and the callbacks of both plugins, the
// only symbol the shared object exports.
#include "Plugin.h"

#include <lv2/core/lv2.h>

#include <cstring>

namespace {

using namespace ondrel::lv2;

// Declared ahead of its body so that kDescriptors below can name it.
LV2_Handle instantiate(const LV2_Descriptor* inDescriptor, double inSampleRate, const char* /*inBundlePath*/,
                       const LV2_Feature* const* inFeatures);

void connectPort(LV2_Handle inHandle, uint32_t inPort, void* inData)
{
    connectPluginPort(*static_cast<Plugin*>(inHandle), inPort, inData);
}

void activate(LV2_Handle inHandle)
{
    activatePlugin(*static_cast<Plugin*>(inHandle));
}

void run(LV2_Handle inHandle, uint32_t inNumFrames)
{
    runPlugin(*static_cast<Plugin*>(inHandle), inNumFrames);
}

void deactivate(LV2_Handle inHandle)
{
    deactivatePlugin(*static_cast<Plugin*>(inHandle));
}

void cleanup(LV2_Handle inHandle)
{
    destroyPlugin(static_cast<Plugin*>(inHandle));
}

const void* extensionData(const char* /*inUri*/)
{
    return nullptr;
}

// Entry i belongs to kVariants[i]. Both entries share the same callbacks, so the URI is what tells
// instantiate() which plugin to build.
const LV2_Descriptor kDescriptors[kNumVariants] = {
    {kVariants[0].uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
    {kVariants[1].uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
};

// Compares the URI's text, not descriptor addresses. A null descriptor or an unknown URI falls
// through to a null handle, which tells the host that instantiation failed.
LV2_Handle instantiate(const LV2_Descriptor* inDescriptor, double inSampleRate, const char*,
                       const LV2_Feature* const* inFeatures)
{
    for (const Variant& variant : kVariants)
        if (inDescriptor != nullptr && std::strcmp(inDescriptor->URI, variant.uri) == 0)
            return createPlugin(variant, inSampleRate, inFeatures);
    return nullptr;
}

} // namespace

// Hosts count up from 0 until they get null: 0 gives the stereo plugin, 1 the mono one, and 2 ends
// the list.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t inIndex)
{
    return inIndex < kNumVariants ? &kDescriptors[inIndex] : nullptr;
}
