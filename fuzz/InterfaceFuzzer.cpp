// libFuzzer target over the engine's public interface. Each input decodes into a sequence
// of calls on an engine in a known state (new, or prepared at one of four rates) — sample
// rates (valid and not), reset, invalidatePositions, every model and processor method with
// any channel count, frame count, colour state, instance, flag and position, and float
// arguments that include NaN, infinities, denormals and huge values — and each call is
// checked against what the interface promises:
//   - nothing crashes or trips a sanitizer; the state block stays poisoned for ASan outside
//     the one record a call may touch (the block is one allocation, so ASan alone would not
//     see a kernel stray into a neighbouring record), and a call the engine must reject
//     may touch no record at all (invalidatePositions only the chorus and flanger);
//   - the caller's arrays are allocated to their exact sizes, so any read or write past the
//     channels and frames passed is caught too;
//   - a rejected call makes exactly one report (through the test seam, never to standard
//     error) and writes nothing; an accepted one reports only coinciding arrays or an
//     unknown chorus preset, and writes every output frame;
//   - in a record that has only ever seen valid arguments since the last preparation
//     (audio within +-1000, levels 0..1, the hosts' parameter ranges), every output is
//     finite;
//   - ring indices stay inside their rings.
// A violated promise aborts with a message naming it, which libFuzzer records as a crash.
#include "FuzzInput.h"
#include "core/MessageBox.h"
#include "engine/EngineState.h"
#include "engine/OndrelEngine.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__linux__)
#  include <sys/mman.h>
#  include <unistd.h>
#endif

// The fuzzer's bookkeeping loops (restoring records, checking every output frame) steer
// nothing: without coverage tracing they cost a fraction.
// (noinline: inlined into a traced caller, they would be traced there).
#define ONDREL_FUZZ_UNTRACED __attribute__((noinline, no_sanitize("coverage")))
// The loops that fill and check the caller's frames run after every call; they index only
// the arrays the fuzzer sized itself, and without the sanitizers' checks they vectorise.
#define ONDREL_FUZZ_FRAME_LOOP __attribute__((noinline, no_sanitize("coverage", "address", "undefined")))

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    include <sanitizer/asan_interface.h>
#    define ONDREL_FUZZ_POISONING 1
#  endif
#endif

namespace {

[[noreturn]] void fail(const char* inWhat, int inDetail = 0)
{
    std::fprintf(stderr, "ondrel-fuzz: %s (%d)\n", inWhat, inDetail);
    std::abort();
}

// ---------------------------------------------------------------------------------------
// Reports arrive here instead of a box or standard error.

int gReports = 0;

// ONDREL_FUZZ_TRACE=1 prints every call and its data: for reading a crash input.
bool gTrace = false;
// ONDREL_FUZZ_STATS=1 prints at exit what the inputs run had in them: how many rewrote the
// whole block (a rate or a reset), how many engine calls they made in all, and how many
// inputs made 0, 1, 2-3, 4-7, ... calls, apart for those that rewrote the block.
struct Stats {
    long inputs = 0, rewritingInputs = 0, calls = 0;
    long callsBefore = 0; // at the start of the input being run
    bool rewriting = false;
    long histogram[2][16] = {};
    void endInput()
    {
        const long made = calls - callsBefore;
        int bucket = 0;
        while (bucket < 15 && (1L << bucket) <= made)
            ++bucket;
        ++histogram[rewriting][bucket];
        callsBefore = calls;
        rewriting = false;
    }
    ~Stats()
    {
        if (std::getenv("ONDREL_FUZZ_STATS") == nullptr)
            return;
        std::fprintf(stderr, "ondrel-fuzz: %ld inputs, %ld with a rate or reset, %ld calls\n", inputs, rewritingInputs,
                     calls);
        for (int rewriting = 0; rewriting < 2; ++rewriting) {
            std::fprintf(stderr, "ondrel-fuzz: calls per input%s:", rewriting ? " (with a rate or reset)" : "");
            for (int bucket = 0; bucket < 16; ++bucket)
                if (histogram[rewriting][bucket] != 0)
                    std::fprintf(stderr, " <%ld: %ld", 1L << bucket, histogram[rewriting][bucket]);
            std::fprintf(stderr, "\n");
        }
    }
} gStats;
// ONDREL_FUZZ_CHECK_RESTORE=1 compares every engine with its start after the restore
// between inputs (slow: for checking the fuzzer itself).
bool gCheckRestore = false;

void traceValues(const char* inName, const float* inValues, int inCount)
{
    std::fprintf(stderr, "    %s:", inName);
    for (int k = 0; k < inCount; ++k)
        std::fprintf(stderr, " %g", inValues[k]);
    std::fprintf(stderr, "\n");
}

core::MessageBoxResult countReport(const core::MessageBoxRequest& inRequest)
{
    if (inRequest.title != "Serious error" || inRequest.text.empty())
        fail("a report without its title or text");
    ++gReports;
    return core::kOk;
}

// ---------------------------------------------------------------------------------------
// The input and the unwritten marker (FuzzInput.h); doubles get a marker of their own.

using fuzzing::Bytes;
using fuzzing::isUnwritten;
using fuzzing::unwritten;

constexpr uint64_t kUnwrittenDoubleBits = 0x7FF4A5A5A5A5A5A5ull;
double unwrittenDouble()
{
    const uint64_t bits = kUnwrittenDoubleBits;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// (They call nothing: a function with the sanitizers' checks is not inlined into one
// without them, and would be called, and traced, once per frame.)
template <typename T> ONDREL_FUZZ_FRAME_LOOP void fillFrames(T* out, int inFrames, T inValue)
{
    for (int k = 0; k < inFrames; ++k)
        out[k] = inValue;
}

template <typename T> ONDREL_FUZZ_FRAME_LOOP void copyFrames(const T* inValues, int inFrames, T* out)
{
    for (int k = 0; k < inFrames; ++k)
        out[k] = inValues[k];
}

ONDREL_FUZZ_FRAME_LOOP bool anyUnwritten(const float* inValues, int inFrames)
{
    bool any = false;
    for (int k = 0; k < inFrames; ++k) {
        uint32_t bits;
        __builtin_memcpy(&bits, &inValues[k], sizeof bits);
        any |= bits == fuzzing::kUnwrittenBits;
    }
    return any;
}

ONDREL_FUZZ_FRAME_LOOP bool anyUnwritten(const double* inValues, int inFrames)
{
    bool any = false;
    for (int k = 0; k < inFrames; ++k) {
        uint64_t bits;
        __builtin_memcpy(&bits, &inValues[k], sizeof bits);
        any |= bits == kUnwrittenDoubleBits;
    }
    return any;
}

template <typename T> ONDREL_FUZZ_FRAME_LOOP bool allFinite(const T* inValues, int inFrames)
{
    bool all = true;
    for (int k = 0; k < inFrames; ++k)
        all &= __builtin_isfinite(inValues[k]);
    return all;
}

// A float argument: mostly within [inLow, inHigh], otherwise one of the values that break
// arithmetic, or any bit pattern.
float floatArg(Bytes& ioBytes, float inLow, float inHigh)
{
    static const float kSpecial[] = {0.0f,
                                     -0.0f,
                                     1.0f,
                                     -1.0f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     -std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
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
                                     4096.0f,
                                     262144.0f,
                                     1e10f,
                                     0.05f,
                                     100.0f,
                                     -24.0f,
                                     12.0f,
                                     48.0f};
    const uint8_t s = ioBytes.u8();
    if (s < 128)
        return inLow + (inHigh - inLow) * static_cast<float>(s) / 127.0f;
    if (s < 224)
        return kSpecial[(s - 128) % (sizeof kSpecial / sizeof kSpecial[0])];
    float f = ioBytes.rawFloat();
    return isUnwritten(f) ? std::numeric_limits<float>::quiet_NaN() : f;
}

// An int argument: mostly within [inLow, inHigh], otherwise a value just outside, an
// extreme or any pattern.
int intArg(Bytes& ioBytes, int inLow, int inHigh)
{
    const uint8_t s = ioBytes.u8();
    if (s < 200)
        return inLow + s % (inHigh - inLow + 1);
    switch (s % 8) {
    case 0:
        return inLow - 1;
    case 1:
        return inHigh + 1;
    case 2:
        return std::numeric_limits<int>::min();
    case 3:
        return std::numeric_limits<int>::max();
    case 4:
        return -inHigh - 1;
    default:
        return static_cast<int>(ioBytes.u32());
    }
}

// A host position moved on by inFrames, wrapping like the host's own counter would.
int64_t wrapped(int64_t inPosition, int inFrames)
{
    return static_cast<int64_t>(static_cast<uint64_t>(inPosition) + static_cast<uint64_t>(inFrames));
}

// ---------------------------------------------------------------------------------------
// The ranges a host may pass; a record that only ever saw these must output finite values.

constexpr float kAudioLimit = 1000.0f; // +60 dB over full scale
constexpr float kMaxTimeMs = 1e30f;    // any finite time is converted without overflow

bool within(float inValue, float inLow, float inHigh) { return inValue >= inLow && inValue <= inHigh; }

// The flanger's sweep, (3.5 depth + 0.5) / rate ms, must fit its 4096-frame ring after
// its 32-frame offset.
bool flangerFits(float inRate, float inDepth, int inSampleRate)
{
    if (!within(inRate, 0.05f, 10.0f) || !within(inDepth, 0.0f, 1.0f))
        return false;
    return 32.0 + (inDepth * 3.5 + 0.5) / inRate * 0.001 * inSampleRate + 2.0 < 4096.0;
}

// ---------------------------------------------------------------------------------------
// Caller-side arrays at their exact sizes.

template <typename T> T* exactly(size_t inCount)
{
    // malloc(0) gives a block of no bytes: ASan flags any access to it.
    return static_cast<T*>(std::malloc(inCount * sizeof(T)));
}

// Channel buffers: inChannels pointers to inFrames values each, all freed together.
template <typename T> struct ChannelArrays {
    T** pointers = nullptr;
    int channels = 0;
    int frames = 0;

    ChannelArrays(int inChannels, int inFrames) : channels(inChannels), frames(inFrames)
    {
        pointers = exactly<T*>(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            pointers[c] = exactly<T>(static_cast<size_t>(frames));
    }
    ~ChannelArrays()
    {
        for (int c = 0; c < channels; ++c)
            std::free(pointers[c]);
        std::free(pointers);
    }
    ChannelArrays(const ChannelArrays&) = delete;
    ChannelArrays& operator=(const ChannelArrays&) = delete;
};

// Fills one channel with a signal chosen by the input; returns whether it stays within
// +-inLimit (finite included).
bool fillSignal(Bytes& ioBytes, float* out, int inFrames, float inLimit, float inLow, float inHigh)
{
    const uint8_t kind = ioBytes.u8() % 6;
    const float level = floatArg(ioBytes, inLow, inHigh);
    uint32_t noise = ioBytes.u32() | 1u;
    const int spot = inFrames > 0 ? ioBytes.u8() % inFrames : 0;
    for (int k = 0; k < inFrames; ++k) {
        float x = 0.0f;
        switch (kind) {
        case 0:
            break;
        case 1:
            x = level;
            break;
        case 2:
            x = level * std::sin(0.3f * static_cast<float>(k));
            break;
        case 3:
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            x = level * (static_cast<float>(noise) * 4.656613e-10f - 1.0f);
            break;
        case 4:
            x = ioBytes.rawFloat();
            break;
        default:
            x = k == spot ? level : 0.5f * std::sin(0.1f * static_cast<float>(k));
            break;
        }
        out[k] = isUnwritten(x) ? std::numeric_limits<float>::quiet_NaN() : x;
    }
    bool valid = true;
    for (int k = 0; k < inFrames; ++k)
        valid = valid && std::fabs(out[k]) <= inLimit;
    return valid;
}

// ---------------------------------------------------------------------------------------
// The engine under test and what the fuzzer knows about its records.

constexpr int kModels = 6;
constexpr int kProcessors = 4;
constexpr int kColours = 3;
constexpr int kInstances = 2;
constexpr int kRecords = kModels * kColours + kProcessors * kInstances;

int modelRecordId(int inModel, int inColour) { return inModel * kColours + inColour; }
int processorRecordId(int inProcessor, int inInstance)
{
    return kModels * kColours + inProcessor * kInstances + inInstance;
}

struct RecordSpan {
    void* begin;
    size_t size;
    int id;
};

// What every input starts from: a brand-new engine that has not been prepared yet, or one
// prepared at one of four rates. Each start keeps an engine of its own beside a copy of its
// state block as it was then. Between inputs only the records that the last input touched
// are copied back (a record is plain data inside the block), so an input costs what its
// calls cost: preparing or clearing the 19 MB block for every input made the fuzzer spend
// nearly all its time writing memory. Inputs that ask for a rate, a reset or a new engine
// still get the real calls; afterwards their engine is restored whole.
struct Start {
    IOndrelEngine* engine = nullptr;
    std::vector<unsigned char> pristine;
    std::vector<std::pair<size_t, size_t>> zeroRuns; // [begin, end) offsets of whole zero pages in pristine
    bool dirty[kRecords] = {};
    bool rewritten = false; // the last input rewrote the whole block (a rate or a reset)
    bool prepared = false;
    int rate = 0;
};

// Clears the whole pages in [inBegin, inBegin + inSize) that are not all zero: after a
// rate or a reset most are zero already, and reading a page costs less than writing it.
ONDREL_FUZZ_FRAME_LOOP void clearNonZeroPages(unsigned char* inBegin, size_t inSize)
{
    constexpr size_t kPage = 4096; // the unit checked; any size works
    for (size_t at = 0; at < inSize; at += kPage) {
        const size_t size = inSize - at < kPage ? inSize - at : kPage;
        uint64_t any = 0;
        size_t k = 0;
        for (; k + sizeof any <= size; k += sizeof any) {
            uint64_t word;
            __builtin_memcpy(&word, inBegin + at + k, sizeof word);
            any |= word;
        }
        for (; k < size; ++k)
            any |= inBegin[at + k];
        if (any != 0)
            __builtin_memset(inBegin + at, 0, size);
    }
}

// Copies [inBegin, inBegin + inSize) of a state block back from its pristine copy. Most of
// the big records are rings that start out zero: their pages are handed back to the kernel
// instead (MADV_DONTNEED on private anonymous memory reads as zero again), which costs
// only the pages an input really wrote, where a copy would cost megabytes per input. After
// a rate or a reset every page is written, so there they are cleared instead (inResident):
// handed back, they would all be faulted in and cleared again by the kernel at the next
// rewrite, which cost more than the rewrite itself. The fuzzer's own bookkeeping is left
// out of the coverage it steers by.
ONDREL_FUZZ_UNTRACED void restoreBytes(const Start& inStart, unsigned char* inBlock, unsigned char* inBegin,
                                       size_t inSize, bool inResident)
{
    const size_t begin = static_cast<size_t>(inBegin - inBlock), end = begin + inSize;
    size_t at = begin;
    for (const auto& run : inStart.zeroRuns) {
        const size_t from = std::max(run.first, at), to = std::min(run.second, end);
        if (from >= to)
            continue;
        std::memcpy(inBlock + at, inStart.pristine.data() + at, from - at);
        if (inResident)
            clearNonZeroPages(inBlock + from, to - from);
#if defined(__linux__)
        else if (madvise(inBlock + from, to - from, MADV_DONTNEED) != 0)
#else
        else
#endif
            std::memset(inBlock + from, 0, to - from);
        at = to;
    }
    std::memcpy(inBlock + at, inStart.pristine.data() + at, end - at);
}

// The runs of whole memory pages inside the block that are all zero in its pristine copy.
ONDREL_FUZZ_UNTRACED void findZeroRuns(Start& ioStart, unsigned char* inBlock)
{
#if defined(__linux__)
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = ioStart.pristine.size();
    const size_t first = (page - reinterpret_cast<uintptr_t>(inBlock) % page) % page;
    const std::vector<unsigned char> zeros(page, 0);
    for (size_t at = first; at + page <= size; at += page) {
        if (std::memcmp(ioStart.pristine.data() + at, zeros.data(), page) != 0)
            continue;
        if (!ioStart.zeroRuns.empty() && ioStart.zeroRuns.back().second == at)
            ioStart.zeroRuns.back().second = at + page;
        else
            ioStart.zeroRuns.emplace_back(at, at + page);
    }
#else
    (void)ioStart, (void)inBlock;
#endif
}

// A new engine, then one prepared at each rate the rate operation names (the hosts' rates
// first): an input reaches the preparation at any of these without paying for it.
constexpr int kStartRates[] = {0,     44100, 48000, 96000, 192000, 88200, 176400, 1,     2,
                               3,     7,     8000,  11025, 22050,  29999, 30000,  30001, 32000};
constexpr int kStarts = sizeof kStartRates / sizeof kStartRates[0];

class Session {
public:
    Session() = default;
    ~Session()
    {
        for (Start& start : mStarts)
            if (start.engine != nullptr) {
                poison(&state(start.engine), sizeof(ondrel::EngineState), false);
                deleteOndrelEngine(start.engine);
            }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The first byte picks the start: < 4 a new, unprepared engine, otherwise the engine
    // prepared at one of the start rates by its value (4 to 7: 44100, 48000, 96000 and
    // 192000 Hz).
    void begin(Bytes& ioBytes)
    {
        const uint8_t first = ioBytes.u8();
        use(first < 4 ? 0 : 1 + (first - 4) % (kStarts - 1));
        mPosition = 0;
    }

    // An input makes at most this many engine calls: one long stretch (1024 blocks) and
    // some calls around it. Long stretches are what an input costs, and an input that
    // asked for several would cost as much as hundreds of short ones.
    static constexpr int kCallBudget = 1024 + 128;

    void run(Bytes& ioBytes)
    {
        constexpr uint8_t kRewriteKey = 0xA5;
        bool rewritten = false;
        mBudget = kCallBudget;
        ++gStats.inputs;
        for (int ops = 0; ops < 256 && mBudget > 0 && !ioBytes.empty(); ++ops) {
            const uint8_t op = ioBytes.u8();
            // A rate and a reset rewrite the whole 19 MB block (and the next input then
            // restores it whole), costing more than a thousand ordinary calls: each is one
            // value of the operation byte confirmed by a key byte, and an input makes at
            // most one of them, so that most inputs are made of the calls a host makes
            // block by block (the preparation at each rate is reached through the start).
            switch (op) {
            case 24:
                use(0); // the engine is replaced by a new one
                continue;
            case 1:
            case 2: {
                const bool make = ioBytes.u8() == kRewriteKey && !rewritten;
                if (make) {
                    rewritten = true;
                    ++gStats.rewritingInputs;
                    gStats.rewriting = true;
                }
                if (op == 1)
                    setSampleRate(ioBytes, make);
                else if (make)
                    expectReports(0, [&] { withWholeBlock([&] { mEngine->reset(); }); });
                continue;
            }
            default:
                break;
            }
            switch (op % 24) {
            case 0: // the padding byte
                break;
            case 1:
            case 2:
            case 3:
            case 4:
                --mBudget;
                invalidatePositions();
                break;
            case 5: {
                --mBudget;
                const int index = static_cast<int>(ioBytes.u32());
                const float value = ioBytes.rawFloat();
                expectReports(0, [&] { mEngine->setParameter(index, value); });
                if (std::strcmp(mEngine->getVersion(), "1.0.1") != 0)
                    fail("getVersion");
                deleteOndrelEngine(nullptr);
                break;
            }
            case 6:
            case 7:
            case 8:
            case 9:
            case 10:
            case 11:
                --mBudget;
                modelControl(ioBytes, op % 24 - 6, 1);
                break;
            case 12:
            case 13:
            case 14:
            case 15:
            case 16:
            case 17:
                --mBudget;
                modelAudio(ioBytes, op % 24 - 12, 1);
                break;
            case 18:
            case 19:
            case 20:
            case 21:
                --mBudget;
                processor(ioBytes, op % 24 - 18, 1);
                break;
            default: {
                // A stretch of identical calls, to reach states only long runs reach: one
                // call decoded from the next 48 bytes, made 1 to 16 times, or 128 to 1024
                // times for the top eight values of the length byte (long runs are what an
                // input costs, so a random byte mostly asks for a short one), as far as the
                // input's budget of calls goes.
                const uint8_t length = ioBytes.u8();
                const int blocks = std::min(length < 248 ? 1 + length / 16 : (length - 247) * 128, mBudget);
                mBudget -= blocks;
                const uint8_t which = ioBytes.u8();
                uint8_t call[48];
                for (auto& b : call)
                    b = ioBytes.u8();
                Bytes again(call, sizeof call);
                if (which % 3 == 0)
                    modelControl(again, which / 3 % kModels, blocks);
                else if (which % 3 == 1)
                    modelAudio(again, which / 3 % kModels, blocks);
                else
                    processor(again, which / 3 % kProcessors, blocks);
                break;
            }
            }
        }
    }

private:
    static ondrel::EngineState& state(IOndrelEngine* inEngine)
    {
        return *static_cast<ondrel::OndrelEngine&>(*inEngine).state();
    }
    ondrel::EngineState& state() { return state(mEngine); }

    // Makes start inIndex current, with every record as it was when the start was made.
    void use(int inIndex)
    {
        closeOpenRecord();
        Start& start = mStarts[inIndex];
        mEngine = start.engine;
        if (mEngine == nullptr) {
            mEngine = start.engine = createOndrelEngine();
            if (mEngine == nullptr || static_cast<ondrel::OndrelEngine&>(*mEngine).state() == nullptr)
                fail("engine creation");
            const int rate = kStartRates[inIndex];
            if (rate != 0) {
                const int before = gReports;
                mEngine->setSampleRate(rate);
                if (gReports != before && (rate % 44100 == 0 || rate % 48000 == 0))
                    fail("a common sample rate reports", rate);
                start.prepared = true;
                start.rate = rate;
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(&state());
            start.pristine.assign(bytes, bytes + sizeof(ondrel::EngineState));
            findZeroRuns(start, reinterpret_cast<unsigned char*>(&state()));
            poison(&state(), sizeof(ondrel::EngineState), true);
        }
        auto* const block = reinterpret_cast<unsigned char*>(&state());
        if (start.rewritten) {
            poison(block, sizeof(ondrel::EngineState), false);
            restoreBytes(start, block, block, sizeof(ondrel::EngineState), true);
            poison(block, sizeof(ondrel::EngineState), true);
            std::fill(std::begin(start.dirty), std::end(start.dirty), false);
            start.rewritten = false;
        }
        for (int id = 0; id < kRecords; ++id)
            if (start.dirty[id]) {
                const RecordSpan record = recordById(id);
                poison(record.begin, record.size, false);
                restoreBytes(start, block, static_cast<unsigned char*>(record.begin), record.size, false);
                poison(record.begin, record.size, true);
                start.dirty[id] = false;
            }
        if (gCheckRestore) {
            poison(&state(), sizeof(ondrel::EngineState), false);
            if (std::memcmp(&state(), start.pristine.data(), start.pristine.size()) != 0)
                fail("a restored engine differs from its start", inIndex);
            poison(&state(), sizeof(ondrel::EngineState), true);
        }
        mCurrent = &start;
        mPrepared = start.prepared;
        mRate = start.rate;
        markAll(mPrepared);
    }

    void markAll(bool inClean)
    {
        for (auto& model : mModelClean)
            std::fill(std::begin(model), std::end(model), inClean);
        for (auto& model : mControlClean)
            std::fill(std::begin(model), std::end(model), inClean);
        for (auto& processor : mProcessorClean)
            std::fill(std::begin(processor), std::end(processor), inClean);
    }

    // --- Poisoning: everything outside the record in use is off limits ---

    static void poison(void* inBegin, size_t inSize, bool inOn)
    {
#if defined(ONDREL_FUZZ_POISONING)
        if (inOn)
            ASAN_POISON_MEMORY_REGION(inBegin, inSize);
        else
            ASAN_UNPOISON_MEMORY_REGION(inBegin, inSize);
#else
        (void)inBegin, (void)inSize, (void)inOn;
#endif
    }

    void closeOpenRecord()
    {
        if (mOpen.begin != nullptr)
            poison(mOpen.begin, mOpen.size, true);
        mOpen = {nullptr, 0, -1};
    }

    template <typename Call> void withWholeBlock(Call&& inCall)
    {
        closeOpenRecord();
        poison(&state(), sizeof(ondrel::EngineState), false);
        inCall();
        poison(&state(), sizeof(ondrel::EngineState), true);
        mCurrent->rewritten = true;
    }

    // Runs inCall with only inRecord accessible, then checks the ring indices of that
    // record. The record stays open until a call needs another one, so a run of calls on
    // one record does not re-poison megabytes each time.
    template <typename Call> void withRecord(RecordSpan inRecord, Call&& inCall)
    {
        if (inRecord.begin != mOpen.begin) {
            closeOpenRecord();
            poison(inRecord.begin, inRecord.size, false);
            mOpen = inRecord;
        }
        mCurrent->dirty[inRecord.id] = true;
        inCall();
        checkRings(inRecord);
    }

    // Refused calls may touch no record at all.
    template <typename Call> void withNoRecord(Call&& inCall)
    {
        closeOpenRecord();
        inCall();
    }

    // invalidatePositions may touch the chorus and flanger instances only.
    void invalidatePositions()
    {
        closeOpenRecord();
        const RecordSpan records[] = {processorRecord(0, 0), processorRecord(0, 1), processorRecord(3, 0),
                                      processorRecord(3, 1)};
        for (const RecordSpan& record : records) {
            poison(record.begin, record.size, false);
            mCurrent->dirty[record.id] = true;
        }
        expectReports(0, [&] { mEngine->invalidatePositions(); });
        for (const RecordSpan& record : records)
            poison(record.begin, record.size, true);
    }

    RecordSpan recordById(int inId)
    {
        return inId < kModels * kColours ? modelRecord(inId / kColours, inId % kColours)
                                         : processorRecord((inId - kModels * kColours) / kInstances,
                                                           (inId - kModels * kColours) % kInstances);
    }

    RecordSpan modelRecord(int inModel, int inColour)
    {
        ondrel::EngineState& s = state();
        const int id = modelRecordId(inModel, inColour);
        switch (inModel) {
        case 0:
            return {&s.clean[inColour], sizeof s.clean[0], id};
        case 1:
            return {&s.digital[inColour], sizeof s.digital[0], id};
        case 2:
            return {&s.echorec[inColour], sizeof s.echorec[0], id};
        case 3:
            return {&s.bbd[inColour], sizeof s.bbd[0], id};
        case 4:
            return {&s.lofi[inColour], sizeof s.lofi[0], id};
        default:
            return {&s.tape[inColour], sizeof s.tape[0], id};
        }
    }

    RecordSpan processorRecord(int inProcessor, int inInstance)
    {
        ondrel::EngineState& s = state();
        const int id = processorRecordId(inProcessor, inInstance);
        switch (inProcessor) {
        case 0:
            return {&s.chorus[inInstance], sizeof s.chorus[0], id};
        case 1:
            return {&s.pitchShift[inInstance], sizeof s.pitchShift[0], id};
        case 2:
            return {&s.detune[inInstance], sizeof s.detune[0], id};
        default:
            return {&s.flanger[inInstance], sizeof s.flanger[0], id};
        }
    }

    // --- Reports ---

    template <typename Call> void expectReports(int inExpected, Call&& inCall)
    {
        const int before = gReports;
        inCall();
        if (gReports - before != inExpected)
            fail("report count", (gReports - before) * 10 + inExpected);
    }

    // --- The calls ---

    void setSampleRate(Bytes& ioBytes, bool inMake)
    {
        static const int kRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 1, 2, 3, 7, 8000,
                                     11025, 22050, 29999, 30000, 30001, 32000, 0, -1, -44100, 192001};
        const uint8_t s = ioBytes.u8();
        const int rate = s < 200 ? kRates[s % (sizeof kRates / sizeof kRates[0])] : static_cast<int>(ioBytes.u32());
        if (inMake)
            prepare(rate);
    }

    void prepare(int inRate)
    {
        const bool valid = inRate >= 1 && inRate <= 192000;
        const int before = gReports;
        withWholeBlock([&] { mEngine->setSampleRate(inRate); });
        const int reports = gReports - before;
        // A rejected rate reports once. The filter designs have no reason to report at the
        // rates hosts run at; at other valid rates a design may legitimately give up.
        const bool common = inRate % 44100 == 0 || inRate % 48000 == 0;
        if (!valid && reports != 1)
            fail("a rejected sample rate reports once", reports);
        if (valid && common && reports != 0)
            fail("a common sample rate reports", inRate);
        if (valid) {
            mPrepared = true;
            mRate = inRate;
            markAll(true);
        }
    }

    struct Shape {
        int channels;
        int frames;
        bool accepted; // by the engine front
    };

    Shape blockShape(Bytes& ioBytes)
    {
        Shape s;
        s.channels = intArg(ioBytes, 1, 2);
        s.frames = intArg(ioBytes, 0, 32);
        s.accepted = s.channels <= 2 && s.frames >= 0 && s.frames <= 32;
        return s;
    }

    // Each call decodes its arguments once and is made inRepeats times with them (a
    // stretch), its outputs checked after every one.
    void modelControl(Bytes& ioBytes, int inModel, int inRepeats)
    {
        const int colour = intArg(ioBytes, 0, 2);
        Shape shape = blockShape(ioBytes);
        const bool restart = ioBytes.u8() & 1;
        const bool indexOk = colour >= 0 && colour <= 2;
        shape.accepted = shape.accepted && indexOk;
        const int channels = shape.accepted ? std::max(shape.channels, 0) : 0;
        const int frames = shape.accepted ? shape.frames : 0;

        ChannelArrays<float> times(channels, frames);
        ChannelArrays<double> positions(channels, frames), modulations(channels, frames);
        bool valid = true;
        for (int c = 0; c < channels; ++c)
            valid = fillSignal(ioBytes, times.pointers[c], frames, kMaxTimeMs, 1.0f, 10000.0f) && valid;
        int unusedTarget = 0;
        const void* unused = (ioBytes.u8() & 1) ? &unusedTarget : nullptr; // may be null
        auto call = [&] {
            ++gStats.calls;
            (mEngine->*kControl[inModel])(times.pointers, positions.pointers, modulations.pointers, unused, restart,
                                          shape.channels, shape.frames, colour);
        };
        for (int repeat = 0; repeat < inRepeats; ++repeat) {
            if (!shape.accepted) {
                expectReports(1, [&] { withNoRecord(call); });
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                fillFrames(positions.pointers[c], frames, unwrittenDouble());
                fillFrames(modulations.pointers[c], frames, unwrittenDouble());
            }
            expectReports(0, [&] { withRecord(modelRecord(inModel, colour), call); });
            bool& clean = mControlClean[inModel][colour];
            clean = clean && valid;
            for (int c = 0; c < channels; ++c) {
                if (anyUnwritten(positions.pointers[c], frames) || anyUnwritten(modulations.pointers[c], frames))
                    fail("a control output frame left unwritten", inModel);
                if (mPrepared && clean &&
                    !(allFinite(positions.pointers[c], frames) && allFinite(modulations.pointers[c], frames)))
                    fail("a non-finite delay position from valid times", inModel);
            }
        }
    }

    void modelAudio(Bytes& ioBytes, int inModel, int inRepeats)
    {
        const int colour = intArg(ioBytes, 0, 2);
        Shape shape = blockShape(ioBytes);
        const bool indexOk = colour >= 0 && colour <= 2;
        shape.accepted = shape.accepted && indexOk;
        const int channels = shape.accepted ? std::max(shape.channels, 0) : 0;
        const int frames = shape.accepted ? shape.frames : 0;
        const uint8_t layout = ioBytes.u8() % 8; // 0: the same array for in and out; 1: in place

        ChannelArrays<float> source(channels, frames), in(channels, frames), ret(channels, frames),
            out(channels, frames);
        float* feedback = exactly<float>(static_cast<size_t>(channels));
        float* drive = exactly<float>(static_cast<size_t>(channels));
        bool valid = true;
        for (int c = 0; c < channels; ++c) {
            valid = fillSignal(ioBytes, source.pointers[c], frames, kAudioLimit, -1.0f, 1.0f) && valid;
            valid = fillSignal(ioBytes, ret.pointers[c], frames, kAudioLimit, -1.0f, 1.0f) && valid;
            feedback[c] = floatArg(ioBytes, 0.0f, 1.0f);
            drive[c] = floatArg(ioBytes, 0.0f, 1.0f);
            valid = valid && within(feedback[c], 0.0f, 1.0f) && within(drive[c], 0.0f, 1.0f);
        }
        float** alias = exactly<float*>(static_cast<size_t>(channels));
        float* const* outputs = out.pointers;
        const float* const* inputs = in.pointers;
        bool written = true; // outputs start unwritten, so every frame can be checked
        if (layout == 0) {
            inputs = out.pointers; // one array for both: reported, then processed in place
            written = false;
        } else if (layout == 1) {
            std::copy(in.pointers, in.pointers + channels, alias); // distinct arrays over the same buffers
            outputs = alias;
            written = false;
        }
        auto call = [&] {
            ++gStats.calls;
            (mEngine->*kAudio[inModel])(inputs, ret.pointers, feedback, drive, outputs, shape.channels, shape.frames,
                                        colour);
        };
        for (int repeat = 0; repeat < inRepeats; ++repeat) {
            if (!shape.accepted) {
                expectReports(1, [&] { withNoRecord(call); });
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                copyFrames(source.pointers[c], frames, in.pointers[c]);
                if (layout == 0)
                    copyFrames(source.pointers[c], frames, out.pointers[c]);
                else
                    fillFrames(out.pointers[c], frames, unwritten());
            }
            expectReports(layout == 0 ? 1 : 0, [&] { withRecord(modelRecord(inModel, colour), call); });
            if (gTrace) {
                std::fprintf(stderr, "model %d audio: colour %d, channels %d, frames %d, layout %d\n", inModel, colour,
                             shape.channels, shape.frames, layout);
                for (int c = 0; c < channels; ++c) {
                    std::fprintf(stderr, "  channel %d: feedback %g, drive %g\n", c, feedback[c], drive[c]);
                    traceValues("in", source.pointers[c], frames);
                    traceValues("return", ret.pointers[c], frames);
                    traceValues("out", outputs[c], frames);
                }
            }
            bool& clean = mModelClean[inModel][colour];
            clean = clean && (valid || channels == 0); // parameters count even in a block of no frames
            for (int c = 0; c < channels; ++c) {
                if (written && anyUnwritten(outputs[c], frames))
                    fail("an audio output frame left unwritten", inModel);
                if (mPrepared && clean && !allFinite(outputs[c], frames))
                    fail("a non-finite model output from valid arguments", inModel);
            }
        }
        std::free(alias);
        std::free(feedback);
        std::free(drive);
    }

    void processor(Bytes& ioBytes, int inProcessor, int inRepeats)
    {
        const int instance = intArg(ioBytes, 0, 1);
        Shape shape = blockShape(ioBytes);
        shape.accepted = shape.accepted && instance >= 0 && instance <= 1;
        const int channels = shape.accepted ? std::max(shape.channels, 0) : 0;
        const int frames = shape.accepted ? shape.frames : 0;
        const bool inPlace = ioBytes.u8() % 4 == 0;
        const bool enabled = ioBytes.u8() % 8 != 0;
        // The host position: mostly where the last call left it, sometimes a jump.
        const uint8_t positionKind = ioBytes.u8();
        const int64_t fixedPosition = positionKind < 160   ? 0
                                      : positionKind < 200 ? static_cast<int64_t>(ioBytes.u64())
                                      : positionKind < 220 ? std::numeric_limits<int64_t>::min()
                                      : positionKind < 240 ? std::numeric_limits<int64_t>::max()
                                                           : -static_cast<int>(ioBytes.u8());
        auto position = [&] {
            return positionKind < 160 ? mPosition
                   : positionKind < 240 ? fixedPosition
                                        : wrapped(mPosition, static_cast<int>(fixedPosition));
        };
        const int preset = intArg(ioBytes, 0, 5);
        const float a = floatArg(ioBytes, inProcessor == 1 ? -24.0f : inProcessor == 2 ? -100.0f : 0.05f,
                                 inProcessor == 1 ? 12.0f : inProcessor == 2 ? 100.0f : 10.0f);
        const float depth = floatArg(ioBytes, 0.0f, 1.0f);
        const float feedback = floatArg(ioBytes, 0.0f, 1.0f);
        const float mix = floatArg(ioBytes, 0.0f, 1.0f);

        ChannelArrays<float> source(channels, frames), in(channels, frames), out(channels, frames);
        bool valid = within(mix, 0.0f, 1.0f);
        switch (inProcessor) {
        case 0:
            valid = valid && preset >= 0 && preset <= 5;
            break;
        case 1:
            valid = valid && within(a, -24.0f, 12.0f);
            break;
        case 2:
            valid = valid && within(a, -100.0f, 100.0f);
            break;
        default:
            valid = valid && mPrepared && flangerFits(a, depth, mRate) && within(feedback, 0.0f, 1.0f);
            break;
        }
        for (int c = 0; c < channels; ++c)
            valid = fillSignal(ioBytes, source.pointers[c], frames, kAudioLimit, -1.0f, 1.0f) && valid;
        float* const* outputs = inPlace ? in.pointers : out.pointers;
        int64_t at = 0;
        auto call = [&] {
            ++gStats.calls;
            switch (inProcessor) {
            case 0:
                mEngine->processChorus(in.pointers, outputs, shape.channels, shape.frames, at, instance, enabled,
                                       preset, mix);
                break;
            case 1:
                mEngine->processPitchShift(in.pointers, outputs, shape.channels, shape.frames, at, instance, enabled,
                                           a, mix);
                break;
            case 2:
                mEngine->processDetune(in.pointers, outputs, shape.channels, shape.frames, at, instance, enabled, a,
                                       mix);
                break;
            default:
                mEngine->processFlanger(in.pointers, outputs, shape.channels, shape.frames, at, instance, enabled, a,
                                        depth, feedback, mix);
                break;
            }
        };
        // The chorus refuses an unknown preset with a report, leaving everything untouched.
        const bool refused = !shape.accepted || (inProcessor == 0 && (preset < 0 || preset > 5));
        for (int repeat = 0; repeat < inRepeats; ++repeat) {
            at = position();
            if (refused) {
                expectReports(1, [&] { withNoRecord(call); });
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                copyFrames(source.pointers[c], frames, in.pointers[c]);
                fillFrames(out.pointers[c], frames, unwritten());
            }
            expectReports(0, [&] { withRecord(processorRecord(inProcessor, instance), call); });
            mPosition = wrapped(at, frames);
            bool& clean = mProcessorClean[inProcessor][instance];
            clean = clean && (valid || channels == 0); // parameters count even in a block of no frames
            for (int c = 0; c < channels; ++c) {
                if (!inPlace && anyUnwritten(outputs[c], frames))
                    fail("a processor output frame left unwritten", inProcessor);
                if (mPrepared && clean && !allFinite(outputs[c], frames))
                    fail("a non-finite processor output from valid arguments", inProcessor);
            }
        }
    }

    ONDREL_FUZZ_UNTRACED void checkRings(RecordSpan inRecord)
    {
        ondrel::EngineState& s = state();
        auto is = [&](const void* inCandidate) { return inCandidate == inRecord.begin; };
        auto taps = [](const ondrel::ShifterTaps& t, int inRingLength) {
            if (t.writeIndex < 0 || t.writeIndex >= inRingLength || !(t.span >= 0.0f) ||
                !(t.span <= ondrel::shifterMaxSpan(inRingLength)) || t.phase < 0.0f || t.phase > 1.0f) {
                std::fprintf(stderr, "write index %d, span %.9g, phase %.9g\n", t.writeIndex, t.span, t.phase);
                fail("shifter taps outside their ring", inRingLength);
            }
        };
        for (const auto& record : s.lofi)
            if (is(&record))
                for (const auto& averager : record.delayAveragers)
                    if (averager.readIndex < 0 || averager.readIndex >= ondrel::kMovingAverageRingLength ||
                        averager.writeIndex < 0 || averager.writeIndex >= ondrel::kMovingAverageRingLength)
                        fail("Lofi averager index outside its ring");
        for (const auto& record : s.pitchShift)
            if (is(&record))
                for (const auto& shifter : record.shifters)
                    taps(shifter.taps, ondrel::kPitchShiftRingLength);
        for (const auto& record : s.detune)
            if (is(&record)) {
                if (record.preDelayIndex < 0 || record.preDelayIndex >= ondrel::kPreDelayRingLength ||
                    record.preDelayLength < 0 || record.preDelayLength >= ondrel::kPreDelayRingLength)
                    fail("detune pre-delay index outside its ring");
                for (const auto& voice : record.voices)
                    taps(voice.taps, ondrel::kDetuneRingLength);
            }
    }

    using ControlMethod = void (IOndrelEngine::*)(const float* const*, double* const*, double* const*, const void*,
                                                  bool, int, int, int);
    using AudioMethod = void (IOndrelEngine::*)(const float* const*, const float* const*, const float*, const float*,
                                                float* const*, int, int, int);
    static constexpr ControlMethod kControl[kModels] = {
        &IOndrelEngine::processCleanControl, &IOndrelEngine::processDigitalControl,
        &IOndrelEngine::processEchorecControl, &IOndrelEngine::processBbdControl,
        &IOndrelEngine::processLofiControl, &IOndrelEngine::processTapeControl};
    static constexpr AudioMethod kAudio[kModels] = {
        &IOndrelEngine::processCleanAudio, &IOndrelEngine::processDigitalAudio, &IOndrelEngine::processEchorecAudio,
        &IOndrelEngine::processBbdAudio, &IOndrelEngine::processLofiAudio, &IOndrelEngine::processTapeAudio};

    Start mStarts[kStarts];
    Start* mCurrent = nullptr;     // the start whose engine the input is driving
    IOndrelEngine* mEngine = nullptr; // its engine
    bool mPrepared = false; // a valid setSampleRate since creation
    int mRate = 0;
    // Whether each record has seen only valid arguments since the last preparation.
    bool mModelClean[kModels][3] = {};
    bool mControlClean[kModels][3] = {};
    bool mProcessorClean[kProcessors][2] = {};
    int64_t mPosition = 0;
    int mBudget = 0; // the engine calls the input may still make
    RecordSpan mOpen{nullptr, 0, -1}; // the record left accessible by the last call
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    core::setMessageBoxHook(&countReport);
    gTrace = std::getenv("ONDREL_FUZZ_TRACE") != nullptr;
    gCheckRestore = std::getenv("ONDREL_FUZZ_CHECK_RESTORE") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    static Session session; // kept between inputs, its engines restored record by record
    Bytes bytes(inData, inSize);
    session.begin(bytes);
    session.run(bytes);
    gStats.endInput();
    return 0;
}
