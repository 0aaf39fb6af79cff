#!/usr/bin/env bash
# The Windows "Serious error" box, shown for real under wine on an X display and driven
# from outside like a user would: wait for the window, check its title and size, save a
# screenshot, close it with a key, and check that the reporting call then returned.
#
#   serious-error-dialog-test.sh OUT_DIR DEMO_EXE WINE_COMMAND...
#
# OUT_DIR receives the screenshots; DEMO_EXE is ondrel-serious-error-demo.exe; the wine
# command (with its environment) runs it. CTest runs this with the cross build's emulator.
# Exit status 77 (skipped) when there is no display or no X tools.
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 OUT_DIR DEMO_EXE WINE_COMMAND..." >&2
  exit 2
fi
out=$1
demo=$2
shift 2
wine=("$@")

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ -n "${DISPLAY:-}" ] || skip "no X display (run it under xvfb-run)"
for tool in xdotool import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
xdotool getdisplaygeometry >/dev/null 2>&1 || skip "display $DISPLAY cannot be reached"

mkdir -p "$out"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Without a window manager wine must draw the frame and caption itself.
"${wine[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
  fail "could not set wine's X11 driver to unmanaged windows"

pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

# One box: NAME LEVEL LOGS_SWITCH(ON or -) KEY
run_case() {
  local name=$1 level=$2 logs=$3 key=$4
  local log="$out/$name.log" shot="$out/$name.png"
  echo "== $name: $level report, ZINTAR_AUDIO_LOGS=${logs/-/unset}, closed with $key"
  rm -f "$shot"

  local env_args=(-u ZINTAR_AUDIO_LOGS)
  [ "$logs" = "-" ] || env_args=(ZINTAR_AUDIO_LOGS="$logs")
  env "${env_args[@]}" timeout 120 "${wine[@]}" "$demo" "$level" >"$log" 2>&1 &
  local pid=$!

  local wid
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Serious error$' 2>/dev/null | head -n 1)
  if [ -z "$wid" ]; then
    fail "$name: no window titled \"Serious error\" appeared within 60 s"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return
  fi

  local title
  title=$(xdotool getwindowname "$wid")
  [ "$title" = "Serious error" ] || fail "$name: window title is \"$title\""

  # A short text still gets a text area of 410 x 100 pixels, so the window is larger.
  local WIDTH=0 HEIGHT=0 X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  echo "   window $wid: ${WIDTH} x ${HEIGHT} pixels"
  [ "$WIDTH" -ge 410 ] && [ "$HEIGHT" -ge 100 ] || fail "$name: window is only ${WIDTH} x ${HEIGHT} pixels"

  sleep 1 # let it paint
  if import -window "$wid" "$shot" 2>/dev/null; then
    echo "   screenshot: $shot"
    # Window colour behind the text, button face along the bottom.
    local upper lower
    upper=$(pixel "$shot" 12 40)
    lower=$(pixel "$shot" 12 $((HEIGHT - 8)))
    [ "$upper" != "$lower" ] || fail "$name: the text area and the button row have the same colour ($upper)"
  else
    fail "$name: no screenshot"
  fi

  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key "$key"

  # The reporting call returns once the box is closed.
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: the box did not close on $key"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"
  local status=$?
  [ $status -eq 0 ] || fail "$name: the program exited with status $status"
  grep -q '^returned' "$log" || fail "$name: the reporting call did not return (output: $(tr -d '\r' <"$log"))"
}

run_case serious-error-level3-apology level3 - Return
run_case serious-error-level3-details level3 ON Escape
run_case serious-error-level4 level4 - Return

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "dialog test passed; screenshots in $out"
