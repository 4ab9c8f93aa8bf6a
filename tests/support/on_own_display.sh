#!/usr/bin/env bash
# Runs a command on an X server of its own, with the given depth and a window manager (openbox
# unless another is named), and ends both afterwards:
# on_own_display.sh [--window-manager openbox|fluxbox] DEPTH [XVFB-OPTION...] -- COMMAND...
set -euo pipefail
window_manager=openbox
if [ "${1:-}" = "--window-manager" ]; then
  window_manager=$2
  shift 2
fi
depth=$1
shift
server=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server+=("$1")
  shift
done
shift
scratch=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "1280x1024x$depth" "${server[@]}" 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"
# An X desktop session, whatever session the tests were started from: the program reads this
# server, not a Wayland desktop's screen-sharing service.
export XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY
case $window_manager in
  openbox) openbox --sm-disable >"$scratch/wm.log" 2>&1 & ;;
  # With a home of its own, where it writes its first configuration.
  fluxbox) HOME="$scratch" fluxbox >"$scratch/wm.log" 2>&1 & ;;
  *) echo "unknown window manager: $window_manager" >&2; exit 2 ;;
esac
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$@"
