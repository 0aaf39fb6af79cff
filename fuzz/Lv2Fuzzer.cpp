// libFuzzer target over the LV2 plugin, driven through lv2_descriptor() the way a host
// drives it (the plugin's code is linked in; no lilv). Each input decodes into one plugin's
// life:
//   - instantiate, with sample rates valid and not (0, negative, NaN, infinities, huge),
//     bundle paths null, empty, very long or made up, and feature lists null, empty or
//     holding urid:map (working, failing for some URIs, or with null data), options (with
//     and without bufsz:sequenceSize), and features the plugin does not know;
//   - connect_port on every port and on indices past the last, with null data where a host
//     may leave a port unconnected, outputs sharing the inputs' buffers, and at any time;
//   - activate, run with lengths from 0 to tens of thousands of frames, deactivate and
//     reactivation, cleanup;
//   - control values anywhere (NaN, infinities, huge, negative, denormal), changed between
//     runs, and host thread floating-point modes with and without flush-to-zero;
//   - atom sequences on the `control` port holding time:Position objects and anything else:
//     wrong property types, truncated bodies, sizes that lie, absurd tempo and frame values,
//     events out of order or past the run's end, non-object events, and sequence headers
//     claiming more than the host's buffer holds (where the host stated its capacity).
// Every buffer the plugin sees is allocated to its exact size, so ASan catches any access
// past it. The checks:
//   - no crash, no sanitizer finding, no engine report (a plugin must never make the engine
//     refuse a call);
//   - instantiate succeeds exactly for rates of 1 to 192000 Hz;
//   - run writes every frame of every output and nothing else: inputs, controls and the
//     atom buffer come back unchanged;
//   - every output is finite while the input audio since the last reset was finite and
//     within +-1000 (or always: kFiniteOutputForEveryInput);
//   - every call hands the host thread its floating-point mode back.
// A broken promise aborts with a message naming it, which libFuzzer records as a crash;
// ONDREL_FUZZ_TRACE=1 replays an input call by call. Instances are kept between inputs and
// handed, reactivated, to a later input that instantiates one the same way (see Kept): a
// replay of one input instantiates anew, which LV2's reactivation rule makes the same.
#include "FuzzInput.h"
#include "core/MessageBox.h"

#include "Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__SSE__)
#    include <xmmintrin.h>
#    define ONDREL_FUZZ_MXCSR 1
#endif

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t inIndex);

namespace {

namespace plugin = ondrel::lv2;

// Whether every output must be finite whatever the input audio holds: the host library
// replaces non-finite input and, when the wet signal turns non-finite anyway (samples near
// FLT_MAX overflow the echoes), outputs that block dry and prepares the engine again. Off,
// outputs are checked only while every input sample since the last reset was finite and
// within +-kCleanAudioLimit.
constexpr bool kFiniteOutputForEveryInput = true;
constexpr float kCleanAudioLimit = 1000.0f; // +60 dB over full scale

constexpr uint32_t kFrameBudget = 60000; // frames run per input, all runs together
constexpr int kMaxOperations = 64;

[[noreturn]] void fail(const char* inWhat, double inDetail = 0.0)
{
    std::fprintf(stderr, "ondrel-fuzz-lv2: %s (%.17g)\n", inWhat, inDetail);
    std::abort();
}

bool gTrace = false; // ONDREL_FUZZ_TRACE=1

void trace(const char* inFormat, ...)
{
    if (!gTrace)
        return;
    va_list args;
    va_start(args, inFormat);
    std::vfprintf(stderr, inFormat, args);
    va_end(args);
}

core::MessageBoxResult refuseReports(const core::MessageBoxRequest& inRequest)
{
    std::fprintf(stderr, "%s\n%s\n", inRequest.title.c_str(), inRequest.text.c_str());
    fail("the plugin made the engine report");
}

// ---------------------------------------------------------------------------------------
// The input and the unwritten marker (FuzzInput.h).

using fuzzing::Bytes;
using fuzzing::bitsOf;
using fuzzing::kUnwrittenBits;
using fuzzing::unwritten;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A float: mostly within [inLow, inHigh], otherwise one of the values that break
// arithmetic, or any bit pattern.
float floatArg(Bytes& ioBytes, float inLow, float inHigh)
{
    static const float kSpecial[] = {0.0f,
                                     -0.0f,
                                     1.0f,
                                     -1.0f,
                                     kNaN,
                                     -kNaN,
                                     kInf,
                                     -kInf,
                                     std::numeric_limits<float>::min(),
                                     std::numeric_limits<float>::denorm_min(),
                                     -std::numeric_limits<float>::denorm_min(),
                                     1e-30f,
                                     std::numeric_limits<float>::max(),
                                     -std::numeric_limits<float>::max(),
                                     1e30f,
                                     -1e30f,
                                     0.5f,
                                     2.0f,
                                     1e6f,
                                     -1e6f,
                                     2147483648.0f,
                                     -2147483904.0f,
                                     1e10f,
                                     0.05f,
                                     15.5f,
                                     -24.0f,
                                     12.0f,
                                     10000.0f};
    const uint8_t s = ioBytes.u8();
    if (s < 128)
        return inLow + (inHigh - inLow) * static_cast<float>(s) / 127.0f;
    if (s < 224)
        return kSpecial[(s - 128) % (sizeof kSpecial / sizeof kSpecial[0])];
    const float f = ioBytes.rawFloat();
    return bitsOf(f) == kUnwrittenBits ? kNaN : f;
}

double doubleArg(Bytes& ioBytes, double inLow, double inHigh)
{
    static const double kSpecial[] = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.0,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::max(),
                                      -std::numeric_limits<double>::max(),
                                      1e-300,
                                      1e300,
                                      4e18,
                                      9.3e18,
                                      -9.3e18,
                                      1e20,
                                      0.5,
                                      120.0,
                                      1e6};
    const uint8_t s = ioBytes.u8();
    if (s < 128)
        return inLow + (inHigh - inLow) * s / 127.0;
    if (s < 224)
        return kSpecial[(s - 128) % (sizeof kSpecial / sizeof kSpecial[0])];
    return ioBytes.rawDouble();
}

int64_t int64Arg(Bytes& ioBytes, int64_t inNear)
{
    const uint8_t s = ioBytes.u8();
    if (s < 128) // around inNear, wrapping like a host's counter would
        return static_cast<int64_t>(static_cast<uint64_t>(inNear) + static_cast<uint64_t>(s) * 97u);
    switch (s % 8) {
    case 0:
        return std::numeric_limits<int64_t>::max();
    case 1:
        return std::numeric_limits<int64_t>::min();
    case 2:
        return std::numeric_limits<int64_t>::max() - ioBytes.u8();
    case 3:
        return -static_cast<int64_t>(ioBytes.u16());
    case 4:
        return static_cast<int64_t>(ioBytes.u32());
    default:
        return static_cast<int64_t>(ioBytes.u64());
    }
}

// ---------------------------------------------------------------------------------------
// Buffers at their exact sizes: malloc(0) gives a block of no bytes, so ASan flags any
// access to one.

template <typename T> T* exactly(size_t inCount)
{
    return static_cast<T*>(std::malloc(inCount * sizeof(T)));
}

// A throwaway pointer the plugin must not dereference.
struct Untouchable {
    void* data = std::malloc(0);
    ~Untouchable() { std::free(data); }
};

// Fills one channel with a signal chosen by the input; returns whether every sample is
// finite and within +-kCleanAudioLimit.
bool fillSignal(Bytes& ioBytes, float* out, uint32_t inFrames)
{
    const uint8_t kind = ioBytes.u8() % 7;
    const float level = floatArg(ioBytes, -1.0f, 1.0f);
    uint32_t noise = ioBytes.u32() | 1u;
    const uint32_t spot = inFrames > 0 ? ioBytes.u16() % inFrames : 0;
    float raw[16];
    if (kind == 4)
        for (float& r : raw)
            r = ioBytes.rawFloat();
    for (uint32_t k = 0; k < inFrames; ++k) {
        float x = 0.0f;
        switch (kind) {
        case 0:
            break;
        case 1:
            x = level;
            break;
        case 2:
            x = level * std::sin(0.05f * static_cast<float>(k % 4096));
            break;
        case 3:
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            x = level * (static_cast<float>(noise) * 4.656613e-10f - 1.0f);
            break;
        case 4:
            x = raw[k % 16];
            break;
        case 5:
            x = k == spot ? level : 0.5f * std::sin(0.1f * static_cast<float>(k % 4096));
            break;
        default: // a click every 100 frames, to hear echoes
            x = k % 100 == 0 ? level : 0.0f;
            break;
        }
        out[k] = bitsOf(x) == kUnwrittenBits ? kNaN : x;
    }
    bool clean = true;
    for (uint32_t k = 0; k < inFrames; ++k)
        clean = clean && std::fabs(out[k]) <= kCleanAudioLimit;
    return clean;
}

// ---------------------------------------------------------------------------------------
// The host thread's floating-point mode: the plugin must hand it back after every call.

#if defined(ONDREL_FUZZ_MXCSR)
constexpr unsigned kModeMask = ~0x3Fu; // without the sticky exception flags
unsigned currentMode()
{
    return _mm_getcsr() & kModeMask;
}
void setHostMode(Bytes& ioBytes)
{
    static const unsigned kModes[] = {0x1F80u, 0x9FC0u, 0x9F80u, 0x1FC0u}; // default, FTZ+DAZ, FTZ, DAZ
    _mm_setcsr(kModes[ioBytes.u8() % 4]);
}
#else
unsigned currentMode()
{
    return 0;
}
void setHostMode(Bytes&) {}
#endif

template <typename Call> void keepsMode(const char* inWhat, Call&& inCall)
{
    const unsigned before = currentMode();
    inCall();
    if (currentMode() != before)
        fail(inWhat, currentMode());
}

// ---------------------------------------------------------------------------------------
// The host's features.

// urid:map numbering URIs from a base in the order first seen; a failing map answers 0
// ("could not map") for some URIs.
class UridMap {
  public:
    void reset(uint32_t inBase, uint8_t inFailing)
    {
        mUris.clear();
        mBase = inBase;
        mFailing = inFailing;
    }
    LV2_URID map(const char* inUri)
    {
        for (size_t i = 0; i < mUris.size(); ++i)
            if (mUris[i] == inUri)
                return id(i);
        mUris.emplace_back(inUri);
        return id(mUris.size() - 1);
    }
    const char* unmap(LV2_URID inUrid) const
    {
        for (size_t i = 0; i < mUris.size(); ++i)
            if (id(i) == inUrid && inUrid != 0)
                return mUris[i].c_str();
        return nullptr;
    }
    static LV2_URID mapCallback(LV2_URID_Map_Handle inHandle, const char* inUri)
    {
        if (inUri == nullptr)
            fail("urid:map called with a null URI");
        return static_cast<UridMap*>(inHandle)->map(inUri);
    }
    static const char* unmapCallback(LV2_URID_Unmap_Handle inHandle, LV2_URID inUrid)
    {
        return static_cast<UridMap*>(inHandle)->unmap(inUrid);
    }

  private:
    LV2_URID id(size_t inIndex) const
    {
        if (mFailing != 0 && (inIndex * 7 + mFailing) % 5 == 0)
            return 0;
        return mBase + static_cast<LV2_URID>(inIndex); // never 0: the base is at least 1
    }
    std::vector<std::string> mUris;
    uint32_t mBase = 1;
    uint8_t mFailing = 0;
};

UridMap gMap;
bool gInRun = false;

int logPrintf(LV2_Log_Handle, LV2_URID, const char*, ...)
{
    if (gInRun)
        fail("the plugin logs in run()");
    return 0;
}
int logVprintf(LV2_Log_Handle, LV2_URID, const char*, va_list)
{
    if (gInRun)
        fail("the plugin logs in run()");
    return 0;
}

// The URIDs the fuzzer writes atoms with, from the same map the plugin was given.
struct Uris {
    LV2_URID sequence, object, blank, frameTime, beatTime, floatType, doubleType, intType, longType, boolType,
        chunk, string, position, frame, speed, tempo, bar, beat, barBeat, beatsPerBar, beatUnit, sequenceSize,
        maxBlockLength, nominalBlockLength, sampleRate;

    void map()
    {
        auto m = [](const char* inUri) { return gMap.map(inUri); };
        sequence = m(LV2_ATOM__Sequence), object = m(LV2_ATOM__Object), blank = m(LV2_ATOM__Blank);
        frameTime = m(LV2_ATOM__frameTime), beatTime = m(LV2_ATOM__beatTime);
        floatType = m(LV2_ATOM__Float), doubleType = m(LV2_ATOM__Double), intType = m(LV2_ATOM__Int);
        longType = m(LV2_ATOM__Long), boolType = m(LV2_ATOM__Bool), chunk = m(LV2_ATOM__Chunk);
        string = m(LV2_ATOM__String), position = m(LV2_TIME__Position), frame = m(LV2_TIME__frame);
        speed = m(LV2_TIME__speed), tempo = m(LV2_TIME__beatsPerMinute), bar = m(LV2_TIME__bar);
        beat = m(LV2_TIME__beat), barBeat = m(LV2_TIME__barBeat), beatsPerBar = m(LV2_TIME__beatsPerBar);
        beatUnit = m(LV2_TIME__beatUnit), sequenceSize = m(LV2_BUF_SIZE__sequenceSize);
        maxBlockLength = m(LV2_BUF_SIZE__maxBlockLength), nominalBlockLength = m(LV2_BUF_SIZE__nominalBlockLength);
        sampleRate = m(LV2_CORE_PREFIX "sampleRate");
    }
};

// Everything one instantiation offers, alive until cleanup.
struct HostFeatures {
    LV2_URID_Map map{&gMap, &UridMap::mapCallback};
    LV2_URID_Unmap unmap{&gMap, &UridMap::unmapCallback};
    LV2_Log_Log log{nullptr, &logPrintf, &logVprintf};
    LV2_Feature features[12];
    const LV2_Feature* list[13] = {};
    bool nullList = false;
    // Options, and the values they point at.
    LV2_Options_Option options[6] = {};
    int32_t optionInts[6] = {};
    float optionFloat = 0.0f;
    Untouchable unknownData;
    // What the plugin can know from these.
    bool hasMap = false;           // urid:map with data
    int64_t sequenceCapacity = -1; // bufsz:sequenceSize the plugin can read, -1: none

    void choose(Bytes& ioBytes, const Uris& inUris)
    {
        const uint8_t f = ioBytes.u8();
        const uint8_t more = ioBytes.u8();
        nullList = f % 16 == 0;
        if (nullList) {
            trace("  features: null list\n");
            return;
        }
        int n = 0;
        const int mapKind = (f >> 1) % 4; // none, working, null data, failing (set up by the caller)
        if (mapKind == 1 || mapKind == 3)
            features[n++] = {LV2_URID__map, &map};
        else if (mapKind == 2)
            features[n++] = {LV2_URID__map, nullptr};
        hasMap = mapKind == 1 || mapKind == 3;
        if (f & 0x08)
            features[n++] = {LV2_URID__unmap, &unmap};
        if (more & 0x01)
            features[n++] = {LV2_CORE__isLive, nullptr};
        if (more & 0x02)
            features[n++] = {LV2_LOG__log, &log};
        if (more & 0x04)
            features[n++] = {"urn:ondrel:fuzz:unknown-feature", unknownData.data};
        if (more & 0x08)
            features[n++] = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        if (more & 0x10)
            features[n++] = {LV2_OPTIONS__options, nullptr};
        if (f & 0x10) {
            chooseOptions(ioBytes, inUris);
            features[n++] = {LV2_OPTIONS__options, options};
        }
        if (more & 0x20)
            std::reverse(features, features + n);
        for (int i = 0; i < n; ++i)
            list[i] = &features[i];
        list[n] = nullptr;
        trace("  features: %d (map kind %d, options %d, sequence capacity %lld)\n", n, mapKind, (f & 0x10) != 0,
              static_cast<long long>(sequenceCapacity));
    }

    const LV2_Feature* const* offered() const { return nullList ? nullptr : list; }

  private:
    void chooseOptions(Bytes& ioBytes, const Uris& inUris)
    {
        static const int32_t kSizes[] = {8192, 16384, 4096, 1024, 256, 64, 32, 24, 16, 15, 8, 0, -1, 65536};
        const int count = ioBytes.u8() % 6;
        bool found = false;
        bool ended = false; // a key of 0 (a URI the map failed on) ends the list
        for (int i = 0; i < count; ++i) {
            const uint8_t kind = ioBytes.u8();
            LV2_Options_Option& o = options[i];
            o = {LV2_OPTIONS_INSTANCE, 0, inUris.sequenceSize, sizeof(int32_t), inUris.intType, &optionInts[i]};
            const uint8_t s = ioBytes.u8();
            optionInts[i] = s < 200 ? kSizes[s % (sizeof kSizes / sizeof kSizes[0])] : static_cast<int32_t>(ioBytes.u32());
            switch (kind % 8) {
            case 0: // a well-formed sequence size
            case 1:
                break;
            case 2: // the wrong type
                o.type = inUris.floatType;
                o.size = sizeof(float);
                o.value = &optionFloat;
                optionFloat = static_cast<float>(optionInts[i]);
                break;
            case 3: // another context
                o.context = LV2_OPTIONS_PORT;
                break;
            case 4: // no value
                o.value = nullptr;
                break;
            case 5:
                o.key = inUris.maxBlockLength;
                break;
            case 6:
                o.key = inUris.nominalBlockLength;
                break;
            default:
                o.key = inUris.sampleRate;
                o.type = inUris.floatType;
                o.size = sizeof(float);
                o.value = &optionFloat;
                optionFloat = 48000.0f;
                break;
            }
            // The plugin reads the first well-formed sequence size; the fuzzer can hold the host
            // to one it can allocate.
            const bool wellFormed = o.context == LV2_OPTIONS_INSTANCE && o.key == inUris.sequenceSize &&
                                    o.key != 0 && o.type == inUris.intType && o.type != 0 &&
                                    o.size == sizeof(int32_t) && o.value != nullptr && optionInts[i] >= 0;
            ended = ended || o.key == 0;
            if (wellFormed && !found && !ended) {
                found = true;
                if (optionInts[i] > 65536)
                    optionInts[i] = 65536;
                sequenceCapacity = optionInts[i];
            }
        }
        options[count] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    }
};

// ---------------------------------------------------------------------------------------
// Atom sequences for the `control` port.

class AtomWriter {
  public:
    std::vector<uint8_t> bytes;

    template <typename T> size_t put(T inValue)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &inValue, sizeof(T));
        return at;
    }
    void putRaw(Bytes& ioBytes, size_t inCount)
    {
        for (size_t i = 0; i < inCount; ++i)
            bytes.push_back(ioBytes.u8());
    }
    void pad()
    {
        while (bytes.size() % 8 != 0)
            bytes.push_back(0);
    }
    void patch(size_t inAt, uint32_t inValue) { std::memcpy(bytes.data() + inAt, &inValue, sizeof inValue); }
};

// A size field: mostly the truth, otherwise a lie.
uint32_t sizeField(Bytes& ioBytes, uint32_t inTrue)
{
    const uint8_t s = ioBytes.u8();
    if (s < 192)
        return inTrue;
    switch (s % 8) {
    case 0:
        return 0;
    case 1:
        return inTrue > 0 ? inTrue - 1 : 0;
    case 2:
        return inTrue / 2;
    case 3:
        return inTrue + 1;
    case 4:
        return inTrue + 8 * (1 + ioBytes.u8() % 4);
    case 5:
        return inTrue + ioBytes.u8();
    case 6:
        return 0xFFFFFFFFu - ioBytes.u8();
    default:
        return ioBytes.u32();
    }
}

// One property value of a time:Position: the type its key expects, another number type, or
// anything else.
void writeValue(Bytes& ioBytes, AtomWriter& w, const Uris& u, int64_t inNearFrame)
{
    const uint8_t kind = ioBytes.u8();
    const size_t header = w.put<uint32_t>(0);
    size_t body = 0;
    switch (kind % 10) {
    case 0:
    case 1:
        w.put<uint32_t>(u.longType);
        body = w.put<int64_t>(int64Arg(ioBytes, inNearFrame));
        break;
    case 2:
    case 3:
        w.put<uint32_t>(u.floatType);
        body = w.put<float>(floatArg(ioBytes, 20.0f, 400.0f));
        break;
    case 4:
        w.put<uint32_t>(u.doubleType);
        body = w.put<double>(doubleArg(ioBytes, -1.0, 400.0));
        break;
    case 5:
        w.put<uint32_t>(u.intType);
        body = w.put<int32_t>(static_cast<int32_t>(ioBytes.u32()));
        break;
    case 6:
        w.put<uint32_t>(u.boolType);
        body = w.put<int32_t>(ioBytes.u8() & 1);
        break;
    case 7: // an empty object inside the object
        w.put<uint32_t>(u.object);
        body = w.put<uint32_t>(0);
        w.put<uint32_t>(u.position);
        break;
    case 8:
        w.put<uint32_t>(u.string);
        body = w.bytes.size();
        w.putRaw(ioBytes, ioBytes.u8() % 12);
        break;
    default:
        w.put<uint32_t>(ioBytes.u8() % 64); // any small URID, 0 included
        body = w.bytes.size();
        w.putRaw(ioBytes, ioBytes.u8() % 12);
        break;
    }
    w.patch(header, sizeField(ioBytes, static_cast<uint32_t>(w.bytes.size() - body)));
    w.pad();
}

// One event body: a time:Position object (mostly), or another atom.
void writeEventBody(Bytes& ioBytes, AtomWriter& w, const Uris& u, int64_t inNearFrame)
{
    const uint8_t kind = ioBytes.u8();
    const size_t header = w.put<uint32_t>(0);
    size_t body = 0;
    if (kind % 8 < 5) {
        const uint8_t t = ioBytes.u8();
        w.put<uint32_t>(t % 8 < 5 ? u.object : t % 8 < 7 ? u.blank : ioBytes.u8() % 64);
        body = w.put<uint32_t>(ioBytes.u8() % 4); // id
        const uint8_t o = ioBytes.u8();
        w.put<uint32_t>(o % 8 != 0 ? u.position : ioBytes.u8() % 64); // otype
        const int properties = ioBytes.u8() % 7;
        for (int p = 0; p < properties; ++p) {
            static const LV2_URID Uris::*kKeys[] = {&Uris::frame, &Uris::frame,   &Uris::speed,
                                                    &Uris::tempo, &Uris::tempo,   &Uris::bar,
                                                    &Uris::beat,  &Uris::barBeat, &Uris::beatsPerBar};
            const uint8_t k = ioBytes.u8();
            w.put<uint32_t>(k % 10 < 9 ? u.*kKeys[k % 10 % 9] : ioBytes.u8() % 64); // key
            w.put<uint32_t>(k >= 250 ? ioBytes.u8() : 0);                              // context
            writeValue(ioBytes, w, u, inNearFrame);
        }
    } else if (kind % 8 == 5) {
        w.put<uint32_t>(u.intType);
        body = w.put<int32_t>(static_cast<int32_t>(ioBytes.u32()));
    } else if (kind % 8 == 6) {
        w.put<uint32_t>(ioBytes.u8() & 1 ? u.chunk : ioBytes.u8() % 64);
        body = w.bytes.size();
        w.putRaw(ioBytes, ioBytes.u8() % 24);
    } else { // an object of no body: its otype is not there
        w.put<uint32_t>(u.object);
        body = w.bytes.size();
    }
    w.patch(header, sizeField(ioBytes, static_cast<uint32_t>(w.bytes.size() - body)));
    w.pad();
}

// The bytes of a sequence for a run of inFrames frames. The header's size may lie; the
// caller decides how much of it the host's buffer holds.
AtomWriter writeSequence(Bytes& ioBytes, const Uris& u, uint32_t inFrames, int64_t inNearFrame)
{
    AtomWriter w;
    const uint8_t head = ioBytes.u8();
    w.put<uint32_t>(0); // size, patched by the caller
    w.put<uint32_t>(head % 16 != 0 ? u.sequence : head % 32 == 0 ? u.chunk : ioBytes.u8() % 64);
    const uint8_t unit = ioBytes.u8();
    w.put<uint32_t>(unit % 4 < 2 ? 0 : unit % 4 == 2 ? u.frameTime : unit >= 252 ? ioBytes.u8() : u.beatTime);
    w.put<uint32_t>(0); // pad
    const int events = ioBytes.u8() % 9;
    int64_t last = 0;
    for (int e = 0; e < events; ++e) {
        const uint8_t t = ioBytes.u8();
        int64_t at = 0;
        if (t < 160) // in order within the run
            at = std::min<int64_t>(last + t % 64 * std::max<uint32_t>(inFrames / 64, 1), inFrames);
        else if (t < 200) // anywhere in the run, out of order
            at = inFrames > 0 ? ioBytes.u16() % (inFrames + 1) : 0;
        else if (t < 230) // past its end
            at = static_cast<int64_t>(inFrames) + 1 + ioBytes.u8();
        else
            at = int64Arg(ioBytes, -100);
        last = std::max<int64_t>(last, std::min<int64_t>(at, inFrames));
        w.put<int64_t>(at);
        writeEventBody(ioBytes, w, u, inNearFrame);
    }
    return w;
}

// ---------------------------------------------------------------------------------------
// Instances kept between inputs. An instantiation costs tens of milliseconds (the engine's
// state block and the delay lines), a reactivation a few: an input whose instantiation
// bytes match those of a kept instance gets that one, deactivated after a run of no frames
// at the default controls, so that its next activation gives it the state a new instance
// has (LV2 requires activate() to forget what earlier runs left). What the plugin keeps of
// its features (the URIDs, the sequence capacity) is decided by those same bytes.

struct Kept {
    std::vector<uint8_t> key; // the instantiation bytes: descriptor, rate, map, features
    const LV2_Descriptor* descriptor;
    LV2_Handle handle;
};
std::vector<Kept> gKept; // least recently used first
constexpr size_t kMaxKept = 4;
bool gKeepInstances = true; // ONDREL_FUZZ_LV2_FRESH=1: every input instantiates anew

LV2_Handle takeKept(const std::vector<uint8_t>& inKey)
{
    for (size_t i = 0; i < gKept.size(); ++i)
        if (gKept[i].key == inKey) {
            const LV2_Handle handle = gKept[i].handle;
            gKept.erase(gKept.begin() + static_cast<long>(i));
            return handle;
        }
    return nullptr;
}

// At exit, before the leak check: a kept instance is cleaned up like any other.
void cleanupKept()
{
    for (const Kept& kept : gKept)
        kept.descriptor->cleanup(kept.handle);
    gKept.clear();
}

void keep(std::vector<uint8_t> inKey, const LV2_Descriptor* inDescriptor, LV2_Handle inHandle)
{
    if (!gKeepInstances) {
        trace("cleanup\n");
        keepsMode("cleanup changed the host thread's mode", [&] { inDescriptor->cleanup(inHandle); });
        return;
    }
    if (gKept.size() == kMaxKept) {
        trace("cleanup of a kept instance\n");
        keepsMode("cleanup changed the host thread's mode", [&] { gKept[0].descriptor->cleanup(gKept[0].handle); });
        gKept.erase(gKept.begin());
    }
    gKept.push_back({std::move(inKey), inDescriptor, inHandle});
}

// ---------------------------------------------------------------------------------------
// One plugin instance and the host around it.

enum class PortType { AudioIn, AudioOut, Control, Atom };

struct PortInfo {
    PortType type;
    int channel = 0;                            // audio ports
    const plugin::ControlPort* control = nullptr; // control ports
};

// How the host connects a port before each run.
enum class Link : uint8_t {
    Own,   // a buffer of its own (audio, control) or a sequence (atom)
    Null,  // nothing
    Alias, // an audio output on an input's buffer (the other channel's when `cross`)
    Float, // the atom port on a float, as lv2apply connects it without urid:map
};

struct PortPlan {
    Link link = Link::Own;
    bool cross = false;
    float value = 0.0f; // control ports
};

class Session {
  public:
    Session(Bytes& ioBytes) : mBytes(ioBytes) {}
    ~Session() { cleanup(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void instantiate()
    {
        const size_t keyStart = mBytes.position();
        // The descriptor: past the last one there is none.
        const uint8_t d = mBytes.u8();
        static const uint32_t kIndices[] = {2, 3, 1000, 0xFFFFFFFFu};
        if (d >= 240) {
            const uint32_t index = kIndices[d % 4];
            if (lv2_descriptor(index) != nullptr)
                fail("a descriptor past the last", index);
        }
        const uint32_t index = d % 2;
        mDescriptor = lv2_descriptor(index);
        if (mDescriptor == nullptr || mDescriptor->URI == nullptr ||
            std::strcmp(mDescriptor->URI, plugin::kVariants[index].uri) != 0)
            fail("descriptor", index);
        mVariant = &plugin::kVariants[index];
        describePorts();

        static const double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0, 1.0, 8000.0, 22050.0, 1.4999,
                                        2.5, 192000.4, 0.0, -1.0, -48000.0, 0.5, 0.99999, 192000.5, 192001.0,
                                        384000.0, 1e9, 1e300, std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::denorm_min()};
        const uint8_t r = mBytes.u8();
        double rate = r < 200 ? kRates[r % (sizeof kRates / sizeof kRates[0])] : mBytes.rawDouble();

        // URIDs from 1 or from anywhere; a map that fails for some URIs.
        const uint32_t base = 1 + (mBytes.u8() % 4 == 0 ? mBytes.u32() % 0x7FFFFFFFu : 0);
        const uint8_t failing = mBytes.u8();
        gMap.reset(base, failing % 4 == 0 ? static_cast<uint8_t>(1 + failing / 4) : 0);
        mUris.map();
        mFeatures = new HostFeatures;
        mFeatures->choose(mBytes, mUris);
        mKey = mBytes.readSince(keyStart);

        const std::optional<std::string> path = bundlePath();
        char* exactPath = nullptr;
        if (path) {
            exactPath = exactly<char>(path->size() + 1);
            std::memcpy(exactPath, path->c_str(), path->size() + 1);
        }

        for (int attempt = 0; attempt < 2 && mHandle == nullptr; ++attempt) {
            const bool valid = rate >= 1.0 && rate <= 192000.0;
            setHostMode(mBytes);
            if (valid && (mHandle = takeKept(mKey)) != nullptr) {
                trace("a kept instance of %s at %.17g Hz\n", mVariant->uri, rate);
                mActive = false;
                mDeactivated = true;
                break;
            }
            trace("instantiate %s at %.17g Hz, bundle %s\n", mVariant->uri, rate,
                  !path ? "(null)" : path->size() > 64 ? "(long)" : path->c_str());
            keepsMode("instantiate changed the host thread's mode",
                      [&] { mHandle = mDescriptor->instantiate(mDescriptor, rate, exactPath, mFeatures->offered()); });
            if ((mHandle != nullptr) != valid)
                fail(valid ? "instantiate refused a valid rate" : "instantiate took an invalid rate", rate);
            rate = kRates[r % 4];
        }
        std::free(exactPath);
        mClean = true;
    }

    void run()
    {
        for (int op = 0; op < kMaxOperations && !mBytes.empty(); ++op) {
            const uint8_t o = mBytes.u8();
            switch (o % 16) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
                runOnce(runLength());
                break;
            case 6:
                setControl();
                break;
            case 7: // every control at once
                for (PortPlan& plan : mPlans)
                    plan.value = floatArg(mBytes, -2.0f, 400.0f);
                break;
            case 8:
                replan();
                break;
            case 9:
                connectOutOfRange();
                break;
            case 10:
                if (mActive)
                    deactivate();
                else
                    activate();
                break;
            case 11:
                if (mActive)
                    deactivate();
                activate();
                break;
            case 12:
                connectUntouchable();
                break;
            case 13:
                instantiateAndDrop();
                break;
            default:
                runStretch();
                break;
            }
        }
    }

  private:
    void describePorts()
    {
        const int count = plugin::numPorts(*mVariant);
        mPorts.assign(static_cast<size_t>(count), PortInfo{PortType::Control});
        for (int c = 0; c < mVariant->channels; ++c) {
            mPorts[static_cast<size_t>(plugin::audioInputIndex(c))] = {PortType::AudioIn, c};
            mPorts[static_cast<size_t>(plugin::audioOutputIndex(*mVariant, c))] = {PortType::AudioOut, c};
        }
        for (int c = 0; c < plugin::kNumControls; ++c) {
            const int index = plugin::controlIndex(*mVariant, static_cast<plugin::Control>(c));
            if (index >= 0)
                mPorts[static_cast<size_t>(index)] = {PortType::Control, 0, &plugin::kControlPorts[c]};
        }
        mPorts[static_cast<size_t>(plugin::atomPortIndex(*mVariant))] = {PortType::Atom};
        mPlans.assign(mPorts.size(), PortPlan{});
        for (size_t p = 0; p < mPorts.size(); ++p)
            if (mPorts[p].type == PortType::Control)
                mPlans[p].value = mPorts[p].control->defaultValue;
    }

    // Null, empty, very long, made up, or where a bundle would be.
    std::optional<std::string> bundlePath()
    {
        const uint8_t b = mBytes.u8();
        switch (b % 8) {
        case 0:
            return std::nullopt;
        case 1:
            return "";
        case 2:
            return std::string(65536 + mBytes.u8(), 'a');
        case 3:
            return "/nonexistent/ondrel.lv2/";
        case 4: {
            std::string s;
            for (int i = mBytes.u8() % 32; i > 0; --i)
                s.push_back(static_cast<char>(1 + mBytes.u8() % 255));
            return s;
        }
        default:
            return "/usr/lib/lv2/ondrel.lv2/";
        }
    }

    // The instance is kept for a later input: a run of no frames at the default controls
    // (every control port unconnected), then deactivated.
    void cleanup()
    {
        if (mHandle != nullptr) {
            if (!mActive)
                activate(false);
            static float noFrames[1];
            for (size_t p = 0; p < mPorts.size(); ++p) {
                const bool audio = mPorts[p].type == PortType::AudioIn || mPorts[p].type == PortType::AudioOut;
                mDescriptor->connect_port(mHandle, static_cast<uint32_t>(p), audio ? noFrames : nullptr);
            }
            keepsMode("run changed the host thread's mode", [&] { mDescriptor->run(mHandle, 0); });
            deactivate();
            keep(std::move(mKey), mDescriptor, mHandle);
            mHandle = nullptr;
        }
        delete mFeatures;
        mFeatures = nullptr;
    }

    // A run while inactive activates first, in the host's mode of the moment.
    void activate(bool inNewMode = true)
    {
        trace("activate\n");
        if (inNewMode)
            setHostMode(mBytes);
        keepsMode("activate changed the host thread's mode", [&] { mDescriptor->activate(mHandle); });
        if (mDeactivated)
            mClean = true; // a reactivation resets the plugin
        mDeactivated = false;
        mActive = true;
    }

    void deactivate()
    {
        trace("deactivate\n");
        keepsMode("deactivate changed the host thread's mode", [&] { mDescriptor->deactivate(mHandle); });
        mDeactivated = true;
        mActive = false;
    }

    size_t portSelector()
    {
        return mBytes.u8() % mPorts.size();
    }

    void setControl()
    {
        const size_t p = portSelector();
        if (mPorts[p].type != PortType::Control)
            return;
        const plugin::ControlPort& c = *mPorts[p].control;
        mPlans[p].value = floatArg(mBytes, c.minimum - 1.0f, c.maximum + 1.0f);
        trace("control %s = %g\n", c.symbol, mPlans[p].value);
    }

    void replan()
    {
        const size_t p = portSelector();
        const uint8_t l = mBytes.u8();
        PortPlan& plan = mPlans[p];
        plan.cross = (l & 0x10) != 0;
        switch (mPorts[p].type) {
        case PortType::AudioOut:
            plan.link = l % 4 == 0 ? Link::Null : l % 4 == 1 ? Link::Alias : Link::Own;
            if (plan.link == Link::Alias)
                for (size_t q = 0; q < mPorts.size(); ++q)
                    if (q != p && mPorts[q].type == PortType::AudioOut && mPlans[q].link == Link::Alias &&
                        aliasOf(q) == aliasOf(p))
                        plan.link = Link::Own; // two outputs on one buffer: not a host's doing
            break;
        case PortType::Atom:
            // A float only where the plugin cannot read atoms: a host with urid:map
            // connects a sequence.
            plan.link = l % 4 == 0 ? Link::Null : l % 4 == 1 && !mFeatures->hasMap ? Link::Float : Link::Own;
            break;
        default:
            plan.link = l % 4 == 0 ? Link::Null : Link::Own;
            break;
        }
        trace("port %zu: link %d%s\n", p, static_cast<int>(plan.link), plan.cross ? " (cross)" : "");
    }

    int aliasOf(size_t inOutput) const
    {
        const int channel = mPorts[inOutput].channel;
        return mPlans[inOutput].cross && mVariant->channels == 2 ? 1 - channel : channel;
    }

    void connectOutOfRange()
    {
        static const uint32_t kPorts[] = {0x80000000u, 0xFFFFFFFFu, 1u << 20, (1u << 20) + 1, 0x7FFFFFFFu, 64};
        const uint8_t s = mBytes.u8();
        const uint32_t port = s < 128   ? static_cast<uint32_t>(mPorts.size()) + s % 8
                              : s < 200 ? kPorts[s % 6]
                                        : mBytes.u32() | static_cast<uint32_t>(mPorts.size());
        if (port < mPorts.size())
            return;
        const Untouchable data;
        trace("connect_port %u (out of range)\n", port);
        keepsMode("connect_port changed the host thread's mode",
                  [&] { mDescriptor->connect_port(mHandle, port, mBytes.u8() & 1 ? data.data : nullptr); });
    }

    // A port connected to a buffer that is freed at once: hosts may connect ports at any
    // time, and the plugin may not touch the data before run (every run reconnects).
    void connectUntouchable()
    {
        const size_t p = portSelector();
        const Untouchable data;
        trace("connect_port %zu (no buffer until the next run)\n", p);
        keepsMode("connect_port changed the host thread's mode",
                  [&] { mDescriptor->connect_port(mHandle, static_cast<uint32_t>(p), data.data); });
    }

    // A second instance beside the first, with arguments of its own, cleaned up at once.
    // Cheap only when refused, so mostly with a rate the plugin refuses, and at most two
    // taken per input.
    void instantiateAndDrop()
    {
        const uint8_t s = mBytes.u8();
        static const double kRates[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 192001.0, 1e300,
                                        -std::numeric_limits<double>::infinity(), 0.999, 44100.0};
        const double rate = s >= 250 && mSecondInstances++ < 2 ? kRates[7] : kRates[s % 7];
        const bool valid = rate >= 1.0 && rate <= 192000.0;
        const LV2_Descriptor* other = lv2_descriptor(s & 1);
        LV2_Handle handle = nullptr;
        trace("instantiate a second instance at %g Hz\n", rate);
        keepsMode("instantiate changed the host thread's mode",
                  [&] { handle = other->instantiate(other, rate, nullptr, mFeatures->offered()); });
        if ((handle != nullptr) != valid)
            fail("a second instantiate", rate);
        if (handle != nullptr)
            other->cleanup(handle);
    }

    uint32_t runLength()
    {
        static const uint32_t kLengths[] = {0,   1,   2,   3,   31,   32,   33,   63,   64,   65,   100,  127,
                                            128, 255, 256, 511, 512,  513,  1000, 1023, 1024, 1025, 2048, 4095,
                                            4096, 4097, 8191, 8192, 16384, 20000};
        const uint8_t s = mBytes.u8();
        uint32_t n = s < 64    ? s % 48
                     : s < 224 ? kLengths[s % (sizeof kLengths / sizeof kLengths[0])]
                               : mBytes.u16();
        return std::min(n, kFrameBudget - mFramesRun);
    }

    // A run of runs with one length and fresh audio but the same controls and no events.
    void runStretch()
    {
        const int runs = 1 + mBytes.u8() % 64;
        const uint32_t n = std::min<uint32_t>(mBytes.u8() % 40, 1 + (kFrameBudget - mFramesRun) / runs);
        // The signals' recipe, the port order and the host's mode, read anew for each run.
        std::vector<uint8_t> recipe(24);
        for (auto& b : recipe)
            b = mBytes.u8();
        for (int i = 0; i < runs && mFramesRun < kFrameBudget; ++i) {
            Bytes again(recipe.data(), recipe.size());
            runOnce(std::min(n, kFrameBudget - mFramesRun), &again);
        }
    }

    // Connects every port for a run of inFrames frames, runs and checks.
    void runOnce(uint32_t inFrames, Bytes* inRecipe = nullptr)
    {
        Bytes& b = inRecipe != nullptr ? *inRecipe : mBytes;
        if (!mActive)
            activate(false);
        const uint32_t n = inFrames;
        mFramesRun += n;
        const int channels = mVariant->channels;

        float* in[2] = {nullptr, nullptr};
        std::vector<float> inCopy[2];
        bool clean = true;
        for (int c = 0; c < channels; ++c) {
            in[c] = exactly<float>(n);
            clean = fillSignal(b, in[c], n) && clean;
            inCopy[c].assign(in[c], in[c] + n);
        }
        // Audio and control buffers by port; the atom buffer beside them.
        std::vector<void*> data(mPorts.size(), nullptr);
        std::vector<float*> owned;
        bool allAudio = true;
        bool inputAliased[2] = {false, false};
        for (size_t p = 0; p < mPorts.size(); ++p) {
            const PortPlan& plan = mPlans[p];
            switch (mPorts[p].type) {
            case PortType::AudioIn:
                data[p] = plan.link == Link::Null ? nullptr : in[mPorts[p].channel];
                allAudio = allAudio && data[p] != nullptr;
                break;
            case PortType::AudioOut:
                if (plan.link == Link::Own) {
                    float* out = exactly<float>(n);
                    std::fill(out, out + n, unwritten());
                    owned.push_back(out);
                    data[p] = out;
                } else if (plan.link == Link::Alias) {
                    data[p] = in[aliasOf(p)];
                    inputAliased[aliasOf(p)] = true;
                }
                allAudio = allAudio && data[p] != nullptr;
                break;
            case PortType::Control:
                if (plan.link != Link::Null) {
                    float* value = exactly<float>(1);
                    *value = plan.value;
                    owned.push_back(value);
                    data[p] = value;
                }
                break;
            case PortType::Atom:
                break;
            }
        }
        // Some inputs' audio port may be unconnected while its buffer is aliased; the plugin
        // then runs nothing at all, which is all right.
        uint8_t* atom = nullptr;
        size_t atomSize = 0;
        const size_t atomPort = static_cast<size_t>(plugin::atomPortIndex(*mVariant));
        if (inRecipe == nullptr) {
            if (mPlans[atomPort].link == Link::Own)
                atom = writeAtomBuffer(n, atomSize);
            else if (mPlans[atomPort].link == Link::Float) {
                atomSize = sizeof(float);
                atom = exactly<uint8_t>(atomSize);
                std::memset(atom, 0, atomSize);
            }
        }
        data[atomPort] = atom;
        const std::vector<uint8_t> atomCopy(atom, atom + atomSize);

        // Hosts connect in port order, or any other.
        const bool reversed = b.u8() & 1;
        for (size_t i = 0; i < mPorts.size(); ++i) {
            const size_t p = reversed ? mPorts.size() - 1 - i : i;
            mDescriptor->connect_port(mHandle, static_cast<uint32_t>(p), data[p]);
        }

        trace("run %u frames%s\n", n, allAudio ? "" : " (an audio port unconnected)");
        if (gTrace)
            traceInputs(in, n);
        setHostMode(b);
        gInRun = true;
        keepsMode("run changed the host thread's mode", [&] { mDescriptor->run(mHandle, n); });
        gInRun = false;

        // Nothing but the outputs changed.
        for (int c = 0; c < channels; ++c)
            if (n > 0 && !inputAliased[c] && std::memcmp(in[c], inCopy[c].data(), sizeof(float) * n) != 0)
                fail("run wrote into an input buffer", c);
        for (size_t p = 0; p < mPorts.size(); ++p)
            if (mPorts[p].type == PortType::Control && data[p] != nullptr &&
                bitsOf(*static_cast<float*>(data[p])) != bitsOf(mPlans[p].value))
                fail("run wrote into a control port", static_cast<double>(p));
        if (atomSize > 0 && std::memcmp(atom, atomCopy.data(), atomSize) != 0)
            fail("run wrote into the atom input");

        // Every output frame written, and finite while the audio since the last reset was clean.
        mClean = mClean && clean;
        if (allAudio) {
            for (size_t p = 0; p < mPorts.size(); ++p) {
                if (mPorts[p].type != PortType::AudioOut)
                    continue;
                const float* out = static_cast<const float*>(data[p]);
                for (uint32_t k = 0; k < n; ++k) {
                    if (mPlans[p].link == Link::Own && bitsOf(out[k]) == kUnwrittenBits)
                        fail("an output frame left unwritten", k);
                    if ((kFiniteOutputForEveryInput || mClean) && !std::isfinite(out[k])) {
                        std::fprintf(stderr, "output %zu, frame %u of %u: %g\n", p, k, n, out[k]);
                        fail("a non-finite output from clean input audio", k);
                    }
                }
            }
        }
        for (float* buffer : owned)
            std::free(buffer);
        for (int c = 0; c < channels; ++c)
            std::free(in[c]);
        std::free(atom);
        mPosition += n;
    }

    void traceInputs(float* const* in, uint32_t n) const
    {
        for (int c = 0; c < mVariant->channels; ++c) {
            std::fprintf(stderr, "  in %d:", c);
            for (uint32_t k = 0; k < std::min<uint32_t>(n, 8); ++k)
                std::fprintf(stderr, " %g", in[c][k]);
            std::fprintf(stderr, n > 8 ? " ...\n" : "\n");
        }
        for (size_t p = 0; p < mPorts.size(); ++p)
            if (mPorts[p].type == PortType::Control && mPlans[p].link != Link::Null)
                std::fprintf(stderr, "  %s = %g\n", mPorts[p].control->symbol, mPlans[p].value);
    }

    // The host's buffer for the atom port, allocated to its capacity: what the host stated
    // (bufsz:sequenceSize) when the plugin can know it, and then the header may claim more;
    // otherwise large enough for what the header claims, which is all a plugin can go by.
    uint8_t* writeAtomBuffer(uint32_t inFrames, size_t& outSize)
    {
        AtomWriter w = writeSequence(mBytes, mUris, inFrames, static_cast<int64_t>(mPosition));
        const uint32_t written = static_cast<uint32_t>(w.bytes.size());
        uint32_t claim = sizeField(mBytes, written - 8);
        const int64_t stated = mFeatures->sequenceCapacity;
        size_t capacity = 0;
        if (stated >= 0) {
            capacity = static_cast<size_t>(stated);
        } else {
            if (claim > written - 8 + 4096u)
                claim = written - 8 + claim % 4096u;
            capacity = std::max<size_t>(written, 8 + static_cast<size_t>(claim));
        }
        w.patch(0, claim);
        uint8_t* buffer = exactly<uint8_t>(capacity);
        const size_t copied = std::min<size_t>(capacity, written);
        if (copied > 0)
            std::memcpy(buffer, w.bytes.data(), copied);
        // Past what the host wrote: what an earlier run left, or zeros.
        const uint8_t fill = mBytes.u8();
        for (size_t i = copied; i < capacity; ++i)
            buffer[i] = fill < 128 ? 0 : static_cast<uint8_t>(fill * 31u + i);
        trace("  atom: %u bytes written, header claims %u, buffer %zu\n", written, claim, capacity);
        outSize = capacity;
        return buffer;
    }

    Bytes& mBytes;
    const LV2_Descriptor* mDescriptor = nullptr;
    const plugin::Variant* mVariant = nullptr;
    LV2_Handle mHandle = nullptr;
    HostFeatures* mFeatures = nullptr;
    Uris mUris{};
    std::vector<PortInfo> mPorts;
    std::vector<PortPlan> mPlans;
    std::vector<uint8_t> mKey; // the instantiation bytes (Kept)
    int mSecondInstances = 0;  // taken by instantiateAndDrop()
    bool mActive = false;
    bool mDeactivated = false; // since the last activation
    bool mClean = true;        // every input sample clean (fillSignal()) since the last reset
    uint32_t mFramesRun = 0;
    uint64_t mPosition = 0; // frames run, the transport position the events are drawn near
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    core::setMessageBoxHook(&refuseReports);
    gTrace = std::getenv("ONDREL_FUZZ_TRACE") != nullptr;
    gKeepInstances = std::getenv("ONDREL_FUZZ_LV2_FRESH") == nullptr;
    std::atexit(&cleanupKept);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
#if defined(ONDREL_FUZZ_MXCSR)
    const unsigned mode = _mm_getcsr();
#endif
    {
        Bytes bytes(inData, inSize);
        Session session(bytes);
        session.instantiate();
        session.run();
    }
#if defined(ONDREL_FUZZ_MXCSR)
    _mm_setcsr(mode);
#endif
    return 0;
}
