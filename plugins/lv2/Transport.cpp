/*
 * Reads the host's messages in three layers. sequenceBody() finds how many bytes of the atom port
 * may be read, nextEvent() steps through the events in that range, and readPosition() turns one
 * event's atom into a PositionUpdate. Sizes stated inside the data are compared with the bytes
 * left before a step or a value read relies on them. The functions keep no state between calls;
 * what they share is the TransportUris filled by mapTransportUris(), which therefore has to run
 * first.
 */
#include "Transport.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ondrel::lv2 {

// The readers below compare these integers with the types and keys found in atoms, so they must
// come from the map of the same host that fills the port.
void mapTransportUris(TransportUris& outUris, const LV2_URID_Map& inMap)
{
    auto map = [&inMap](const char* uri) { return inMap.map(inMap.handle, uri); };
    outUris.atomObject = map(LV2_ATOM__Object);
    outUris.atomBlank = map(LV2_ATOM__Blank);
    outUris.atomSequence = map(LV2_ATOM__Sequence);
    outUris.atomFrameTime = map(LV2_ATOM__frameTime);
    outUris.atomFloat = map(LV2_ATOM__Float);
    outUris.atomDouble = map(LV2_ATOM__Double);
    outUris.atomInt = map(LV2_ATOM__Int);
    outUris.atomLong = map(LV2_ATOM__Long);
    outUris.timePosition = map(LV2_TIME__Position);
    outUris.timeFrame = map(LV2_TIME__frame);
    outUris.timeSpeed = map(LV2_TIME__speed);
    outUris.timeTempo = map(LV2_TIME__beatsPerMinute);
}

namespace {

// Keeps llround() in range: int64_t ends near 9.22e18, and a double beyond that has no defined
// result.
constexpr double kLongestFrame = 4.0e18; // within int64_t

// Hosts differ in the number types they send: any of the four is taken.
bool readNumber(const TransportUris& uris, const LV2_Atom* atom, double& out)
{
    // A null atom is a property the object did not carry, so readPosition() can pass its slots
    // without checking them.
    if (atom == nullptr)
        return false;
    if (atom->type == uris.atomFloat && atom->size >= sizeof(float))
        out = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == uris.atomDouble && atom->size >= sizeof(double))
        out = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    else if (atom->type == uris.atomInt && atom->size >= sizeof(int32_t))
        out = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else if (atom->type == uris.atomLong && atom->size >= sizeof(int64_t))
        out = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else
        return false;
    // Infinities and NaN count as no number. out has already been overwritten by then, so callers
    // use it after a true result.
    return std::isfinite(out);
}

} // namespace

bool readPosition(const TransportUris& inUris, const LV2_Atom& inAtom, PositionUpdate& outUpdate)
{
    if (inAtom.type != inUris.atomObject && inAtom.type != inUris.atomBlank)
        return false;
    if (inAtom.size < sizeof(LV2_Atom_Object_Body))
        return false;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&inAtom);
    if (object->body.otype != inUris.timePosition)
        return false;

    // lv2_atom_object_get() would trust each value's size: one that runs past the object
    // reads beyond it, and one near 2^32 wraps the step to the next property to nothing.
    const LV2_Atom* frame = nullptr;
    const LV2_Atom* speed = nullptr;
    const LV2_Atom* tempo = nullptr;
    const auto* at = reinterpret_cast<const uint8_t*>(&object->body + 1);
    // Bytes from at to the end of the object. It is unsigned, so both checks in the loop come
    // before the subtractions they protect.
    size_t left = inAtom.size - sizeof(LV2_Atom_Object_Body);
    while (left >= sizeof(LV2_Atom_Property_Body)) {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(at);
        if (property->value.size > left - sizeof(LV2_Atom_Property_Body))
            break;
        const LV2_Atom* value = &property->value;
        const LV2_Atom** slot = property->key == inUris.timeFrame   ? &frame
                                : property->key == inUris.timeSpeed ? &speed
                                : property->key == inUris.timeTempo ? &tempo
                                                                    : nullptr;
        if (slot != nullptr && *slot == nullptr) // the first of each counts
            *slot = value;
        // Properties start on 8-byte boundaries: a float takes 16 + 4 = 20 bytes and steps 24, a
        // long takes 24 and steps 24.
        const size_t step = (sizeof(LV2_Atom_Property_Body) + size_t{value->size} + 7) & ~size_t{7};
        // The last property may lack its padding: with 20 bytes left and a step of 24, subtracting
        // would wrap left to a huge value.
        if (step >= left)
            break;
        at += step;
        left -= step;
    }

    outUpdate = PositionUpdate{};
    double value = 0.0;
    // A long is copied as it is, since passing through double would lose exact frames above 2^53.
    // Other number types are rounded to the nearest frame, so 2.6 becomes 3.
    if (frame != nullptr && frame->type == inUris.atomLong && frame->size >= sizeof(int64_t)) {
        outUpdate.hasFrame = true;
        outUpdate.frame = reinterpret_cast<const LV2_Atom_Long*>(frame)->body;
    } else if (readNumber(inUris, frame, value)) {
        outUpdate.hasFrame = true;
        outUpdate.frame = static_cast<int64_t>(std::llround(std::clamp(value, -kLongestFrame, kLongestFrame)));
    }
    if (readNumber(inUris, speed, value)) {
        outUpdate.hasSpeed = true;
        outUpdate.speed = value;
    }
    // A tempo of zero or below is treated as left out, which keeps bpm positive whenever hasTempo
    // is set.
    if (readNumber(inUris, tempo, value) && value > 0.0) {
        outUpdate.hasTempo = true;
        outUpdate.bpm = value;
    }
    return true;
}

uint32_t statedSequenceCapacity(const LV2_Options_Option* inOptions, const LV2_URID_Map& inMap)
{
    const LV2_URID key = inMap.map(inMap.handle, LV2_BUF_SIZE__sequenceSize);
    const LV2_URID intType = inMap.map(inMap.handle, LV2_ATOM__Int);
    // The map returns 0 for a URI it cannot map, and without both URIDs no option can be
    // recognised.
    if (key == 0 || intType == 0)
        return UINT32_MAX;
    for (const LV2_Options_Option* o = inOptions; o->key != 0; ++o)
        if (o->context == LV2_OPTIONS_INSTANCE && o->key == key && o->type == intType &&
            o->size == sizeof(int32_t) && o->value != nullptr && *static_cast<const int32_t*>(o->value) >= 0)
            return static_cast<uint32_t>(*static_cast<const int32_t*>(o->value));
    return UINT32_MAX;
}

const LV2_Atom_Sequence_Body* sequenceBody(const TransportUris& inUris, const LV2_Atom_Sequence& inSequence,
                                           uint32_t inCapacity, uint32_t& outBodySize)
{
    outBodySize = 0;
    if (inCapacity < sizeof(LV2_Atom_Sequence) || inSequence.atom.type != inUris.atomSequence ||
        inSequence.atom.size < sizeof(LV2_Atom_Sequence_Body))
        return nullptr;
    // The header's size leaves out the 8-byte atom header while the capacity includes it: a stated
    // 5000 with a capacity of 4096 gives 4088. The capacity test above keeps this subtraction from
    // wrapping.
    outBodySize = std::min(inSequence.atom.size, inCapacity - static_cast<uint32_t>(sizeof(LV2_Atom)));
    return &inSequence.body;
}

const LV2_Atom_Event* nextEvent(const LV2_Atom_Sequence_Body& inBody, uint32_t inBodySize,
                                const LV2_Atom_Event* inEvent)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(&inBody);
    size_t offset = sizeof(LV2_Atom_Sequence_Body);
    // Events are padded to 8 bytes too: one at offset 8 with a 20-byte body puts the next at 8 +
    // 16 + 24 = 48.
    if (inEvent != nullptr) // an event nextEvent() returned: its body lies within the sequence
        offset = static_cast<size_t>(reinterpret_cast<const uint8_t*>(inEvent) - begin) + sizeof(LV2_Atom_Event) +
                 ((size_t{inEvent->body.size} + 7) & ~size_t{7});
    if (offset + sizeof(LV2_Atom_Event) > inBodySize)
        return nullptr;
    const auto* event = reinterpret_cast<const LV2_Atom_Event*>(begin + offset);
    // The header is known to fit here, so the subtraction cannot wrap, and the body size is
    // compared with what remains after it.
    if (event->body.size > inBodySize - offset - sizeof(LV2_Atom_Event))
        return nullptr;
    return event;
}

} // namespace ondrel::lv2
