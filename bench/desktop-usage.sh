#!/usr/bin/env bash
# Runs the desktop program on a private Xvfb display, starts a world from the menu, and
# reports the share of one core it uses and its resident memory over a stretch of running.
# Usage: desktop-usage.sh PROGRAM [SECONDS]
set -euo pipefail

program=$1
seconds=${2:-30}
dir=$(mktemp -d)
session_name=desktop-usage
. "$(dirname "$0")/../scripts/xvfb-session.sh"
trap 'session_stop; rm -rf "$dir"' EXIT
session_start "$program" "$dir"
session_menu n
sleep 3 # past the start-up

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
start=$(cpu_ticks)
sleep "$seconds"
end=$(cpu_ticks)
rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status")
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status")
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" -v rss="$rss" -v peak="$peak" 'BEGIN {
  printf "running %d s: CPU %.2f %% of one core, resident %.1f MB (peak %.1f MB)\n",
    s, 100 * t / hz / s, rss / 1024, peak / 1024 }'
