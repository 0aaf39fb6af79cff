/*
 * Drives the engine through IOndrelEngine and checks how it treats bad arguments, a missing state
 * block, sample rates, position resets and its own creation. Two parameterized fixtures run the
 * same checks over a table of methods. A refused call must give one report with the expected text
 * and leave both the host buffers and the state block as they were. Byte snapshots of the state
 * block prove the second half, and sentinel-filled buffers the first. The expected texts hold line
 * numbers of the engine source, so the tables here and that source have to change together.
 */
#include "core/FloatingPointMode.h"
#include "engine/EngineState.h"
#include "engine/OndrelEngine.h"
#include "support/ReportCapture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testing_support::ReportCapture;
using testing_support::ScopedEnvironment;

namespace {

// Part of the expected report text, so it must match the path the engine reports for itself.
const std::string kEngineFile = "src/engine/OndrelEngine.cpp";

// The level-3 detail text, as shown with ZINTAR_AUDIO_LOGS=ON.
std::string detailText(const std::string& inCondition, const std::string& inMessage, int inLine)
{
    // An empty message drops its whole paragraph: the condition is followed directly by the File
    // line. A message such as "Unsupported channel count: 3" is set off from the File line by a
    // blank line.
    return "Assertion failed: " + inCondition + "\n" + (inMessage.empty() ? "" : inMessage + "\n\n") +
           "File: " + kEngineFile + "\nLine: " + std::to_string(inLine);
}

using ControlMethod = void (IOndrelEngine::*)(const float* const*, double* const*, double* const*, const void*, bool,
                                              int, int, int);
using AudioMethod = void (IOndrelEngine::*)(const float* const*, const float* const*, const float*, const float*,
                                            float* const*, int, int, int);

// The line fields are bases; tests add the offset of the check they provoke. Control methods check
// the state block at +0, the index at +1, channels at +2 and frames at +3. Audio methods have the
// array comparison at +2, which moves channels to +3 and frames to +4. For Clean that gives 99 to
// 102 and 115 to 119.
struct ModelCase {
    const char* name;
    ControlMethod control;
    AudioMethod audio;
    int controlLine; // first line number of the control method
    int audioLine;   // first line number of the audio method
    const char* indexMessage;
};

// Adding or removing a line in the engine source above one of these methods shifts its numbers and
// those of the methods below it.
const ModelCase kModels[] = {
    {"Clean", &IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio, 99, 115,
     "Unsupported Clean Index"},
    {"Digital", &IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio, 133, 149,
     "Unsupported Digital Index"},
    {"Echorec", &IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio, 167, 183,
     "Unsupported Echorec Index"},
    {"Bbd", &IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio, 201, 218, "Unsupported BBD Index"},
    {"Lofi", &IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio, 235, 252,
     "Unsupported Lofi Index"},
    {"Tape", &IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio, 271, 288,
     "Unsupported Tape Index"},
};

// Exactly representable in both float and double, so one constant can be compared with != against
// the float outputs and the double positions and modulations.
constexpr float kSentinel = 12345.0f;
// The largest frame count tried is 33, so a call that wrongly went ahead would still write inside
// the buffers and show up as a changed sentinel.
constexpr int kRoom = 64; // frames of room per channel: more than any call may touch

// Host-side buffers for one call, outputs pre-filled with a sentinel.
struct Buffers {
    // There are two channels only. A call with 3 channels therefore depends on being refused
    // before the engine reads a third pointer.
    std::vector<float> in[2], ret[2], out[2];
    std::vector<float> times[2];
    std::vector<double> positions[2], modulations[2];
    // These arrays point into the vectors of this same object, so a copied Buffers would still
    // refer to the original's storage.
    const float* inPtr[2];
    const float* retPtr[2];
    float* outPtr[2];
    const float* timePtr[2];
    double* positionPtr[2];
    double* modulationPtr[2];
    float feedback[2] = {0.5f, 0.5f};
    float drive[2] = {0.5f, 0.5f};

    Buffers()
    {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(kRoom, 0.25f);
            ret[c].assign(kRoom, 0.125f);
            out[c].assign(kRoom, kSentinel);
            times[c].assign(kRoom, 250.0f);
            positions[c].assign(kRoom, kSentinel);
            modulations[c].assign(kRoom, kSentinel);
            inPtr[c] = in[c].data();
            retPtr[c] = ret[c].data();
            outPtr[c] = out[c].data();
            timePtr[c] = times[c].data();
            positionPtr[c] = positions[c].data();
            modulationPtr[c] = modulations[c].data();
        }
    }

    // Scans the full 64 frames of both channels, so a write past the requested frame count is
    // noticed as well. The input, return and time buffers are not compared.
    bool outputsUntouched() const
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kRoom; ++k)
                if (out[c][k] != kSentinel || positions[c][k] != kSentinel || modulations[c][k] != kSentinel)
                    return false;
        return true;
    }

    // Passes null and false for the two arguments between the arrays and the counts, so cases
    // differ only in method, channels, frames and index.
    void control(IOndrelEngine& e, ControlMethod m, int channels, int frames, int index)
    {
        (e.*m)(timePtr, positionPtr, modulationPtr, nullptr, false, channels, frames, index);
    }
    void audio(IOndrelEngine& e, AudioMethod m, int channels, int frames, int index)
    {
        (e.*m)(inPtr, retPtr, feedback, drive, outPtr, channels, frames, index);
    }
};

// Returns the engine through the counterpart of createOndrelEngine instead of a plain delete;
// unique_ptr skips this call when it holds null.
struct EngineDeleter {
    void operator()(IOndrelEngine* e) const { deleteOndrelEngine(e); }
};
using EnginePtr = std::unique_ptr<IOndrelEngine, EngineDeleter>;

// Copies the whole state block as raw bytes, so comparing two snapshots is stricter than comparing
// values: 0.0 and -0.0 count as different. The engine must be an ondrel::OndrelEngine with a state
// block, since the cast is unchecked and the bytes are read through the pointer.
std::vector<unsigned char> snapshot(const IOndrelEngine& inEngine)
{
    const auto* state = static_cast<const ondrel::OndrelEngine&>(inEngine).state();
    const auto* bytes = reinterpret_cast<const unsigned char*>(state);
    return {bytes, bytes + sizeof(ondrel::EngineState)};
}

// Writes a block taken by snapshot back in place. The snapshot's size is the size of EngineState,
// so it fills the block exactly.
void restore(IOndrelEngine& ioEngine, const std::vector<unsigned char>& inSnapshot)
{
    std::memcpy(static_cast<ondrel::OndrelEngine&>(ioEngine).state(), inSnapshot.data(), inSnapshot.size());
}

// A negative channel count is accepted and means no channels: each call must leave the
// outputs and the state block exactly as the same call with 0 channels does (under the
// sanitizers, a count that reaches the kernels' arithmetic overflows there).
template <typename Call> void expectRunsAsNoChannels(IOndrelEngine& ioEngine, Call&& inCall)
{
    // The reference is the state after the 0-channel call, not this one, because a call with no
    // channels may still change the state block.
    const auto before = snapshot(ioEngine);
    Buffers b0;
    inCall(b0, 0);
    const auto afterNone = snapshot(ioEngine);
    // INT_MIN is included because it has no positive counterpart: negating it or scaling it by a
    // frame count overflows an int.
    for (int channels : {-1, -3, std::numeric_limits<int>::min()}) {
        // Puts back the common starting point; otherwise each count would start from what the
        // previous one left behind.
        restore(ioEngine, before);
        Buffers b;
        ReportCapture capture;
        inCall(b, channels);
        EXPECT_TRUE(capture.reports().empty()) << channels;
        EXPECT_TRUE(b.outputsUntouched()) << channels;
        EXPECT_TRUE(afterNone == snapshot(ioEngine)) << channels;
    }
}

// Each test gets a freshly created engine prepared for 48000 Hz and runs once per row of kModels.
class ModelMethodChecks : public ::testing::TestWithParam<ModelCase> {
protected:
    void SetUp() override
    {
        engine.reset(createOndrelEngine());
        engine->setSampleRate(48000);
    }
    // Runs one refused call and checks its single report and that nothing was touched.
    template <typename Call>
    void expectRefused(Call&& inCall, const std::string& inCondition, const std::string& inMessage, int inLine)
    {
        Buffers buffers;
        // Taken after SetUp has prepared the engine, so the later comparison covers prepared
        // values and not just a zeroed block.
        const auto before = snapshot(*engine);
        {
            // The inner scope ends the capture before the buffers and the state block are
            // compared.
            ReportCapture capture;
            inCall(buffers);
            EXPECT_EQ(capture.onlyText(), detailText(inCondition, inMessage, inLine));
        }
        EXPECT_TRUE(buffers.outputsUntouched());
        EXPECT_TRUE(before == snapshot(*engine)) << "the state block changed";
    }

    // Declared before engine, so the variable is set before SetUp creates the engine and outlives
    // it: members are destroyed in reverse order. The level-3 text that detailText builds depends
    // on it.
    ScopedEnvironment logs{"ZINTAR_AUDIO_LOGS", "ON"};
    EnginePtr engine;
};

TEST_P(ModelMethodChecks, ColourStateOutsideRangeIsRefused)
{
    const ModelCase& m = GetParam();
    const char* condition = "inStateIndex >= 0 && inStateIndex < kNumColorStates";
    // Tries the nearest index on either side of the valid range 0 to 2, then one far outside it.
    for (int index : {3, -1, 1000}) {
        SCOPED_TRACE(index);
        // The message is fixed text without the index, unlike the channel and frame messages,
        // which end in the offending number.
        expectRefused([&](Buffers& b) { b.control(*engine, m.control, 2, 32, index); }, condition, m.indexMessage,
                      m.controlLine + 1);
        expectRefused([&](Buffers& b) { b.audio(*engine, m.audio, 2, 32, index); }, condition, m.indexMessage,
                      m.audioLine + 1);
    }
}

TEST_P(ModelMethodChecks, MoreThanTwoChannelsIsRefused)
{
    const ModelCase& m = GetParam();
    // The index is valid here, so the check before this one passes and the channel check is what
    // reports. For Clean the expected lines are 101 and 118.
    expectRefused([&](Buffers& b) { b.control(*engine, m.control, 3, 32, 0); }, "inNumChannels <= 2",
                  "Unsupported channel count: 3", m.controlLine + 2);
    expectRefused([&](Buffers& b) { b.audio(*engine, m.audio, 3, 32, 0); }, "inNumChannels <= 2",
                  "Unsupported channel count: 3", m.audioLine + 3);
}

TEST_P(ModelMethodChecks, FrameCountOutsideZeroToThirtyTwoIsRefused)
{
    const ModelCase& m = GetParam();
    const char* condition = "inNumFrames >= 0 && inNumFrames <= kMaxBlockFrames";
    // One step outside either end of the accepted range 0 to 32. For Clean the expected lines are
    // 102 for control and 119 for audio.
    for (int frames : {33, -1}) {
        const std::string message = "Unsupported frame count: " + std::to_string(frames);
        expectRefused([&](Buffers& b) { b.control(*engine, m.control, 2, frames, 0); }, condition, message,
                      m.controlLine + 3);
        expectRefused([&](Buffers& b) { b.audio(*engine, m.audio, 2, frames, 0); }, condition, message,
                      m.audioLine + 4);
    }
}

TEST_P(ModelMethodChecks, CoincidingAudioArraysAreReported)
{
    const ModelCase& m = GetParam();
    Buffers b;
    // The method is called directly because Buffers::audio passes outPtr. The same pointer array
    // goes in as inputs and outputs, and the cast is needed because inPtr points to const samples.
    ReportCapture capture;
    (engine.get()->*m.audio)(b.inPtr, b.retPtr, b.feedback, b.drive, const_cast<float* const*>(b.inPtr), 2, 32, 0);
    // Only the report is checked, so this test does not say whether the block is processed
    // afterwards.
    EXPECT_EQ(capture.onlyText(), detailText("outAudioOutputs != inAudioInputs", "", m.audioLine + 2));
}

TEST_P(ModelMethodChecks, ValidCallsReportNothing)
{
    // There is no capture and no explicit expectation: a report fails the test through the hook in
    // the test main. Both ends of the frame range are covered, including an empty block.
    const ModelCase& m = GetParam();
    Buffers b;
    for (int index = 0; index < ondrel::kNumColorStates; ++index)
        for (int channels : {1, 2})
            for (int frames : {0, 1, 31, 32}) {
                b.control(*engine, m.control, channels, frames, index);
                b.audio(*engine, m.audio, channels, frames, index);
            }
}

TEST_P(ModelMethodChecks, NegativeChannelCountsRunAsNoChannels)
{
    const ModelCase& m = GetParam();
    // Control runs with index 1 and audio with index 2. The audio check starts from whatever state
    // the control check left, which is fine because it takes its own snapshot.
    for (int frames : {0, 32}) {
        expectRunsAsNoChannels(*engine, [&](Buffers& b, int ch) { b.control(*engine, m.control, ch, frames, 1); });
        expectRunsAsNoChannels(*engine, [&](Buffers& b, int ch) { b.audio(*engine, m.audio, ch, frames, 2); });
    }
}

TEST_P(ModelMethodChecks, MissingStateBlockIsReportedOnTheFirstLine)
{
    const ModelCase& m = GetParam();
    // Built directly, since createOndrelEngine offers no way to leave the block out. snapshot
    // cannot be used on it, as it would read through the null pointer.
    ondrel::OndrelEngine engineWithoutState(nullptr);
    Buffers b;
    ReportCapture capture;
    b.control(engineWithoutState, m.control, 2, 32, 0);
    b.audio(engineWithoutState, m.audio, 2, 32, 0);
    const auto reports = capture.reports();
    // An assertion that ends the test, so the indexing below cannot run past a shorter list.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text, detailText("mState != nullptr", "", m.controlLine));
    EXPECT_EQ(reports[1].text, detailText("mState != nullptr", "", m.audioLine));
    EXPECT_TRUE(b.outputsUntouched());
}

INSTANTIATE_TEST_SUITE_P(Engine, ModelMethodChecks, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

// The checks sit on consecutive lines: instance at firstLine, channels at +1 and frames at +2, so
// 305, 306 and 307 for Chorus. The instance message lacks its number, which the test appends.
struct AuxCase {
    const char* name;
    int firstLine; // instance check; block shape on the next two
    const char* instanceMessage;
    // A plain function pointer, so the lambdas in the table must not capture. It hides the
    // different parameter lists and leaves channels, frames and instance to vary.
    void (*call)(IOndrelEngine&, Buffers&, int channels, int frames, int instance);
};

const AuxCase kAuxiliaries[] = {
    {"Chorus", 305, "Unsupported Chorus Instance: ",
     [](IOndrelEngine& e, Buffers& b, int ch, int n, int i) { e.processChorus(b.inPtr, b.outPtr, ch, n, 0, i, true, 1, 0.5f); }},
    {"PitchShift", 315, "Unsupported Pitch Shift Instance: ",
     [](IOndrelEngine& e, Buffers& b, int ch, int n, int i) {
         e.processPitchShift(b.inPtr, b.outPtr, ch, n, 0, i, true, 7.0f, 0.5f);
     }},
    {"Detune", 325, "Unsupported Detune Instance: ",
     [](IOndrelEngine& e, Buffers& b, int ch, int n, int i) { e.processDetune(b.inPtr, b.outPtr, ch, n, 0, i, true, 10.0f, 0.5f); }},
    {"Flanger", 335, "Unsupported Flanger Instance: ",
     [](IOndrelEngine& e, Buffers& b, int ch, int n, int i) {
         e.processFlanger(b.inPtr, b.outPtr, ch, n, 0, i, true, 0.5f, 0.5f, 0.5f, 0.5f);
     }},
};

class AuxiliaryMethodChecks : public ::testing::TestWithParam<AuxCase> {
protected:
    void SetUp() override
    {
        engine.reset(createOndrelEngine());
        engine->setSampleRate(48000);
    }
    // Works like its namesake in ModelMethodChecks, but takes the method from the test parameter
    // and the three varying arguments directly.
    void expectRefused(int channels, int frames, int instance, const std::string& condition,
                       const std::string& message, int line)
    {
        Buffers b;
        const auto before = snapshot(*engine);
        {
            ReportCapture capture;
            GetParam().call(*engine, b, channels, frames, instance);
            EXPECT_EQ(capture.onlyText(), detailText(condition, message, line));
        }
        EXPECT_TRUE(b.outputsUntouched());
        EXPECT_TRUE(before == snapshot(*engine)) << "the state block changed";
    }
    // Must stay ahead of engine, for the same reason as in ModelMethodChecks.
    ScopedEnvironment logs{"ZINTAR_AUDIO_LOGS", "ON"};
    EnginePtr engine;
};

TEST_P(AuxiliaryMethodChecks, InstanceOutsideZeroToOneIsRefused)
{
    const AuxCase& a = GetParam();
    // The far value is 1073741824, large enough to overflow an int if it were scaled before being
    // checked. For Chorus its message reads "Unsupported Chorus Instance: 1073741824".
    for (int instance : {2, -1, 1 << 30})
        expectRefused(2, 32, instance, "inInstance >= 0 && inInstance < kNumAuxInstances",
                      a.instanceMessage + std::to_string(instance), a.firstLine);
}

TEST_P(AuxiliaryMethodChecks, BlockShapeIsChecked)
{
    const AuxCase& a = GetParam();
    // Each call breaks a single rule and keeps the instance valid, so exactly one report with a
    // known line is expected.
    expectRefused(3, 32, 0, "inNumChannels <= 2", "Unsupported channel count: 3", a.firstLine + 1);
    expectRefused(2, 33, 1, "inNumFrames >= 0 && inNumFrames <= kMaxBlockFrames", "Unsupported frame count: 33",
                  a.firstLine + 2);
    expectRefused(2, -1, 1, "inNumFrames >= 0 && inNumFrames <= kMaxBlockFrames", "Unsupported frame count: -1",
                  a.firstLine + 2);
}

TEST_P(AuxiliaryMethodChecks, NegativeChannelCountsRunAsNoChannels)
{
    for (int frames : {0, 32})
        expectRunsAsNoChannels(*engine, [&](Buffers& b, int ch) { GetParam().call(*engine, b, ch, frames, 1); });
}

TEST_P(AuxiliaryMethodChecks, MissingStateBlockTouchesNothingSilently)
{
    // Unlike the model methods, these give no report when the block is missing; with no capture in
    // place, one would fail the test through the main's hook.
    ondrel::OndrelEngine engineWithoutState(nullptr);
    Buffers b;
    GetParam().call(engineWithoutState, b, 2, 32, 0);
    // Instance 7 would be refused with a report on a complete engine. Silence here means the
    // missing block is noticed before the instance is checked.
    GetParam().call(engineWithoutState, b, 2, 32, 7);
    EXPECT_TRUE(b.outputsUntouched());
}

INSTANTIATE_TEST_SUITE_P(Engine, AuxiliaryMethodChecks, ::testing::ValuesIn(kAuxiliaries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, VersionIsFixedText)
{
    EnginePtr engine(createOndrelEngine());
    EXPECT_STREQ(engine->getVersion(), "1.0.1");
    // Preparing and resetting must not alter the text.
    engine->setSampleRate(44100);
    engine->reset();
    EXPECT_STREQ(engine->getVersion(), "1.0.1");
}

struct RateCase {
    int rate;
    const char* text; // null: accepted without a report
};

TEST(Engine, SampleRateChecks)
{
    // Pairs of neighbours pin both limits: 0 is refused and 1 accepted, 192000 is accepted and
    // 192001 refused. This test does not switch the logs variable on, and its texts have the short
    // form without file and line.
    const RateCase cases[] = {
        {0, "Assertion 'inSampleRate > 0' failed.\nInvalid sample rate: 0"},
        {-44100, "Assertion 'inSampleRate > 0' failed.\nInvalid sample rate: -44100"},
        {192001, "Assertion 'inSampleRate <= kOndrelMaxSampleRate' failed.\nSample rate not supported: 192001"},
        {1, nullptr},
        {192000, nullptr},
        {44100, nullptr},
    };
    // One engine serves all the cases, so accepted rates are also tried after refused ones.
    EnginePtr engine(createOndrelEngine());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ReportCapture capture;
        engine->setSampleRate(c.rate);
        if (c.text)
            EXPECT_EQ(capture.onlyText(), c.text);
        else
            EXPECT_EQ(capture.count(), 0u);
    }
}

TEST(Engine, RejectedSampleRateKeepsThePreviousPreparation)
{
    EnginePtr engine(createOndrelEngine());
    engine->setSampleRate(48000);
    const auto prepared = snapshot(*engine);
    ReportCapture capture;
    // One rate below the range and one above it. Both must be refused before anything in the state
    // block is written.
    engine->setSampleRate(0);
    engine->setSampleRate(400000);
    EXPECT_EQ(capture.count(), 2u);
    EXPECT_TRUE(prepared == snapshot(*engine));
}

TEST(Engine, MissingStateBlock)
{
    ScopedEnvironment logs("ZINTAR_AUDIO_LOGS", "ON");
    ondrel::OndrelEngine engine(nullptr);
    ReportCapture capture;
    engine.reset();
    // reset is the one call in this test that reports the missing block.
    EXPECT_EQ(capture.onlyText(), detailText("mState != nullptr", "", 48));
    // Drops the report from reset, so the count further down covers only the calls that have to
    // stay silent.
    capture.clear();
    engine.invalidatePositions();
    engine.setSampleRate(48000);
    engine.setParameter(0, 1.0f);
    EXPECT_STREQ(engine.getVersion(), "1.0.1");
    EXPECT_EQ(capture.count(), 0u);
    engine.setSampleRate(0); // the rate is still checked
    EXPECT_EQ(capture.count(), 1u);
}

TEST(Engine, CreationResetsPositionsAndInvalidateRestoresThem)
{
    EnginePtr engine(createOndrelEngine());
    auto* state = static_cast<ondrel::OndrelEngine&>(*engine).state();
    ASSERT_NE(state, nullptr);
    // INT64_MIN is the value of lastPosition after creation, and invalidatePositions has to bring
    // it back.
    for (int j = 0; j < ondrel::kNumAuxInstances; ++j) {
        EXPECT_EQ(state->chorus[j].lastPosition, INT64_MIN);
        EXPECT_EQ(state->flanger[j].lastPosition, INT64_MIN);
        // The values differ between effects and instances, so the test cannot pass by mixing up
        // two fields.
        state->chorus[j].lastPosition = 4800 + j;
        state->flanger[j].lastPosition = 9600 + j;
    }
    // Taken with the made-up positions in place; writing the same positions again after the call
    // should make the blocks equal byte for byte.
    const auto before = snapshot(*engine);
    engine->invalidatePositions();
    for (int j = 0; j < ondrel::kNumAuxInstances; ++j) {
        EXPECT_EQ(state->chorus[j].lastPosition, INT64_MIN);
        EXPECT_EQ(state->flanger[j].lastPosition, INT64_MIN);
    }
    // Nothing else changed: restore the four fields and compare the whole block.
    for (int j = 0; j < ondrel::kNumAuxInstances; ++j) {
        state->chorus[j].lastPosition = 4800 + j;
        state->flanger[j].lastPosition = 9600 + j;
    }
    EXPECT_TRUE(before == snapshot(*engine));
}

TEST(Engine, StateBlockIsZeroFilledWhenAllocated)
{
    // Allocates the block directly because creating an engine also resets it, which already puts
    // INT64_MIN into some fields. A block obtained this way has to be released with
    // destroyEngineState.
    ondrel::EngineState* state = ondrel::createEngineState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state) % 16, 0u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(state);
    // Counting the bytes gives one readable failure instead of one per byte.
    size_t nonZero = 0;
    for (size_t i = 0; i < sizeof(ondrel::EngineState); ++i)
        nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    ondrel::destroyEngineState(state);
}

TEST(Engine, EnginesHaveSeparateBlocks)
{
    EnginePtr a(createOndrelEngine());
    EnginePtr b(createOndrelEngine());
    EXPECT_NE(static_cast<ondrel::OndrelEngine&>(*a).state(), static_cast<ondrel::OndrelEngine&>(*b).state());
}

TEST(Engine, CreationSetsFlushToZeroOnTheCreatingThread)
{
    bool enabled = false;
    // Flush-to-zero is a per-thread processor mode, so it is queried on the thread that created
    // the engine. join makes the result visible here before it is read.
    std::thread([&] {
        EnginePtr engine(createOndrelEngine());
        enabled = core::isFlushToZeroEnabled();
    }).join();
    EXPECT_TRUE(enabled);
}

TEST(Engine, DeletingNullDoesNothing) { deleteOndrelEngine(nullptr); }

} // namespace
