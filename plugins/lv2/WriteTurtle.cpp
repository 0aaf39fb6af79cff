// ondrel-lv2-turtle BUNDLE BINARY: writes the bundle's manifest.ttl, ondrel.ttl and
// presets.ttl from the port and preset tables the plugin itself uses. BINARY is the shared
// object's file name.
#include "Ports.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace ondrel::lv2;

// These go into ondrel.ttl, so a prefix newly used by writePlugin(), writeControlPort() or
// writeGroups() must be declared here. The manifest and the presets file declare their own shorter
// lists in main(), with the pset prefix that is absent here.
const char* const kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                              "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                              "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";

// The shortest decimal that reads back as the same float, always with a decimal point
// (a Turtle decimal, not an integer).
std::string decimal(float value)
{
    // Tries one decimal place, then two, up to nine, and stops at the first text that strtof()
    // turns back into the value: 0.35 fails with one place and passes with two. Both calls follow
    // the C locale, so a locale with a decimal comma would put a comma into the Turtle.
    char text[64];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof(text), "%.*f", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    std::string s = text;
    // Stops in front of the digit after the point, so 2 stays "2.0" and does not become "2.",
    // which Turtle would not read as a decimal.
    while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.')
        s.pop_back();
    return s;
}

// Integral ports take integer literals, continuous ones decimals.
std::string number(const ControlPort& port, float value)
{
    if (port.kind == PortKind::Continuous)
        return decimal(value);
    // The cast drops a fraction, so the table values of integer, toggle and enumeration ports need
    // to be whole: 3.0 is written as 3.
    return std::to_string(static_cast<long>(value));
}

// Both the ports that refer to a group and writeGroups(), which describes it, take the URI from
// here, so the two match. The group must be a real one, not Count, as it indexes the table.
std::string groupUri(Group group)
{
    return std::string("urn:ondrel:group:") + kPortGroups[static_cast<int>(group)].symbol;
}

// Makes a Turtle string literal, putting a backslash before quotes and backslashes: 7" becomes
// "7\"". Line breaks are copied unchanged and this form of literal cannot hold them, so texts must
// be a single line. The text must not be null.
std::string quoted(const char* text)
{
    std::string s = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\')
            s += '\\';
        s += *p;
    }
    return s + "\"";
}

// Writes the inside of a port's brackets; the caller opens and closes them. The semicolon left at
// the end is valid before a closing bracket, so no property needs to know whether it is the last.
void writeAudioPort(std::ostream& out, int index, bool input, const char* symbol, const char* name)
{
    out << "        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n"
        << "        rdfs:comment "
        << (input ? "\"The signal to echo\"" : "\"The input and its echoes, as the mix control blends them\"")
        << " ;\n";
}

// Like writeAudioPort(), this fills brackets the caller has opened. The index must be the one
// controlIndex() gives for the same variant, since a control can sit at different places in the
// two plugins.
void writeControlPort(std::ostream& out, int index, const ControlPort& port)
{
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
        << "        lv2:name " << quoted(port.name) << " ;\n";
    // Comment, unit and designation may be null in the table, and then their line is left out;
    // quoted() could not take the null.
    if (port.comment != nullptr)
        out << "        rdfs:comment " << quoted(port.comment) << " ;\n";
    // All three go through number(), so their literals agree with the lv2:integer property written
    // below for every kind but Continuous.
    out << "        lv2:default " << number(port, port.defaultValue) << " ;\n"
        << "        lv2:minimum " << number(port, port.minimum) << " ;\n"
        << "        lv2:maximum " << number(port, port.maximum) << " ;\n";
    switch (port.kind) {
    case PortKind::Integer:
        out << "        lv2:portProperty lv2:integer ;\n";
        break;
    case PortKind::Toggle:
        out << "        lv2:portProperty lv2:integer , lv2:toggled ;\n";
        break;
    case PortKind::Enumeration:
        out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
        break;
    case PortKind::Continuous:
        break;
    }
    if (port.logarithmic)
        out << "        lv2:portProperty pprops:logarithmic ;\n";
    if (port.unit != nullptr)
        out << "        units:unit units:" << port.unit << " ;\n";
    if (port.designation != nullptr)
        out << "        lv2:designation time:" << port.designation << " ;\n";
    out << "        pg:group <" << groupUri(port.group) << "> ;\n";
    // Writes the points as one list: the first opens it, later ones close their predecessor with
    // "] , [", and the last adds "] ;". With two points that gives one opening, one separator and
    // one end; with none, nothing is written.
    for (int i = 0; i < port.numPoints; ++i)
        out << (i == 0 ? "        lv2:scalePoint [\n" : "        ] , [\n") << "            rdfs:label "
            << quoted(port.points[i].label) << " ;\n"
            << "            rdf:value " << number(port, port.points[i].value) << " ;\n"
            << (i + 1 == port.numPoints ? "        ] ;\n" : "");
}

// The symbols and names of one channel's input and output. Symbols are what hosts identify ports
// by, so changing one can break saved sessions. The second entry of the mono row holds null
// pointers and is not reached, because the loops in writePlugin() end at the channel count.
struct AudioPortNames {
    const char* inSymbol;
    const char* inName;
    const char* outSymbol;
    const char* outName;
};
// By channel count, then channel.
constexpr AudioPortNames kAudioPortNames[2][2] = {
    {{"in", "Input", "out", "Output"}, {}},
    {{"in_l", "Input left", "out_l", "Output left"}, {"in_r", "Input right", "out_r", "Output right"}},
};

// Writes one complete statement about the plugin, from its URI to the final full stop. Port
// indices come from the functions in Ports.h and not from the order of writing, so the description
// keeps to the numbering the plugin uses.
void writePlugin(std::ostream& out, const Variant& variant)
{
    // The features are optional ones, so a host may load the plugin without them. The supported
    // option bufsz:sequenceSize is the one statedSequenceCapacity() looks for.
    out << "\n<" << variant.uri << ">\n"
        << "    a lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
        << "    doap:name " << quoted(variant.name) << " ;\n"
        << "    rdfs:comment \"The Ondrel delay engine: six delay models in three colour states each, "
           "with a pitch shifter, a detuner, a chorus and a flanger.\" ;\n"
        << "    doap:maintainer [\n"
        << "        a foaf:Organization ;\n"
        << "        foaf:name " << quoted(kMakerName) << " ;\n"
        << "    ] ;\n"
        << "    doap:license <" << kLicenseUri << "> ;\n"
        << "    lv2:minorVersion " << ONDREL_LV2_MINOR_VERSION << " ;\n"
        << "    lv2:microVersion " << ONDREL_LV2_MICRO_VERSION << " ;\n"
        << "    lv2:optionalFeature urid:map , opts:options , lv2:hardRTCapable ;\n"
        << "    opts:supportedOption bufsz:sequenceSize ;\n";

    // Call open() before each port. The first call starts the list with "lv2:port [", and later
    // calls close the previous port and start the next, so the port writers need not know their
    // position.
    bool first = true;
    auto open = [&]() {
        out << (first ? "    lv2:port [\n" : "    ] , [\n");
        first = false;
    };
    // Channel counts of 1 and 2 select rows 0 and 1; another count would index outside the table.
    const AudioPortNames* names = kAudioPortNames[variant.channels - 1];
    for (int c = 0; c < variant.channels; ++c) {
        open();
        writeAudioPort(out, audioInputIndex(c), true, names[c].inSymbol, names[c].inName);
    }
    for (int c = 0; c < variant.channels; ++c) {
        open();
        writeAudioPort(out, audioOutputIndex(variant, c), false, names[c].outSymbol, names[c].outName);
    }
    for (int c = 0; c < kNumControls; ++c) {
        const auto control = static_cast<Control>(c);
        // Mono and stereo differ in their time and note controls. One the variant lacks has the
        // index -1, which must not reach the description.
        if (!hasControl(variant, control))
            continue;
        open();
        writeControlPort(out, controlIndex(variant, control), controlPort(control));
    }
    // This port has to be written last, because its text also closes the list and ends the
    // plugin's statement. It is marked connectionOptional, so a host may leave it unconnected.
    open();
    out << "        a atom:AtomPort , lv2:InputPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports time:Position ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:portProperty lv2:connectionOptional ;\n"
        << "        lv2:index " << atomPortIndex(variant) << " ;\n"
        << "        lv2:symbol " << quoted(kAtomPortSymbol) << " ;\n"
        << "        lv2:name \"Transport\" ;\n"
        << "        rdfs:comment \"The host's tempo and transport position (time:Position)\" ;\n"
        << "    ] .\n";
}

// Called once for both plugins, as they refer to the same group URIs. The URI is looked up through
// group.id and the symbol is taken from the entry itself, so the table must stay in the order of
// the enum for them to agree.
void writeGroups(std::ostream& out)
{
    for (const PortGroup& group : kPortGroups)
        out << "\n<" << groupUri(group.id) << ">\n"
            << "    a pg:Group ;\n"
            << "    lv2:symbol " << quoted(group.symbol) << " ;\n"
            << "    lv2:name " << quoted(group.name) << " ;\n"
            << "    rdfs:label " << quoted(group.name) << " .\n";
}

// Every control of the variant, the ones the preset leaves alone at their defaults, so that
// loading a preset gives the same sound whatever was set before. Values are decimals: some
// hosts (Ardour) apply only float port values from a preset.
void writePreset(std::ostream& out, const Preset& preset, const Variant& variant)
{
    out << "\n<" << presetUri(preset, variant) << ">\n"
        << "    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << variant.uri << "> ;\n"
        << "    rdfs:label " << quoted(preset.label) << " ;\n"
        << "    rdfs:comment " << quoted(preset.comment) << " ;\n";
    // Separates the ports as open() does in writePlugin(). The closing bracket after the loop
    // relies on the variant having at least one control.
    bool first = true;
    for (int c = 0; c < kNumControls; ++c) {
        const auto control = static_cast<Control>(c);
        if (!hasControl(variant, control))
            continue;
        // A preset names its ports by symbol, not by index. The value uses decimal() where the
        // port description uses number(), so a toggle that is on is 1 there and 1.0 here.
        out << (first ? "    lv2:port [\n" : "    ] , [\n") << "        lv2:symbol "
            << quoted(controlPort(control).symbol) << " ;\n"
            << "        pset:value " << decimal(presetValue(preset, variant, control)) << " ;\n";
        first = false;
    }
    out << "    ] .\n";
}

bool writeFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps the line ends as "\n" on every platform. An existing file is replaced, but
    // a missing directory is not created.
    std::ofstream file(path, std::ios::binary);
    file << text;
    // Closing before the test flushes the buffer, so a full disk is noticed here. The same test
    // also catches a file that could not be opened, since the stream stays failed.
    file.close();
    if (!file) {
        std::cerr << "ondrel-lv2-turtle: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

// Returns 0 when all three files are written, 1 when one cannot be, and 2 for a wrong number of
// arguments, so a build step can stop on failure.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: ondrel-lv2-turtle BUNDLE BINARY\n";
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string binary = argv[2];

    // The manifest is what a host reads first, so it holds just enough to list the plugins and
    // presets and points to the larger files with rdfs:seeAlso. The binary is written as a
    // relative reference, which resolves to a file beside the manifest.
    std::ostringstream manifest;
    manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
             << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const Variant& variant : kVariants)
        manifest << "\n<" << variant.uri << ">\n"
                 << "    a lv2:Plugin ;\n"
                 << "    lv2:binary <" << binary << "> ;\n"
                 << "    rdfs:seeAlso <ondrel.ttl> .\n";
    // Presets are tied to one plugin URI, so each is written once per variant: 2 variants and 14
    // presets make 28 entries. The loop over kPresets further down must cover the same pairs, or
    // an entry here would point to a preset that presets.ttl does not describe.
    for (const Variant& variant : kVariants)
        for (const Preset& preset : kPresets)
            manifest << "\n<" << presetUri(preset, variant) << ">\n"
                     << "    a pset:Preset ;\n"
                     << "    lv2:appliesTo <" << variant.uri << "> ;\n"
                     << "    rdfs:label " << quoted(preset.label) << " ;\n"
                     << "    rdfs:seeAlso <presets.ttl> .\n";

    std::ostringstream description;
    description << kPrefixes;
    for (const Variant& variant : kVariants)
        writePlugin(description, variant);
    writeGroups(description);

    std::ostringstream presets;
    presets << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const Variant& variant : kVariants)
        for (const Preset& preset : kPresets)
            writePreset(presets, preset, variant);

    // The texts are complete before the first file is opened. Writing stops at the first failure,
    // so later files are not attempted, while those already written stay in place.
    return writeFile(bundle + "/manifest.ttl", manifest.str()) &&
                   writeFile(bundle + "/ondrel.ttl", description.str()) &&
                   writeFile(bundle + "/presets.ttl", presets.str())
               ? 0
               : 1;
}
