// How the plugin reads the host's atoms on its `control` port: sequences, their events and
// the time:Position objects in them, when the host's sizes tell the truth and when they lie.
// Every sequence sits in a buffer of exactly the host's size, so in the sanitizer build any
// read past it aborts the test; the expectations say what a lie may still deliver.
#include "Transport.h"

#include <gtest/gtest.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/time/time.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ondrel::lv2;

// URIDs numbered from 1 in the order first seen; `failing` is answered with 0.
class Map {
  public:
    explicit Map(std::string failing = "") : mFailing(std::move(failing)) {}
    LV2_URID map(const char* uri)
    {
        if (mFailing == uri)
            return 0;
        for (size_t i = 0; i < mUris.size(); ++i)
            if (mUris[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        mUris.emplace_back(uri);
        return static_cast<LV2_URID>(mUris.size());
    }
    LV2_URID_Map* lv2() { return &mMap; }

  private:
    static LV2_URID callback(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Map*>(handle)->map(uri); }
    std::string mFailing;
    std::vector<std::string> mUris;
    LV2_URID_Map mMap{this, &Map::callback};
};

struct Fixture {
    Map map;
    TransportUris uris;
    Fixture() { mapTransportUris(uris, *map.lv2()); }
};

// The bytes of a sequence as a host writes them, with any size field overwritten after.
class SequenceBytes {
  public:
    explicit SequenceBytes(const TransportUris& uris) : mUris(uris)
    {
        put<uint32_t>(0); // size: set by bytes()
        put<uint32_t>(uris.atomSequence);
        put<uint32_t>(uris.atomFrameTime);
        put<uint32_t>(0);
    }

    // Begins an event at `frames` holding a time:Position; returns where its size is.
    size_t beginPosition(int64_t frames)
    {
        put<int64_t>(frames);
        const size_t size = put<uint32_t>(0);
        put<uint32_t>(mUris.atomObject);
        put<uint32_t>(0); // id
        put<uint32_t>(mUris.timePosition);
        return size;
    }
    // A property; returns where its value's size is.
    template <typename T> size_t property(LV2_URID key, LV2_URID type, T value)
    {
        put<uint32_t>(key);
        put<uint32_t>(0); // context
        const size_t size = put<uint32_t>(sizeof(T));
        put<uint32_t>(type);
        put<T>(value);
        pad();
        return size;
    }
    void end(size_t eventSize)
    {
        setSize(eventSize, static_cast<uint32_t>(mBytes.size() - eventSize - 8));
        pad();
    }
    void setSize(size_t at, uint32_t size) { std::memcpy(mBytes.data() + at, &size, sizeof size); }
    size_t size() const { return mBytes.size(); }

    // A buffer of exactly `capacity` bytes (all of them by default) holding the sequence,
    // its header's size the truth unless `headerSize` says otherwise.
    std::unique_ptr<uint8_t[]> buffer(std::optional<uint32_t> headerSize = {}, std::optional<size_t> capacity = {})
    {
        setSize(0, headerSize.value_or(static_cast<uint32_t>(mBytes.size() - 8)));
        const size_t n = capacity.value_or(mBytes.size());
        auto out = std::make_unique<uint8_t[]>(n);
        std::memcpy(out.get(), mBytes.data(), std::min(n, mBytes.size()));
        return out;
    }

  private:
    template <typename T> size_t put(T value)
    {
        const size_t at = mBytes.size();
        mBytes.resize(at + sizeof(T));
        std::memcpy(mBytes.data() + at, &value, sizeof(T));
        return at;
    }
    void pad()
    {
        while (mBytes.size() % 8 != 0)
            mBytes.push_back(0);
    }
    const TransportUris& mUris;
    std::vector<uint8_t> mBytes;
};

struct ReadEvent {
    int64_t frames;
    bool isPosition;
    PositionUpdate update;
};

// Everything the plugin takes from the sequence in `data`, the way run() walks it.
std::vector<ReadEvent> readAll(const TransportUris& uris, const uint8_t* data, uint32_t capacity = UINT32_MAX)
{
    std::vector<ReadEvent> events;
    uint32_t size = 0;
    const LV2_Atom_Sequence_Body* body =
        sequenceBody(uris, *reinterpret_cast<const LV2_Atom_Sequence*>(data), capacity, size);
    if (body == nullptr)
        return events;
    for (const LV2_Atom_Event* e = nextEvent(*body, size, nullptr); e != nullptr; e = nextEvent(*body, size, e)) {
        ReadEvent r{e->time.frames, false, {}};
        r.isPosition = readPosition(uris, e->body, r.update);
        events.push_back(r);
        if (events.size() > 100)
            break; // a walk that does not advance
    }
    return events;
}

// Three events: a position with frame, speed and tempo at 0; a tempo at 10; a frame at 20.
SequenceBytes threePositions(const TransportUris& u)
{
    SequenceBytes s(u);
    size_t e = s.beginPosition(0);
    s.property<int64_t>(u.timeFrame, u.atomLong, 1000);
    s.property<float>(u.timeSpeed, u.atomFloat, 1.0f);
    s.property<double>(u.timeTempo, u.atomDouble, 140.0);
    s.end(e);
    e = s.beginPosition(10);
    s.property<float>(u.timeTempo, u.atomFloat, 90.0f);
    s.end(e);
    e = s.beginPosition(20);
    s.property<int64_t>(u.timeFrame, u.atomLong, 2000);
    s.end(e);
    return s;
}

TEST(Lv2AtomReading, AWellFormedSequenceGivesEveryPositionAndEveryValue)
{
    Fixture f;
    SequenceBytes s = threePositions(f.uris);
    const auto buffer = s.buffer();
    const std::vector<ReadEvent> events = readAll(f.uris, buffer.get());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].frames, 0);
    EXPECT_TRUE(events[0].isPosition && events[0].update.hasFrame && events[0].update.hasSpeed &&
                events[0].update.hasTempo);
    EXPECT_EQ(events[0].update.frame, 1000);
    EXPECT_EQ(events[0].update.speed, 1.0);
    EXPECT_EQ(events[0].update.bpm, 140.0);
    EXPECT_EQ(events[1].frames, 10);
    EXPECT_TRUE(events[1].update.hasTempo && !events[1].update.hasFrame);
    EXPECT_EQ(events[1].update.bpm, 90.0);
    EXPECT_EQ(events[2].frames, 20);
    EXPECT_EQ(events[2].update.frame, 2000);
}

// Sizes that lie, each applied to threePositions(): how many positions are still read, and
// what the first event says. (A lie about an object's size makes the walk step through the
// object's inside, reading its properties as events that are not positions.)
struct LieCase {
    const char* name;
    void (*lie)(SequenceBytes&, const TransportUris&);
    std::optional<uint32_t> headerSize; // what the sequence's header claims, if not the truth
    size_t positions;     // events read as a time:Position
    bool firstIsPosition; // the first event is still read as a time:Position
    bool firstHasTempo;   // ... with its tempo
};

void PrintTo(const LieCase& c, std::ostream* os)
{
    *os << c.name;
}

// Offsets in threePositions(): the sequence header is 16 bytes; the first event's size sits
// at 24, its object body (id, otype) at 32, the frame property at 40 (its value's size at
// 48), speed at 64 (value size at 72), tempo at 88 (value size at 96); the event ends at
// 112. The second event's size sits at 120 and it ends at 160; the third ends at 208.
constexpr size_t kFirstEventSize = 24, kFrameValueSize = 48, kTempoValueSize = 96, kSecondEventSize = 120;

class Lv2LyingSizes : public testing::TestWithParam<LieCase> {};

// The bytes as written (only the header lies).
void bytesAsWritten(SequenceBytes&, const TransportUris&) {}

TEST_P(Lv2LyingSizes, NothingIsReadPastTheSequenceOrItsObjects)
{
    Fixture f;
    SequenceBytes s = threePositions(f.uris);
    ASSERT_EQ(s.size(), 208u);
    const LieCase& c = GetParam();
    c.lie(s, f.uris);
    const auto buffer = s.buffer(c.headerSize);
    const std::vector<ReadEvent> events = readAll(f.uris, buffer.get());
    ASSERT_LE(events.size(), 100u);
    size_t positions = 0;
    for (const ReadEvent& e : events)
        positions += e.isPosition ? 1 : 0;
    EXPECT_EQ(positions, c.positions);
    if (!events.empty()) {
        EXPECT_EQ(events[0].isPosition, c.firstIsPosition);
        EXPECT_EQ(events[0].update.hasTempo, c.firstHasTempo);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lies, Lv2LyingSizes,
    testing::Values(
        LieCase{"the last event runs past the sequence", bytesAsWritten, 208 - 8 - 8, 2, true, true},
        LieCase{"the sequence ends inside the last event's header", bytesAsWritten, 160 - 8 + 8, 2, true, true},
        LieCase{"an event's body runs past the sequence",
                [](SequenceBytes& s, const TransportUris&) { s.setSize(kSecondEventSize, 200); }, {}, 1, true, true},
        LieCase{"an event's size near 2^32 (its padding would wrap to 0)",
                [](SequenceBytes& s, const TransportUris&) { s.setSize(kSecondEventSize, 0xFFFFFFF9u); }, {}, 1, true,
                true},
        LieCase{"an object too short for its type",
                [](SequenceBytes& s, const TransportUris&) { s.setSize(kFirstEventSize, 4); }, {}, 2, false, false},
        LieCase{"an object that ends inside its first property",
                [](SequenceBytes& s, const TransportUris&) { s.setSize(kFirstEventSize, 8 + 12); }, {}, 3, true, false},
        LieCase{"a value running past its object",
                [](SequenceBytes& s, const TransportUris&) { s.setSize(kTempoValueSize, 9); }, {}, 3, true, false},
        LieCase{"a value size near 2^32 (the step to the next property would wrap to 0)",
                [](SequenceBytes& s, const TransportUris&) { s.setSize(kFrameValueSize, 0xFFFFFFF0u); }, {}, 3, true,
                false},
        LieCase{"the sequence's header claims nothing", bytesAsWritten, 0, 0, false, false}),
    [](const testing::TestParamInfo<LieCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Lv2AtomReading, AHeaderClaimingMoreThanTheStatedCapacityIsReadOnlyWithinIt)
{
    // The host said its sequences hold 160 bytes: the header's claim of 4 GB is read as far
    // as that, which takes in the first two events.
    Fixture f;
    SequenceBytes s = threePositions(f.uris);
    const auto buffer = s.buffer(0xFFFFFFF0u, 160);
    const std::vector<ReadEvent> events = readAll(f.uris, buffer.get(), 160);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].update.bpm, 90.0);
}

TEST(Lv2AtomReading, ACapacityTooSmallForTheHeadersLeavesThePortUnread)
{
    Fixture f;
    for (size_t capacity : {0, 4, 8, 15}) {
        SequenceBytes s = threePositions(f.uris);
        const auto buffer = s.buffer({}, capacity);
        EXPECT_TRUE(readAll(f.uris, buffer.get(), static_cast<uint32_t>(capacity)).empty()) << capacity;
    }
}

// The host's options: what the plugin takes for its sequence capacity.
struct OptionsCase {
    const char* name;
    std::vector<LV2_Options_Option> (*options)(Map&, const int32_t* values);
    const char* failingUri; // the map answers 0 for it
    uint32_t expected;
};

void PrintTo(const OptionsCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2SequenceCapacity : public testing::TestWithParam<OptionsCase> {};

constexpr int32_t kValues[] = {4096, -1, 8192};

LV2_Options_Option sizeOption(Map& map, const int32_t* value)
{
    return {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), map.map(LV2_ATOM__Int),
            value};
}
constexpr LV2_Options_Option kEnd{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};

TEST_P(Lv2SequenceCapacity, IsTheFirstWellFormedSequenceSize)
{
    Map map(GetParam().failingUri);
    const std::vector<LV2_Options_Option> options = GetParam().options(map, kValues);
    EXPECT_EQ(statedSequenceCapacity(options.data(), *map.lv2()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Lv2SequenceCapacity,
    testing::Values(
        OptionsCase{"an atom:Int",
                    [](Map& m, const int32_t* v) { return std::vector{sizeOption(m, &v[0]), kEnd}; }, "", 4096},
        OptionsCase{"none", [](Map&, const int32_t*) { return std::vector{kEnd}; }, "", UINT32_MAX},
        OptionsCase{"a negative one, then another",
                    [](Map& m, const int32_t* v) { return std::vector{sizeOption(m, &v[1]), sizeOption(m, &v[2]), kEnd}; },
                    "", 8192},
        OptionsCase{"a float",
                    [](Map& m, const int32_t* v) {
                        LV2_Options_Option o = sizeOption(m, &v[0]);
                        o.type = m.map(LV2_ATOM__Float);
                        return std::vector{o, kEnd};
                    },
                    "", UINT32_MAX},
        OptionsCase{"one for a port",
                    [](Map& m, const int32_t* v) {
                        LV2_Options_Option o = sizeOption(m, &v[0]);
                        o.context = LV2_OPTIONS_PORT;
                        return std::vector{o, kEnd};
                    },
                    "", UINT32_MAX},
        OptionsCase{"one without a value",
                    [](Map& m, const int32_t*) { return std::vector{sizeOption(m, nullptr), kEnd}; }, "", UINT32_MAX},
        OptionsCase{"one after the end",
                    [](Map& m, const int32_t* v) { return std::vector{kEnd, sizeOption(m, &v[0])}; }, "", UINT32_MAX},
        OptionsCase{"one the map cannot name",
                    [](Map& m, const int32_t* v) { return std::vector{sizeOption(m, &v[0]), kEnd}; },
                    LV2_BUF_SIZE__sequenceSize, UINT32_MAX}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return "Case" + std::to_string(info.index); });

} // namespace
