// What hosts read besides the ports' numbers, seen through lilv as a host sees it: the
// factory presets (complete, within range, in the value type hosts apply, and sounding
// without runaway), the labels of every enumerated control, the port groups and the
// maker and licence.
#include "Lv2Host.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace lv2_testing;

// A lower bound, not an exact count: a plugin may ship more presets without a change here, but
// dropping below twelve fails the first test.
constexpr int kMinPresets = 12;
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kRdfsComment = "http://www.w3.org/2000/01/rdf-schema#comment";
constexpr const char* kDoapLicense = "http://usefulinc.com/ns/doap#license";

// A lilv node made from a URI and freed at the end of the scope.
class Uri {
  public:
    // Makes the node in the shared lilv world, so that world has to exist before a Uri is built
    // and outlive it.
    explicit Uri(const char* uri) : mNode(lilv_new_uri(lv2World(), uri)) {}
    ~Uri() { lilv_node_free(mNode); }
    // The destructor frees mNode, so a copy would free the same node twice.
    Uri(const Uri&) = delete;
    Uri& operator=(const Uri&) = delete;
    // Lends the node without giving it up. The pointer is good only while this Uri lives, so
    // callers keep a named Uri in scope around the lilv call that uses it.
    const LilvNode* get() const { return mNode; }

  private:
    LilvNode* mNode;
};

// Returns a plugin that belongs to the world, so callers don't free it; the Uri is needed just for
// the lookup. An unknown URI gives null, which is why the tests assert on the result before they
// use it.
const LilvPlugin* findPlugin(const char* uri)
{
    Uri node(uri);
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lv2World()), node.get());
}

// The string of the first (subject, predicate, ?) in the world, or "" for none.
std::string worldString(const LilvNode* subject, const char* predicate)
{
    // A null object is lilv's wildcard, so this asks for whatever value follows the subject and
    // predicate. If there are several, the caller sees one of them.
    Uri p(predicate);
    LilvNode* value = lilv_world_get(lv2World(), subject, p.get(), nullptr);
    // lilv_node_as_string points into the node, so the text is copied before the node is freed.
    // Freeing null is allowed, and the "no value" case needs no branch of its own.
    const std::string text = value != nullptr ? lilv_node_as_string(value) : "";
    lilv_node_free(value);
    return text;
}

// Copies of what lilv holds, so they stay usable after presetsOf frees its nodes. An empty label
// or comment means the world has no such statement, and the first test rejects it.
struct PresetInfo {
    std::string uri;
    std::string label;
    std::string comment;
};

// The presets lilv relates to the plugin, their files loaded.
std::vector<PresetInfo> presetsOf(const LilvPlugin* plugin)
{
    Uri presetClass(LV2_PRESETS__Preset);
    LilvNodes* related = lilv_plugin_get_related(plugin, presetClass.get());
    std::vector<PresetInfo> presets;
    LILV_FOREACH(nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // The bundle's manifest need not hold more than a pointer to the preset's own file.
        // Loading that file first puts its statements into the world; without this step the two
        // worldString calls below could find no label or comment.
        lilv_world_load_resource(lv2World(), preset);
        presets.push_back(
            {lilv_node_as_uri(preset), worldString(preset, kRdfsLabel), worldString(preset, kRdfsComment)});
    }
    lilv_nodes_free(related);
    return presets;
}

// One port setting as the preset stores it, before a check for range or type. The type is an id
// from the UridMap given to presetValues, so it can be compared only with ids from that same map.
struct PortValue {
    std::string symbol;
    float value;
    uint32_t type;
};

// Reads a preset the way a host does, by building an lilv state and letting it emit its port
// values. presetsOf must have loaded the preset's file first. A preset without a state is recorded
// as a test failure and yields an empty list, so the caller goes on with the next one.
std::vector<PortValue> presetValues(const std::string& presetUri, UridMap& map)
{
    Uri preset(presetUri.c_str());
    LilvState* state = lilv_state_new_from_world(lv2World(), map.lv2Map(), preset.get());
    std::vector<PortValue> values;
    if (state == nullptr) {
        ADD_FAILURE() << presetUri << ": lilv reads no state";
        return values;
    }
    // lilv takes a plain C callback, so the lambda captures nothing and reaches the vector through
    // the data pointer. It runs during this call, while both the vector and the state are alive.
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
            // A value that is not four bytes long can't be read as a float. NaN stands in for it
            // and fails both range comparisons later, so the wrong size does not slip through as a
            // number.
            const float v = size == sizeof(float) ? *static_cast<const float*>(value) : NAN;
            static_cast<std::vector<PortValue>*>(data)->push_back({symbol, v, type});
        },
        &values);
    lilv_state_free(state);
    return values;
}

// What the tests need to know about one input control, copied out of lilv. Presets and scale
// points are checked against these figures, and the port is looked up again by symbol where more
// is needed.
struct ControlInfo {
    std::string symbol;
    float minimum, maximum, defaultValue;
    bool whole; // integer, enumeration or toggle
    bool enumeration;
};

// Lists the ports that are both control and input ports, in index order. Audio ports, atom ports
// and control outputs drop out, so the size of the result is the number of values a complete
// preset has to set.
std::vector<ControlInfo> controlsOf(const LilvPlugin* plugin)
{
    Uri control(LV2_CORE__ControlPort), input(LV2_CORE__InputPort), integer(LV2_CORE__integer),
        enumeration(LV2_CORE__enumeration), toggled(LV2_CORE__toggled);
    std::vector<ControlInfo> controls;
    for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        if (!lilv_port_is_a(plugin, port, control.get()) || !lilv_port_is_a(plugin, port, input.get()))
            continue;
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // lilv hands over new nodes for the three limits, so they are freed below once their
        // numbers have been copied.
        lilv_port_get_range(plugin, port, &def, &min, &max);
        // The whole flag comes from lv2:integer or lv2:toggled and not from lv2:enumeration. That
        // keeps the two flags independent, and the enumeration test can still catch an enumerated
        // port that lacks lv2:integer.
        controls.push_back(
            {lilv_node_as_string(lilv_port_get_symbol(plugin, port)), lilv_node_as_float(min), lilv_node_as_float(max),
             lilv_node_as_float(def),
             lilv_port_has_property(plugin, port, integer.get()) || lilv_port_has_property(plugin, port, toggled.get()),
             lilv_port_has_property(plugin, port, enumeration.get())});
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
    }
    return controls;
}

// Runs each test below once for the stereo and once for the mono plugin; GetParam() is the
// plugin's URI.
class Lv2PluginMetadata : public ::testing::TestWithParam<const char*> {};

// Presets -----------------------------------------------------------------------------------

TEST_P(Lv2PluginMetadata, HasLabelledAndCommentedPresetsOfItsOwn)
{
    const LilvPlugin* plugin = findPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    const std::vector<PresetInfo> presets = presetsOf(plugin);
    EXPECT_GE(presets.size(), static_cast<size_t>(kMinPresets));
    std::set<std::string> labels;
    for (const PresetInfo& preset : presets) {
        EXPECT_FALSE(preset.label.empty()) << preset.uri;
        EXPECT_FALSE(preset.comment.empty()) << preset.uri;
        // insert reports false when the label is already in the set, so a second preset with the
        // same name fails here and is named in the message.
        EXPECT_TRUE(labels.insert(preset.label).second) << "two presets called " << preset.label;
        Uri node(preset.uri.c_str());
        EXPECT_EQ(worldString(node.get(), LV2_CORE__appliesTo), GetParam()) << preset.uri;
    }
}

// Every input control, once, by a symbol the plugin has, as a float (Ardour applies no other
// type), within the port's range and whole where the port is.
TEST_P(Lv2PluginMetadata, PresetsSetEveryControlWithinItsRange)
{
    const LilvPlugin* plugin = findPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    const std::vector<ControlInfo> controls = controlsOf(plugin);
    UridMap map;
    // The same map serves this id and presetValues below. Ids from two maps could differ for the
    // same URI, and the type check would then mean nothing.
    const LV2_URID atomFloat = map.map(LV2_ATOM__Float);
    for (const PresetInfo& preset : presetsOf(plugin)) {
        SCOPED_TRACE(preset.label);
        std::set<std::string> set;
        for (const PortValue& v : presetValues(preset.uri, map)) {
            const auto control = std::find_if(controls.begin(), controls.end(),
                                              [&](const ControlInfo& c) { return c.symbol == v.symbol; });
            // Fatal, because the lines below dereference the iterator.
            ASSERT_NE(control, controls.end()) << "no input control " << v.symbol;
            EXPECT_TRUE(set.insert(v.symbol).second) << v.symbol << " set twice";
            EXPECT_EQ(v.type, atomFloat) << v.symbol;
            EXPECT_GE(v.value, control->minimum) << v.symbol;
            EXPECT_LE(v.value, control->maximum) << v.symbol;
            if (control->whole) {
                // For example 3.0 passes and 2.5 fails, as 2.5 rounds to 3.0.
                EXPECT_EQ(v.value, std::round(v.value)) << v.symbol;
            }
        }
        // Each symbol in the set was found among the controls and counts once, so equal sizes mean
        // that no control was left out.
        EXPECT_EQ(set.size(), controls.size()) << "a preset leaves controls as they were";
    }
}

// Every preset through the plugin: a noise burst at -6 dBFS peak, then silence. The output
// stays below full scale and the echoes die away: no preset's feedback runs away.
TEST_P(Lv2PluginMetadata, PresetsRingOutBelowFullScale)
{
    constexpr int kRate = 48000;
    constexpr int kBurstFrames = kRate / 4;
    // Twelve seconds are 576000 frames. The burst fills the first 12000 of them and the decay is
    // measured over the last 48000, from frame 528000 on.
    constexpr int kFrames = 12 * kRate;
    constexpr float kFullScale = 0.98f;
    constexpr double kDecayedRms = 1e-3; // -60 dBFS over the last second

    const LilvPlugin* plugin = findPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    UridMap map;
    for (const PresetInfo& preset : presetsOf(plugin)) {
        SCOPED_TRACE(preset.label);
        // A fresh instance for each preset, so echoes and settings of the one before can't leak
        // into this measurement.
        PluginInstance instance(GetParam(), kRate);
        ASSERT_TRUE(instance.ok());
        // The settings go in before the first run, so the burst meets the preset's values from its
        // first frame.
        for (const PortValue& v : presetValues(preset.uri, map))
            instance.set(v.symbol.c_str(), v.value);
        // Restarted for each preset, so they all hear the same noise and a failure can be
        // repeated.
        uint32_t seed = 1;
        float peak = 0.0f;
        double tail = 0.0;
        for (int done = 0; done < kFrames; done += PluginInstance::kMaxFrames) {
            // The last block may be shorter than kMaxFrames, so the render ends exactly at
            // kFrames.
            const int n = std::min(PluginInstance::kMaxFrames, kFrames - done);
            for (int c = 0; c < instance.channels(); ++c)
                for (int k = 0; k < n; ++k) {
                    // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The
                    // seed runs on from channel to channel, so the channels get different noise.
                    seed = seed * 1664525u + 1013904223u;
                    // The upper 24 bits divided by 2^24 lie in [0, 1), and 24 bits fit a float
                    // exactly. Less 0.5 that gives [-0.5, 0.5), the -6 dBFS peak.
                    instance.in(c)[k] =
                        done + k < kBurstFrames ? static_cast<float>(seed >> 8) / 16777216.0f - 0.5f : 0.0f;
                }
            instance.run(static_cast<uint32_t>(n));
            for (int c = 0; c < instance.channels(); ++c)
                for (int k = 0; k < n; ++k) {
                    const float y = instance.out(c)[k];
                    // Checked before the maximum, because a NaN could be lost in std::max and
                    // leave the peak looking normal.
                    ASSERT_TRUE(std::isfinite(y));
                    peak = std::max(peak, std::fabs(y));
                    if (done + k >= kFrames - kRate)
                        tail += static_cast<double>(y) * y;
                }
        }
        // The sum covers one second of each channel, so it is divided by rate times channels. A
        // single loud channel is diluted by the quiet ones.
        const double tailRms = std::sqrt(tail / (kRate * instance.channels()));
        EXPECT_LT(peak, kFullScale);
        EXPECT_LT(tailRms, kDecayedRms);
    }
}

// Ports ---------------------------------------------------------------------------------------

// Hosts that keep scale points keyed by label, ordered naturally (numbers within labels
// compared by value), take a label ending in a number and the same label continued ("1/8",
// "1/8 dotted") for one key and drop one of the points (Ardour 7 does). The order below
// has that flaw; distinct labels must nevertheless compare unequal under it.
int naturalCompare(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    bool lastWasNumber = false;
    while (i < a.size() && j < b.size()) {
        // Two runs of digits are compared as numbers, so "1/8" comes before "1/16" although '8' is
        // greater than '1' as a character. If just one side has a digit here, the characters
        // decide.
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // Leading zeros don't count: "08" equals "8". std::stol throws on a number too large
            // for a long, so labels need to keep their numbers small.
            const long x = std::stol(a.substr(i, ei - i)), y = std::stol(b.substr(j, ej - j));
            if (x != y)
                return x < y ? -1 : 1;
            i = ei;
            j = ej;
            lastWasNumber = true;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
        lastWasNumber = false;
    }
    // The flaw itself. For "1/8" and "1/8 dotted" the numbers 1 and 8 match, the first label is
    // used up right after a number, and the result is 0. "Tape" and "Tape 2" don't get here: the
    // last match was a letter, so the shorter one sorts first.
    if (lastWasNumber && (i == a.size() || j == b.size()))
        return 0;
    return i == a.size() ? (j == b.size() ? 0 : -1) : 1;
}

// An enumerated control labels each whole value of its range, and no other, with a label
// of its own that survives a host's natural ordering.
TEST_P(Lv2PluginMetadata, EnumeratedControlsLabelEveryValueOfTheirRange)
{
    const LilvPlugin* plugin = findPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    int enumerations = 0;
    // The range and the flags come from controlsOf; the port itself is fetched again by symbol,
    // since ControlInfo keeps no pointer to it.
    for (const ControlInfo& control : controlsOf(plugin)) {
        if (!control.enumeration)
            continue;
        SCOPED_TRACE(control.symbol);
        ++enumerations;
        EXPECT_TRUE(control.whole) << "an enumeration hosts should step is lv2:integer as well";
        LilvNode* symbolNode = lilv_new_string(lv2World(), control.symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbolNode);
        lilv_node_free(symbolNode);
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        std::map<float, std::string> byValue;
        LILV_FOREACH(scale_points, i, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
            const std::string label = lilv_node_as_string(lilv_scale_point_get_label(point));
            EXPECT_FALSE(label.empty());
            // emplace keeps the first label and returns false for a value that is already there,
            // so duplicates are reported and not overwritten.
            EXPECT_TRUE(byValue.emplace(value, label).second) << "two labels for " << value;
        }
        lilv_scale_points_free(points);
        std::vector<float> expected;
        // Counts from minimum to maximum in steps of one, both ends included: 0 to 5 expects six
        // points. Small whole numbers are exact in a float, so the vectors can be compared without
        // a tolerance.
        for (float v = control.minimum; v <= control.maximum; v += 1.0f)
            expected.push_back(v);
        std::vector<float> values;
        for (const auto& [value, label] : byValue)
            values.push_back(value);
        // The map is sorted by value, so both lists ascend. A missing point, an extra one or one
        // between whole values makes them differ.
        EXPECT_EQ(values, expected);
        // v1 < v2 picks each pair of labels once and keeps a label from being compared with
        // itself, which would give 0.
        for (const auto& [v1, a] : byValue)
            for (const auto& [v2, b] : byValue)
                if (v1 < v2) {
                    EXPECT_NE(naturalCompare(a, b), 0) << "\"" << a << "\" and \"" << b << "\" are one key";
                }
    }
    EXPECT_GE(enumerations, 5) << "model, colour, note values, placement, chorus preset";
}

// Each control explained and in a named group; the plugin says who makes it and under which
// licence.
TEST_P(Lv2PluginMetadata, ControlsAreCommentedAndGroupedAndThePluginHasAMakerAndLicence)
{
    const LilvPlugin* plugin = findPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    Uri groupProperty(LV2_PORT_GROUPS__group), comment(kRdfsComment);
    std::set<std::string> groups;
    for (const ControlInfo& control : controlsOf(plugin)) {
        LilvNode* symbolNode = lilv_new_string(lv2World(), control.symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbolNode);
        lilv_node_free(symbolNode);
        LilvNodes* comments = lilv_port_get_value(plugin, port, comment.get());
        // Exactly one: a control without a comment and one with two both fail.
        EXPECT_EQ(lilv_nodes_size(comments), 1u) << control.symbol;
        lilv_nodes_free(comments);
        LilvNode* group = lilv_port_get(plugin, port, groupProperty.get());
        ASSERT_NE(group, nullptr) << control.symbol << " is in no group";
        // A group is a subject of its own in the data, so its symbol and name are looked up in the
        // world and not on the port.
        EXPECT_FALSE(worldString(group, LV2_CORE__symbol).empty()) << lilv_node_as_string(group);
        EXPECT_FALSE(worldString(group, LV2_CORE__name).empty()) << lilv_node_as_string(group);
        groups.insert(worldString(group, LV2_CORE__symbol));
        lilv_node_free(group);
    }
    // An exact match: a new group, a renamed one or one that has lost its last control needs a
    // change here too.
    EXPECT_EQ(groups, (std::set<std::string>{"chorus", "delay", "detune", "flanger", "mix", "pitch", "tone"}));

    LilvNode* maker = lilv_plugin_get_author_name(plugin);
    ASSERT_NE(maker, nullptr);
    EXPECT_STREQ(lilv_node_as_string(maker), "Ondrel");
    lilv_node_free(maker);
    EXPECT_FALSE(worldString(lilv_plugin_get_uri(plugin), kDoapLicense).empty());
}

// The parameter is a character pointer, so it is turned into a std::string to compare the text and
// not the address. The result becomes the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Lv2Plugins, Lv2PluginMetadata, ::testing::Values(kStereoUri, kMonoUri),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == kStereoUri ? "Stereo" : "Mono";
                         });

} // namespace
