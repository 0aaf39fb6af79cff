#include "Transport.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>

namespace ondrel::lv2 {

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

constexpr double kLongestFrame = 4.0e18; // within int64_t

// Hosts differ in the number types they send: any of the four is taken.
bool readNumber(const TransportUris& uris, const LV2_Atom* atom, double& out)
{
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
    return std::isfinite(out);
}

} // namespace

bool readPosition(const TransportUris& inUris, const LV2_Atom& inAtom, PositionUpdate& outUpdate)
{
    if (inAtom.type != inUris.atomObject && inAtom.type != inUris.atomBlank)
        return false;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&inAtom);
    if (object->body.otype != inUris.timePosition)
        return false;

    const LV2_Atom* frame = nullptr;
    const LV2_Atom* speed = nullptr;
    const LV2_Atom* tempo = nullptr;
    lv2_atom_object_get(object, inUris.timeFrame, &frame, inUris.timeSpeed, &speed, inUris.timeTempo, &tempo, 0);

    outUpdate = PositionUpdate{};
    double value = 0.0;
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
    if (readNumber(inUris, tempo, value) && value > 0.0) {
        outUpdate.hasTempo = true;
        outUpdate.bpm = value;
    }
    return true;
}

} // namespace ondrel::lv2
