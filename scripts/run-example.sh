#!/usr/bin/env bash
# The main job: sets up what is missing, builds everything, renders the demo through every
# model and processor with ondrel-render, and draws the overview picture.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh example
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

demo=build/demo
./build/tools/ondrel-render/ondrel-render --demo "$demo"
# Debian's interpreter: the one that sees python3-matplotlib.
/usr/bin/python3 tools/plot_renders.py "$demo"

echo
echo "Look at $demo/overview.png (waveform and spectrogram of every render);"
echo "listen to $demo/*.wav (dry.wav is the test signal; demo.txt lists each render's settings)."
