#!/usr/bin/env python3
"""Writes the seed corpus of ondrel-fuzz-interface into fuzz/corpus/.

Each seed is a call sequence in the fuzzer's input format (see InterfaceFuzzer.cpp): one
start byte (4 to 7: the engine prepared at 44100/48000/96000/192000 Hz, more rates above;
< 4: a new, unprepared engine), then operations. The seeds give the fuzzer a head start
on the paths a byte-level search reaches slowly: long runs of valid calls of every method,
the arguments the engine must refuse, and non-finite audio and parameters. An input makes
at most 1152 engine calls (one long run and some calls around it) and at most one rate
change or reset, so each long run and each rate has a seed of its own.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

MODELS = ["clean", "digital", "echorec", "bbd", "lofi", "tape"]
PROCESSORS = ["chorus", "pitchshift", "detune", "flanger"]

# floatArg selectors: 0..127 spread over the valid range; 128 + i picks a special value.
NAN, PLUS_INF, MINUS_INF, DENORMAL, FLT_MAX = 132, 134, 135, 137, 140
# The byte that confirms a rate change or a reset.
KEY = 0xA5


def start(rate=48000):
    return bytes([4 + [44100, 48000, 96000, 192000].index(rate)])


def signal(kind=2, level=100, spot=0):
    """kind 0 silence, 1 constant, 2 sine, 3 noise, 5 sine with `level` at one frame."""
    return bytes([kind, level]) + struct.pack(">I", 12345) + bytes([spot])


def control(model, colour=0, stereo=True, frames=32, restart=0, times=None):
    sig = times or signal(1, 20)
    body = bytes([6 + model, colour, 1 if stereo else 0, frames, restart])
    return body + sig * (2 if stereo else 1) + bytes([0])


def audio(model, colour=0, stereo=True, frames=32, layout=2, inputs=None, feedback=90, drive=60):
    body = bytes([12 + model, colour, 1 if stereo else 0, frames, layout])
    per_channel = (inputs or signal()) + signal(2, 60) + bytes([feedback, drive])
    return body + per_channel * (2 if stereo else 1)


def processor(index, instance=0, stereo=True, frames=32, param=80, depth=60, feedback=60, mix=100, preset=1,
              inputs=None):
    body = bytes([18 + index, instance, 1 if stereo else 0, frames, 1, 1, 0, preset, param, depth, feedback, mix])
    return body + (inputs or signal()) * (2 if stereo else 1)


def batch(call_bytes, kind, index, blocks=255):
    """Repeats one call (blocks - 247) * 128 times (blocks >= 248; 255: 1024); kind 0 control, 1 audio, 2 processor."""
    body = call_bytes[1:]  # without its operation byte
    body = body[:48] + bytes(max(0, 48 - len(body)))
    return bytes([22, blocks, kind + 3 * index]) + body


def seeds():
    out = {}
    for rate in (44100, 48000, 96000, 192000):
        s = start(rate)
        for m in range(len(MODELS)):
            s += control(m) + audio(m)
        for p in range(len(PROCESSORS)):
            s += processor(p)
        out["every-method-valid-%d" % rate] = s
    for m, name in enumerate(MODELS):
        out["long-run-%s-control" % name] = start(48000) + batch(control(m), 0, m)
        out["long-run-%s-audio" % name] = start(48000) + batch(audio(m), 1, m)
        out["long-run-%s-control-mono" % name] = start(48000) + batch(control(m, colour=1, stereo=False), 0, m)
        out["long-run-%s-audio-mono" % name] = (start(48000) +
                                                batch(audio(m, colour=1, stereo=False, feedback=127, drive=127), 1, m))
    for p, name in enumerate(PROCESSORS):
        out["long-run-%s" % name] = start(192000) + batch(processor(p, param=127, depth=127), 2, p)
        out["long-run-%s-mono" % name] = (start(192000) +
                                          batch(processor(p, instance=1, stereo=False, param=0, depth=0), 2, p))
    # Refused calls: colour state 3, three channels, 33 frames, instance 2, chorus preset 6.
    refused = start(48000)
    for m in range(len(MODELS)):
        refused += control(m, colour=201) + audio(m, colour=201)
        refused += audio(m, stereo=True, frames=201)
        refused += bytes([12 + m, 0, 201]) + bytes(8)
    for p in range(len(PROCESSORS)):
        refused += bytes([18 + p, 201]) + bytes(16)
    refused += processor(0, preset=201)
    refused += audio(0, layout=0)  # the same array for inputs and outputs
    out["refused-arguments"] = refused
    # Found by a campaign: a channel count of INT_MIN (intArg selector 202) is accepted, as is any
    # count up to two, and once reached the detuner's voice-count product.
    int_min = start(48000)
    for m in range(len(MODELS)):
        int_min += bytes([6 + m, 0, 202, 32, 0, 0]) + bytes([12 + m, 0, 202, 32, 2])
    for p in range(len(PROCESSORS)):
        int_min += bytes([18 + p, 0, 202, 32, 1, 1, 0, 1, 80, 60, 60, 100])
    out["channel-count-int-min"] = int_min
    bad = start(48000)
    for value in (NAN, PLUS_INF, MINUS_INF, DENORMAL, FLT_MAX):
        for m in range(len(MODELS)):
            bad += control(m, times=signal(5, value, spot=3)) + audio(m, inputs=signal(5, value, spot=7))
            bad += audio(m, feedback=value, drive=value)
        for p in range(len(PROCESSORS)):
            bad += processor(p, inputs=signal(5, value, spot=9)) + processor(p, param=value, mix=value)
    out["non-finite-values"] = bad
    # An input makes at most one rate change or reset (operation, key byte): one rate per seed.
    for selector in range(21):
        out["sample-rate-%02d" % selector] = (start(48000) + bytes([1, KEY, selector]) + control(0) + audio(2) +
                                              processor(2))
    unprepared = bytes([0])
    for m in range(len(MODELS)):
        unprepared += control(m) + audio(m)
    for p in range(len(PROCESSORS)):
        unprepared += processor(p)
    unprepared += bytes([2, KEY]) + audio(2) + bytes([4]) + processor(3)  # reset, invalidatePositions
    out["unprepared-and-reset"] = unprepared
    return out


def main():
    folder = os.path.join(HERE, "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(seeds().items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
