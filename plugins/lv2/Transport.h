// The host's transport as time:Position objects on the plugin's atom port describe it:
// the URIDs to recognise them, and what one object says.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace ondrel::lv2 {

// URIDs from the host's urid:map, mapped once at instantiation.
struct TransportUris {
    LV2_URID atomObject = 0;    // atom:Object
    LV2_URID atomBlank = 0;     // atom:Blank (hosts of older atom versions)
    LV2_URID atomSequence = 0;  // atom:Sequence
    LV2_URID atomFrameTime = 0; // atom:frameTime, the unit of a sequence timed in frames
    LV2_URID atomFloat = 0;     // atom:Float
    LV2_URID atomDouble = 0;    // atom:Double
    LV2_URID atomInt = 0;       // atom:Int
    LV2_URID atomLong = 0;      // atom:Long
    LV2_URID timePosition = 0;  // time:Position
    LV2_URID timeFrame = 0;     // time:frame, the transport position in frames
    LV2_URID timeSpeed = 0;     // time:speed, 0 stopped, 1 rolling
    LV2_URID timeTempo = 0;     // time:beatsPerMinute
};

void mapTransportUris(TransportUris& outUris, const LV2_URID_Map& inMap);

// What one time:Position object says; a host may leave out any of the three.
struct PositionUpdate {
    bool hasFrame = false;
    int64_t frame = 0; // transport position, in frames
    bool hasSpeed = false;
    double speed = 0.0; // 0 stopped, 1 rolling
    bool hasTempo = false;
    double bpm = 0.0; // beats per minute, positive and finite when hasTempo
};

// False when the atom is not a time:Position object. Reads inAtom.size bytes of body and no
// more: a property whose value runs past them ends the object.
bool readPosition(const TransportUris& inUris, const LV2_Atom& inAtom, PositionUpdate& outUpdate);

// The most bytes the host's atom sequences hold, as its options state it (bufsz:sequenceSize:
// the first one that is an atom:Int of at least 0, for the instance), or UINT32_MAX when
// they do not. A key of 0 ends the list, as its terminator does.
uint32_t statedSequenceCapacity(const LV2_Options_Option* inOptions, const LV2_URID_Map& inMap);

// The body of the sequence on the atom port, and in outBodySize the bytes of it that may be
// read: the size its header states, within inCapacity bytes for the whole atom (from
// statedSequenceCapacity()). Null when the port holds no sequence or an empty one, and
// when a capacity too small for a sequence's headers (then inSequence is not read at all).
const LV2_Atom_Sequence_Body* sequenceBody(const TransportUris& inUris, const LV2_Atom_Sequence& inSequence,
                                           uint32_t inCapacity, uint32_t& outBodySize);

// The events of a sequence body of inBodySize readable bytes (the size its header states,
// no more than the host's buffer holds): the first for a null inEvent, otherwise the one
// after inEvent. Null at the end, and at an event whose header or body runs past the end:
// nothing after it can be located. The host's sizes are not trusted any further.
const LV2_Atom_Event* nextEvent(const LV2_Atom_Sequence_Body& inBody, uint32_t inBodySize,
                                const LV2_Atom_Event* inEvent);

} // namespace ondrel::lv2
