# Sourced by the end-to-end test and the usage measurement: a private Xvfb display with the
# desktop program on it. Sets DISPLAY, xvfb_pid, app_pid and wid (the main window).

xvfb_pid= app_pid= wid=

session_fail() {
  echo "${session_name:-xvfb-session}: $*" >&2
  exit 1
}

session_stop() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}

# session_start PROGRAM DIR: Xvfb picks a free display itself and reports its number; the
# program's and the server's output go to DIR.
session_start() {
  local program=$1 dir=$2
  local display_file="$dir/display"
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || session_fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
    sleep 0.1
  done
  [ -s "$display_file" ] || session_fail "Xvfb reported no display"
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"

  QT_QPA_PLATFORM=xcb "$program" >"$dir/program.log" 2>&1 &
  app_pid=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^ALife Flitters$' | head -n1) ||
    session_fail "the main window did not appear"
}

# session_menu KEY...: opens the Game menu from the keyboard and picks the entries' letters.
session_menu() {
  xdotool windowfocus --sync "$wid"
  xdotool key alt+g
  sleep 0.5
  xdotool key "$@"
}
