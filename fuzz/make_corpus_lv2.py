#!/usr/bin/env python3
"""Writes the seed corpus of ondrel-fuzz-lv2 into fuzz/corpus-lv2/.

Each seed is one plugin's life in the fuzzer's input format (see Lv2Fuzzer.cpp): the
instantiation (descriptor, sample rate, URID numbering, features, bundle path, the host
thread's mode), then operations: runs with their audio and atom sequence, control values,
port connections, activation changes. The seeds give the fuzzer a head start on what a
byte-level search reaches slowly: well-formed time:Position sequences (from which it
mutates malformed ones), every control at its extremes, long and one-frame runs,
reactivation, refused instantiations, and a host that states its sequence capacity.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

CONTROLS = ["model", "colour", "time", "time_l", "time_r", "sync", "note", "note_l", "note_r", "bpm",
            "feedback", "drive", "mix", "placement", "chorus", "chorus_preset", "chorus_mix", "pitch",
            "pitch_semitones", "pitch_mix", "detune", "detune_cents", "detune_mix", "flanger", "flanger_rate",
            "flanger_depth", "flanger_feedback", "flanger_mix"]
MONO_ONLY = {"time", "note"}
STEREO_ONLY = {"time_l", "time_r", "note_l", "note_r"}


def ports(stereo):
    """Port index by name: audio inputs, outputs, controls in table order, the atom port."""
    channels = 2 if stereo else 1
    names = ["in%d" % c for c in range(channels)] + ["out%d" % c for c in range(channels)]
    names += [c for c in CONTROLS if c not in (MONO_ONLY if stereo else STEREO_ONLY)]
    names.append("atom")
    return {name: i for i, name in enumerate(names)}


# floatArg / doubleArg selectors: 0..127 spread over the range; 128 + i a special value; 224 raw.
F_NAN, F_INF, F_MINUS_INF, F_DENORMAL, F_FLT_MAX, F_MINUS_FLT_MAX, F_HUGE = 132, 134, 135, 137, 140, 141, 142
F_MINUS_1E6, F_2P31 = 147, 148
D_NAN, D_INF, D_DENORMAL, D_MAX, D_TINY, D_HUGE, D_4E18, D_9E18 = 132, 133, 136, 137, 139, 140, 141, 142


def raw_float(v):
    return bytes([224]) + struct.pack(">f", v)


def raw_double(v):
    return bytes([224]) + struct.pack(">d", v)


def raw_int64(v):
    return bytes([133]) + struct.pack(">q", v)


INT64_MAX, INT64_MIN = 2**63 - 1, -2**63
I64_MIN_SELECTOR = 129  # int64Arg: INT64_MIN

RATES = [44100, 48000, 96000, 192000, 1, 8000, 22050, 1.4999, 2.5, 192000.4, 0, -1, -48000, 0.5, 0.99999,
         192000.5, 192001, 384000, 1e9, 1e300, "max", "inf", "-inf", "nan", "denormal"]
MODE_DEFAULT, MODE_FTZ_DAZ = 0, 1

# Options: kind, then the size selector (kSizes in the fuzzer).
SIZES = [8192, 16384, 4096, 1024, 256, 64, 32, 24, 16, 15, 8, 0, -1, 65536]


def option_sequence_size(size):
    return bytes([0, SIZES.index(size)])


def instantiate(stereo=True, rate=48000, features=None, bundle=bytes([5]), modes=(MODE_DEFAULT,)):
    """The descriptor, rate, URID base (1), no failing map, features, bundle path, modes."""
    out = bytes([0 if stereo else 1, RATES.index(rate), 1, 1])
    out += features if features is not None else with_map()
    return out + bundle + bytes(modes)


def with_map(unmap=False, options=b"", extras=0):
    """urid:map that works; `options` (encoded entries) turn the options feature on."""
    f = 0x02 | (0x08 if unmap else 0) | (0x10 if options else 0)
    out = bytes([f, extras])
    if options:
        out += bytes([len(options) // 2]) + options
    return out


def no_features(null_list=True):
    return bytes([0, 0]) if null_list else bytes([0x01, 0])  # (f >> 1) % 4 == 0: no map


def signal(kind=6, level=100, frames=1):
    """kind 0 silence, 1 constant, 2 sine, 3 noise, 5 sine with `level` at one frame, 6 clicks."""
    return bytes([kind, level]) + struct.pack(">I", 12345) + (struct.pack(">H", 0) if frames > 0 else b"")


def length(frames):
    return bytes([224]) + struct.pack(">H", frames)


# --- atoms ---


def value_long(v):
    return bytes([0]) + raw_int64(v) + bytes([0])


def value_float(selector):
    return bytes([2, selector]) + bytes([0])


def value_float_raw(v):
    return bytes([2]) + raw_float(v) + bytes([0])


def value_double(selector_bytes):
    return bytes([4]) + selector_bytes + bytes([0])


def value_lying(kind_byte, body, size_selector):
    return bytes([kind_byte]) + body + size_selector


FRAME, SPEED, TEMPO, BAR, BEAT = 0, 2, 3, 5, 6  # property key selectors


def position(properties, object_type=0, otype=bytes([1]), size=bytes([0])):
    """A time:Position object: properties are (key selector, encoded value); otype
    bytes([0, x]) is URID x % 64 instead of time:Position."""
    out = bytes([0, object_type, 0]) + otype + bytes([len(properties)])
    for key, value in properties:
        out += bytes([key]) + value
    return out + size


def event(at, body):
    """at: a step (0..63) along the run in order, or the bytes of another selector."""
    return (bytes([at]) if isinstance(at, int) else at) + body


def at_past_end(extra):
    return bytes([200, extra])


def at_int64(selector):
    return bytes([230]) + selector


def sequence(events, unit=2, claim=bytes([0]), fill=0):
    """unit 2: frame time; claim: the header's size selector."""
    out = bytes([1, unit, len(events)])
    for e in events:
        out += e
    return out + claim + bytes([fill])


def empty_sequence():
    return sequence([])


def run(frames, stereo=True, sig=None, atoms=None, reversed_order=0, mode=MODE_DEFAULT):
    channels = 2 if stereo else 1
    out = bytes([0]) + length(frames)
    out += (sig or signal(frames=frames)) * channels
    out += atoms if atoms is not None else empty_sequence()
    return out + bytes([reversed_order, mode])


def set_control(stereo, name, value_bytes):
    return bytes([6, ports(stereo)[name]]) + value_bytes


def replan(stereo, port, link):
    return bytes([8, ports(stereo)[port], link])


TRANSPORT_ROLLING = [
    (FRAME, value_long(0)), (SPEED, value_float_raw(1.0)), (TEMPO, value_float_raw(140.0))]


def seeds():
    out = {}
    for stereo in (True, False):
        name = "stereo" if stereo else "mono"
        for rate in (44100, 48000, 96000, 192000):
            s = instantiate(stereo, rate)
            s += set_control(stereo, "sync", raw_float(1.0))
            s += run(1024, stereo, atoms=sequence([event(0, position(TRANSPORT_ROLLING))]))
            s += set_control(stereo, "chorus", raw_float(1.0)) + set_control(stereo, "flanger", raw_float(1.0))
            s += run(512, stereo, atoms=sequence([event(10, position([(TEMPO, value_float_raw(90.0))]))]))
            s += run(1, stereo) + run(33, stereo) + run(0, stereo)
            out["transport-%s-%d" % (name, rate)] = s

    # Every control at its extremes, changed between runs, every model.
    s = instantiate(True, 48000)
    for value in (bytes([F_NAN]), bytes([F_INF]), bytes([F_MINUS_INF]), bytes([F_FLT_MAX]),
                  bytes([F_MINUS_FLT_MAX]), bytes([F_DENORMAL]), bytes([F_MINUS_1E6]), bytes([F_2P31])):
        for control in ports(True):
            if control in ("in0", "in1", "out0", "out1", "atom"):
                continue
            s += set_control(True, control, value)
        s += run(300, True)
    for model in range(6):
        s += set_control(True, "model", raw_float(model)) + set_control(True, "pitch", raw_float(1.0))
        s += set_control(True, "detune", raw_float(1.0)) + set_control(True, "placement", raw_float(1.0))
        s += run(700, True, sig=signal(3, 120, 700))
    out["controls-extreme"] = s

    # Malformed time:Position objects: wrong types, lying sizes, absurd values, disorder.
    absurd = [
        event(0, position([(FRAME, value_long(INT64_MAX)), (SPEED, value_float_raw(1.0))])),
        event(5, position([(FRAME, value_double(bytes([D_NAN]))), (TEMPO, value_double(bytes([D_TINY])))])),
        event(at_past_end(7), position([(TEMPO, value_double(bytes([D_HUGE]))), (FRAME, value_long(INT64_MIN))])),
        event(at_int64(bytes([I64_MIN_SELECTOR])), position([(TEMPO, value_float(F_DENORMAL))])),
        event(1, position([(BAR, value_long(5)), (BEAT, value_double(bytes([D_MAX])))], otype=bytes([0, 9]))),
        event(bytes([170, 0, 3]), position([(FRAME, value_double(bytes([D_9E18])))])),  # out of order
    ]
    malformed = [
        event(3, position([(FRAME, value_lying(0, raw_int64(1000), bytes([198, 0])))])),  # value size 0xFFFFFFFF
        event(4, position([(TEMPO, value_float_raw(120.0))], size=bytes([192]))),        # object size 0
        event(6, position([(SPEED, value_float_raw(0.0))], size=bytes([198, 8]))),      # object size huge
        event(7, bytes([5]) + struct.pack(">I", 7) + bytes([0])),                       # an Int event
        event(8, bytes([6, 1, 12]) + bytes(range(12)) + bytes([0])),                     # a Chunk
        event(9, bytes([7, 0])),                                                          # an object of no body
        event(10, position([(TEMPO, value_float_raw(100.0))], size=bytes([193]))),       # object cut short
    ]
    s = instantiate(True, 48000) + set_control(True, "sync", raw_float(1.0))
    s += set_control(True, "chorus", raw_float(1.0))
    s += run(256, True, atoms=sequence(absurd))
    s += run(256, True, atoms=sequence(malformed))
    s += run(64, True, atoms=sequence(absurd[:4], claim=bytes([196, 3]), fill=200))  # header claims more
    s += run(64, True, atoms=sequence(malformed[:4], claim=bytes([194])))           # header claims less
    s += run(4096, True, atoms=sequence(absurd[::-1], unit=3))                      # timed in beats
    out["transport-malformed"] = s

    # A host that states its sequence capacity, with headers claiming far more.
    s = instantiate(True, 48000, features=with_map(options=option_sequence_size(64)))
    s += run(128, True, atoms=sequence([event(0, position(TRANSPORT_ROLLING))], claim=bytes([198, 0])))
    s += run(128, True, atoms=sequence([event(0, position(TRANSPORT_ROLLING))] * 3, claim=bytes([199, 0, 0, 1, 0])))
    out["sequence-capacity-64"] = s
    s = instantiate(False, 96000, features=with_map(options=option_sequence_size(8) + bytes([2, 0])))
    s += run(128, False, atoms=sequence([event(0, position(TRANSPORT_ROLLING))], claim=bytes([197, 40])))
    out["sequence-capacity-8"] = s

    # Lifecycle: reactivation, unconnected ports, out-of-range ports, outputs on the inputs.
    s = instantiate(True, 44100)
    s += run(2000, True, sig=signal(2, 127, 2000))
    s += bytes([10]) + bytes([11, MODE_FTZ_DAZ])                            # deactivate; deactivate + activate
    s += bytes([9, 0, 1]) + bytes([9, 130, 0]) + bytes([9, 200]) + struct.pack(">I", 0xFFFFFFFF) + bytes([1])
    s += replan(True, "out0", 0x11) + replan(True, "out1", 0x11)           # in place, crossed
    s += run(777, True, sig=signal(3, 100, 777), reversed_order=1)
    s += replan(True, "feedback", 0) + replan(True, "atom", 0) + bytes([12, 7])
    s += run(100, True, atoms=b"")                                           # no sequence: no atom bytes
    s += replan(True, "in1", 0) + run(100, True, atoms=b"")                 # an audio input unconnected
    s += bytes([13, 0]) + bytes([13, 3])                                     # refused second instances
    out["lifecycle"] = s

    # Without features (lv2apply): one frame at a time, the atom port on a float.
    s = instantiate(False, 44100, features=no_features(), bundle=bytes([0]))
    s += replan(False, "atom", 1)
    recipe = signal(6, 127, 1)
    s += bytes([14, 63, 1]) + recipe + bytes(24 - len(recipe))
    s += run(5000, False, sig=signal(6, 127, 5000), atoms=b"")
    out["no-features-one-frame"] = s

    # Refused rates before the instance: NaN, infinity, 0, just above 192 kHz; long paths.
    for rate, bundle in (("nan", bytes([2, 255])), ("inf", bytes([1])), (0, bytes([3])), (192000.5, bytes([0])),
                         (0.99999, bytes([4, 5]) + b"\x01\x7f\xff\x80a")):
        s = instantiate(True, rate, bundle=bundle, modes=(MODE_FTZ_DAZ, MODE_DEFAULT))
        s += run(300, True)
        out["refused-rate-%s" % str(rate).replace(".", "_")] = s

    # Odd rates the plugin takes: 1 Hz and 2.5 Hz (shortest blocks), with tempo sync.
    for rate in (1, 2.5, 8000):
        s = instantiate(False, rate) + set_control(False, "sync", raw_float(1.0))
        s += set_control(False, "flanger", raw_float(1.0)) + set_control(False, "flanger_rate", raw_float(10.0))
        s += run(500, False, atoms=sequence([event(0, position(TRANSPORT_ROLLING))]))
        out["rate-%s" % str(rate).replace(".", "_")] = s
    return out


def main():
    folder = os.path.join(HERE, "corpus-lv2")
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(seeds().items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
