#!/usr/bin/env bash
# The LV2 plugin in Ardour 7, headless, against ondrel-render: a session with the Dummy
# backend and one stereo track holding a test signal, the stereo plugin on it with a
# factory preset, exported by Ardour and compared with ondrel-render's output for the same
# signal and settings. Not part of CI (Ardour is large, and its Lua tool sometimes crashes
# on its own: each Ardour step is tried up to three times).
#   check-in-ardour.sh [PRESET_LABEL] [BUILD_DIR]
# PRESET_LABEL defaults to "Clean Stereo Echo"; BUILD_DIR (default build) holds the bundle
# and ondrel-render (cmake --build BUILD_DIR --target ondrel-lv2-bundle ondrel-render).
# Ardour's tool cannot import files, so the track records the Dummy backend's input first
# and the take's files are then replaced with the test signal. Both engines get the same
# noise seed (ONDREL_NOISE_SEED, ondrel-render --seed), so Tape and Echorec draw the same
# noise. Clean and Digital (and the flanger, whose sweep follows the transport) match bit
# for bit. Ardour runs the plugin for a while before an export starts, and the other
# models, the pitch shifter and the detuner keep state that silence moves on, so for them
# the comparison shows levels, not a match. ONDREL_KEEP_WORK=1 keeps the session and the
# files for a look.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-Clean Stereo Echo}
build=$(realpath "${2:-build}")
bundle_dir=$build/lv2
render=$build/tools/ondrel-render/ondrel-render
[ -f "$bundle_dir/ondrel.lv2/presets.ttl" ] && [ -x "$render" ] ||
  { echo "check-in-ardour: build ondrel-lv2-bundle and ondrel-render in $build first" >&2; exit 2; }

if ! command -v ardour7-lua >/dev/null || ! command -v ardour7-export >/dev/null; then
  echo "Installing Ardour (Debian: ardour)"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq ardour
fi

work=$(mktemp -d /tmp/ondrel-ardour.XXXXXX)
[ "${ONDREL_KEEP_WORK:-0}" = 1 ] && echo "Work folder: $work" || trap 'rm -rf "$work"' EXIT
session=$work/session
name=check
# The system folders too: Ardour files the plugin by its class and shows units only when
# it also finds the LV2 vocabularies there.
export LV2_PATH=$bundle_dir:$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2
# The engine in Ardour's plugin reads it at creation, ondrel-render takes it as --seed.
seed=${ONDREL_NOISE_SEED:-7}
export ONDREL_NOISE_SEED=$seed

retry() { # retry LOG COMMAND...: Ardour's tools crash, or hang, now and then on their own
  local log=$1
  shift
  for attempt in 1 2 3; do
    if timeout 120 "$@" >"$log" 2>&1; then return 0; fi
    echo "  attempt $attempt failed: $(grep -m1 -i 'error' "$log" || tail -n1 "$log")"
  done
  cat "$log" >&2
  return 1
}

echo "== Ardour session with the preset \"$preset\""
make_session() {
  rm -rf "$session"
  CHECK_DIR=$session CHECK_NAME=$name CHECK_PRESET=$preset CHECK_SECONDS=4 \
    ardour7-lua scripts/check-in-ardour.lua
}
export -f make_session
export session name preset
retry "$work/lua.log" bash -c make_session
grep -q "^check: saved" "$work/lua.log" || { cat "$work/lua.log" >&2; exit 1; }
grep "^check:" "$work/lua.log" | sed 's/^check: /  /'

echo "== Test signal into the take, export, render, compare"
python3 - "$session" "$work" "$bundle_dir/ondrel.lv2" "$preset" <<'EOF'
import glob, math, os, re, struct, sys

session, work, bundle, label = sys.argv[1:5]

def read_wav(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', path
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            tag, channels, rate = struct.unpack('<HHI', body[:8])
            bits = struct.unpack('<H', body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b'data':
            tag, channels, rate, bits = fmt
            assert tag == 3 and bits == 32, f'{path}: not 32-bit float'
            samples = struct.unpack(f'<{size // 4}f', body[:size // 4 * 4])
            return rate, [list(samples[c::channels]) for c in range(channels)]
        pos += 8 + size + (size & 1)
    raise SystemExit(f'{path}: no data')

def write_wav(path, rate, channels):
    frames = len(channels[0])
    inter = [channels[c][k] for k in range(frames) for c in range(len(channels))]
    body = struct.pack(f'<{len(inter)}f', *inter)
    n = len(channels)
    fmt = struct.pack('<HHIIHH', 3, n, rate, rate * 4 * n, 4 * n, 32)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(body)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(body)) + body)

# The take's two files (left, right), replaced by the test signal, as long as they were.
takes = sorted(glob.glob(os.path.join(session, 'interchange', '*', 'audiofiles', '*.wav')))
assert len(takes) == 2 and '%L' in takes[0] and '%R' in takes[1], takes
rate, old = read_wav(takes[0])
frames = len(old[0])

# A plucked tone on the left and a lower one on the right, a noise click on both, then
# silence for the echoes: 0.6 s of sound in the take.
seed = 12345
def noise():
    global seed
    seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
    return (seed >> 8) / 16777216.0 - 0.5
signal = [[0.0] * frames, [0.0] * frames]
for k in range(int(0.6 * rate)):
    t = k / rate
    env = math.exp(-t * 6.0)
    click = noise() * 0.4 if k < rate // 100 else 0.0
    signal[0][k] = 0.5 * env * math.sin(2 * math.pi * 440.0 * t) + click
    signal[1][k] = 0.5 * env * math.sin(2 * math.pi * 293.66 * t) + click
signal = [[float(struct.unpack('<f', struct.pack('<f', v))[0]) for v in ch] for ch in signal]
for path, channel in zip(takes, signal):
    write_wav(path, rate, [channel])
write_wav(os.path.join(work, 'input.wav'), rate, signal)

# The preset's settings, from the bundle's presets.ttl, as ondrel-render's options.
text = open(os.path.join(bundle, 'presets.ttl')).read()
block = None
for b in text.split('\n\n'):
    if 'lv2:appliesTo <urn:ondrel:delay-stereo>' in b and f'rdfs:label "{label}"' in b:
        block = b
assert block, f'no preset "{label}"'
v = {m.group(1): m.group(2) for m in re.finditer(r'lv2:symbol "(\w+)" ;\s*pset:value (\S+) ;', block)}
i = lambda s: int(float(v[s]))
notes = ['1/32', '1/16t', '1/32d', '1/16', '1/8t', '1/16d', '1/8', '1/4t', '1/8d', '1/4', '1/2t', '1/4d',
         '1/2', '1/1t', '1/2d', '1/1']
models = ['clean', 'digital', 'echorec', 'bbd', 'lofi', 'tape']
args = ['--model', models[i('model')], '--colour', str(i('colour')), '--feedback', v['feedback'], '--drive',
        v['drive'], '--mix', v['mix'], '--placement', 'loop' if i('placement') else 'wet']
if i('sync'):  # Ardour's transport sends its tempo, 120 in a new session
    args += ['--time', notes[i('note_l')] + ',' + notes[i('note_r')], '--bpm', '120']
else:
    args += ['--time', v['time_l'] + ',' + v['time_r']]
if i('chorus'):
    args += ['--chorus', f"{i('chorus_preset')}:{v['chorus_mix']}"]
if i('pitch'):
    args += ['--pitch', f"{v['pitch_semitones']}:{v['pitch_mix']}"]
if i('detune'):
    args += ['--detune', f"{v['detune_cents']}:{v['detune_mix']}"]
if i('flanger'):
    args += ['--flanger', f"{v['flanger_rate']},{v['flanger_depth']},{v['flanger_feedback']}:{v['flanger_mix']}"]
open(os.path.join(work, 'render-args'), 'w').write('\n'.join(args) + '\n')
print('  take:', frames, 'frames at', rate, 'Hz; ondrel-render --seed', os.environ['ONDREL_NOISE_SEED'], ' '.join(args))
EOF

retry "$work/export.log" ardour7-export -b float -s 48000 -o "$work/ardour.wav" "$session" "$name"
mapfile -t args <"$work/render-args"
"$render" --quiet --float --tail 0 --seed "$seed" "${args[@]}" "$work/input.wav" "$work/render.wav"

python3 - "$work/ardour.wav" "$work/render.wav" <<'EOF'
import math, struct, sys

def read_wav(path):
    data = open(path, 'rb').read()
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            tag, channels = struct.unpack('<HH', body[:4])
            bits = struct.unpack('<H', body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, channels, bits)
        elif cid == b'data':
            tag, channels, bits = fmt
            assert tag == 3 and bits == 32, f'{path}: not 32-bit float'
            samples = struct.unpack(f'<{size // 4}f', body[:size // 4 * 4])
            return [list(samples[c::channels]) for c in range(channels)]
        pos += 8 + size + (size & 1)

a, r = read_wav(sys.argv[1]), read_wav(sys.argv[2])
n = min(len(a[0]), len(r[0]))
print(f'  Ardour export: {len(a[0])} frames, ondrel-render: {len(r[0])} frames; compared: {n}')
worst, first, differing = 0.0, None, 0
for c in range(2):
    for k in range(n):
        d = abs(a[c][k] - r[c][k])
        if d > 0:
            differing += 1
            if first is None or k < first[1]:
                first = (c, k)
        worst = max(worst, d)
peak = max(abs(x) for ch in r for x in ch[:n])
rms = lambda ch: math.sqrt(sum(x * x for x in ch[:n]) / n)
print(f'  peak {peak:.4f}; RMS left {rms(r[0]):.4f} right {rms(r[1]):.4f} (ondrel-render), '
      f'{rms(a[0]):.4f} {rms(a[1]):.4f} (Ardour)')
if differing == 0:
    print('  RESULT: bit-exact, every sample of both channels')
else:
    db = 20 * math.log10(worst) if worst > 0 else float('-inf')
    print(f'  RESULT: {differing} of {2 * n} samples differ, the largest by {worst:.3g} ({db:.1f} dBFS), '
          f'first at channel {first[0]} frame {first[1]}')
    sys.exit(1)
EOF
