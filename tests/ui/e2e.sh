#!/usr/bin/env bash
# Drives the real program on a private virtual X display with real input events: New from
# the keyboard menu, a screenshot showing flitters, food and chart bars, pause, step and
# resume by pointer clicks, and Exit from the menu ending the process with status 0.
# Usage: e2e.sh PROGRAM [SHOT_DIR]
set -euo pipefail

program=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
convert=$(command -v convert-im6.q16 || echo /usr/bin/convert)
for tool in Xvfb xdotool import "$convert"; do
  command -v "$tool" >/dev/null ||
    { echo "e2e: $tool not found; scripts/install-deps installs it" >&2; exit 1; }
done

session_name=e2e
. "$(dirname "$0")/../../scripts/xvfb-session.sh"
fail() {
  echo "e2e: screenshots in $shots" >&2
  session_fail "$*"
}
trap session_stop EXIT
session_start "$program" "$shots"

[ "$(xdotool getwindowname "$wid")" = "ALife Flitters" ] || fail "caption is not 'ALife Flitters'"
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The layout's places are below the menu bar; the area below it is 426 high.
menu=$((HEIGHT - 426))
[ "$WIDTH" -eq 546 ] && [ "$menu" -gt 0 ] || fail "window is ${WIDTH}x${HEIGHT}"

shot() { import -window "$wid" "$shots/$1.png"; }
# Does the region x y w h of a screenshot hold the colour (hex RRGGBB)?
has() {
  "$convert" "$shots/$1.png" -crop "$4x$5+$2+$(($3 + menu))" +repage -format %c histogram:info:- |
    grep -qi "#$6"
}
# Pixels of a region (garden and step display) to tell two moments apart.
region() {
  "$convert" "$shots/$1.png" -crop "290x$((270 - 8))+8+$((8 + menu))" +repage rgb:- | md5sum
}
click() {
  xdotool mousemove --window "$wid" "$1" "$(($2 + menu))" click 1
  xdotool mousemove --window "$wid" 540 "$((menu + 415))" # off the buttons and their hints
}

session_menu n

# Flitters (yellow), food (green with blue rims) and one bar in each chart.
drawn=
for i in $(seq 60); do
  sleep 0.5
  shot running
  if has running 8 8 305 193 FFFF00 && has running 8 8 305 193 008000 &&
    has running 8 8 305 193 0000FF && has running 328 56 209 57 008000 &&
    has running 328 168 209 57 000080 && has running 328 288 209 57 FF00FF; then
    drawn=yes
    break
  fi
done
[ -n "$drawn" ] || fail "garden or charts not drawn after New"

# The region stops changing: two shots a second apart agree (a tick may still be on its way).
settles() {
  local last now
  shot "$1"
  last=$(region "$1")
  for _ in $(seq 20); do
    sleep 1
    shot "$1"
    now=$(region "$1")
    [ "$now" = "$last" ] && return 0
    last=$now
  done
  return 1
}
# The region differs from the one in screenshot $2 within a generous time.
changes() {
  local before
  before=$(region "$2")
  for _ in $(seq 40); do
    sleep 0.5
    shot "$1"
    [ "$(region "$1")" != "$before" ] && return 0
  done
  return 1
}

# Pause (Start/Pause button at 96, 368): the world stands still.
click 133 380
settles paused || fail "the world kept moving after Pause"
sleep 1.5
shot paused2
[ "$(region paused)" = "$(region paused2)" ] || fail "the world moved while paused"

# Step (button at 184, 368) advances it once, then it stands still again.
click 221 380
changes stepped paused2 || fail "Step did not advance the world"
settles stepped || fail "the world kept moving after Step"
sleep 1.5
shot stepped2
[ "$(region stepped)" = "$(region stepped2)" ] || fail "the world moved after Step"

# Start resumes the run.
click 133 380
changes resumed stepped2 || fail "the world did not move after Start"
changes resumed2 resumed || fail "the run stopped after one step"

# Exit from the Game menu ends the program with status 0.
session_menu x
status=
for _ in $(seq 200); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the program did not end after Exit"
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "e2e: passed"
