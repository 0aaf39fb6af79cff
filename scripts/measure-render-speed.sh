#!/usr/bin/env bash
# Speed of ondrel-render per model, file reading and writing included: a 60-second stereo
# 48 kHz 24-bit WAV rendered with --tail 0, timed by hyperfine. Prints a table in times
# real time (60 s divided by the mean wall-clock time) and the CPU time per run.
#   measure-render-speed.sh [MODEL ...]   (default: all six)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh speed
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target ondrel-render > /dev/null

work=build/speed
mkdir -p "$work"
/usr/bin/python3 - "$work/input-60s.wav" <<'PY'
import sys, wave
import numpy as np
rate, seconds = 48000, 60
t = np.arange(rate * seconds) / rate
rng = np.random.default_rng(1)
# A chord with some noise on each side, at about -10 dBFS.
left = 0.1 * (np.sin(2 * np.pi * 220 * t) + np.sin(2 * np.pi * 277.2 * t)) + 0.02 * rng.standard_normal(t.size)
right = 0.1 * (np.sin(2 * np.pi * 329.6 * t) + np.sin(2 * np.pi * 440 * t)) + 0.02 * rng.standard_normal(t.size)
pcm = np.round(np.clip(np.stack([left, right], 1), -1, 1) * 8388607).astype("<i4")
data = pcm.reshape(-1, 1).view(np.uint8).reshape(-1, 4)[:, :3].tobytes()  # 24-bit little endian
with wave.open(sys.argv[1], "wb") as f:
    f.setnchannels(2)
    f.setsampwidth(3)
    f.setframerate(rate)
    f.writeframes(data)
PY

models=("$@")
[ ${#models[@]} -eq 0 ] && models=(clean digital echorec bbd lofi tape)
list=$(IFS=,; echo "${models[*]}")
render=./build/tools/ondrel-render/ondrel-render
hyperfine --style basic -N -w 2 -r 10 --export-json "$work/speed.json" -L model "$list" \
  "$render --quiet --tail 0 --model {model} $work/input-60s.wav $work/out-{model}.wav"

/usr/bin/python3 - "$work/speed.json" <<'PY'
import json, sys
print()
print("| Model | wall time (mean ± σ) | x real time | CPU time (user + system) |")
print("|---|---|---|---|")
for r in json.load(open(sys.argv[1]))["results"]:
    model = r["parameters"]["model"]
    mean, sd = r["mean"], r["stddev"]
    print(f"| {model} | {mean * 1000:.0f} ± {sd * 1000:.0f} ms | {60 / mean:.0f} | "
          f"{(r['user'] + r['system']) * 1000:.0f} ms |")
PY
