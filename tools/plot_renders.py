#!/usr/bin/python3
"""Draws one overview picture of the renders in a folder: per file, its waveform and its
spectrogram, labelled.

    /usr/bin/python3 tools/plot_renders.py DIR [--output PNG]

DIR is what `ondrel-render --demo DIR` wrote: the files listed in DIR/demo.txt (name, a tab,
the settings), in that order; without demo.txt every DIR/*.wav, dry.wav first. The picture
goes to DIR/overview.png unless --output names another file. Needs numpy and matplotlib
(Debian: python3-matplotlib).
"""

import argparse
import os
import struct
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

SPECTROGRAM_FLOOR_DB = -100.0  # dBFS, the bottom of the colour scale
SPECTROGRAM_FRAME = 2048
SPECTROGRAM_HOP = 512


def read_wav(path):
    """Returns (samples as float array of shape (frames, channels), sample rate).

    Reads the chunks of a RIFF WAVE file: PCM of 16, 24 or 32 bits and 32- or 64-bit float,
    plain or extensible. Python's wave module reads neither float nor extensible files.
    """
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE and len(body) >= 26:  # extensible: the real tag leads the sub-format
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk_id == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits in (32, 64):
        x = np.frombuffer(samples, dtype="<f4" if bits == 32 else "<f8").astype(np.float64)
    elif tag == 1 and bits == 16:
        x = np.frombuffer(samples, dtype="<i2") / 32768.0
    elif tag == 1 and bits == 32:
        x = np.frombuffer(samples, dtype="<i4") / 2147483648.0
    elif tag == 1 and bits == 24:
        raw = np.frombuffer(samples[: len(samples) // 3 * 3], dtype=np.uint8).reshape(-1, 3)
        value = raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16)
        value = np.where(value >= 1 << 23, value - (1 << 24), value)
        x = value / 8388608.0
    else:
        raise ValueError(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")
    frames = len(x) // channels
    return x[: frames * channels].reshape(frames, channels), rate


def spectrogram(x, rate):
    """Short-time spectrum in dBFS (a full-scale sine reads 0 dB): (times, frequencies, dB)."""
    window = np.hanning(SPECTROGRAM_FRAME)
    padded = np.concatenate([np.zeros(SPECTROGRAM_FRAME // 2), x, np.zeros(SPECTROGRAM_FRAME)])
    count = max(1, (len(padded) - SPECTROGRAM_FRAME) // SPECTROGRAM_HOP)
    starts = np.arange(count) * SPECTROGRAM_HOP
    frames = np.stack([padded[s:s + SPECTROGRAM_FRAME] * window for s in starts])
    magnitude = np.abs(np.fft.rfft(frames, axis=1)) / (window.sum() / 2)
    db = 20 * np.log10(np.maximum(magnitude, 10 ** (SPECTROGRAM_FLOOR_DB / 20)))
    return starts / rate, np.fft.rfftfreq(SPECTROGRAM_FRAME, 1 / rate), db


def list_renders(folder):
    """[(name, description)] in the order of demo.txt, or every WAV file, dry first."""
    manifest = os.path.join(folder, "demo.txt")
    if os.path.exists(manifest):
        entries = []
        with open(manifest, encoding="utf-8") as f:
            for line in f:
                name, _, description = line.rstrip("\n").partition("\t")
                if name:
                    entries.append((name, description))
        return entries
    names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith(".wav"))
    names.sort(key=lambda n: n != "dry")
    return [(n, "") for n in names]


def plot(folder, output):
    entries = list_renders(folder)
    if not entries:
        sys.exit(f"plot_renders.py: no renders in {folder}")
    signals = []
    for name, description in entries:
        samples, rate = read_wav(os.path.join(folder, name + ".wav"))
        signals.append((name, description, samples, rate))
    longest = max(len(s) / r for _, _, s, r in signals)

    rows = len(signals)
    fig, axes = plt.subplots(rows, 2, figsize=(16, 1.9 * rows + 0.8), squeeze=False,
                             gridspec_kw={"width_ratios": [1, 1.25]})
    fig.suptitle(f"ondrel-render --demo: waveform and spectrogram of the dry signal and every render ({folder})",
                 fontsize=12)
    for row, (name, description, samples, rate) in enumerate(signals):
        wave_axis, spec_axis = axes[row]
        t = np.arange(len(samples)) / rate
        labels = ["left", "right"] if samples.shape[1] == 2 else ["mono"]
        for channel, label in enumerate(labels):
            wave_axis.plot(t, samples[:, channel], linewidth=0.4, alpha=0.8, label=label)
        wave_axis.set_xlim(0, longest)
        wave_axis.set_ylim(-1, 1)
        wave_axis.set_ylabel(name, fontsize=10, fontweight="bold")
        wave_axis.set_title(description, fontsize=8, loc="left")
        wave_axis.grid(alpha=0.3)
        if row == 0:
            wave_axis.legend(loc="upper right", fontsize=7)

        times, frequencies, db = spectrogram(samples.mean(axis=1), rate)
        image = spec_axis.pcolormesh(times, frequencies[1:], db[:, 1:].T, cmap="magma", shading="auto",
                                     vmin=SPECTROGRAM_FLOOR_DB, vmax=0, rasterized=True)
        spec_axis.set_yscale("log")
        spec_axis.set_xlim(0, longest)
        spec_axis.set_ylim(40, min(rate / 2, 20000))
        spec_axis.set_ylabel("Hz", fontsize=8)
        fig.colorbar(image, ax=spec_axis, pad=0.01, aspect=12).set_label("dBFS", fontsize=7)
        if row == rows - 1:
            wave_axis.set_xlabel("seconds")
            spec_axis.set_xlabel("seconds")
    fig.tight_layout(rect=(0, 0, 1, 0.985))
    fig.savefig(output, dpi=90)
    print(f"Wrote {output}")


def main():
    parser = argparse.ArgumentParser(description="Waveforms and spectrograms of the renders in a folder.")
    parser.add_argument("folder", help="the folder ondrel-render --demo wrote")
    parser.add_argument("--output", help="the PNG to write (default: FOLDER/overview.png)")
    args = parser.parse_args()
    plot(args.folder, args.output or os.path.join(args.folder, "overview.png"))


if __name__ == "__main__":
    main()
