#!/usr/bin/env bash
# Runs a command with a sound server of its own and ends the server afterwards:
#   with_pulseaudio.sh COMMAND...
# The server's one output is a null sink named "cap". Everything played on it is recorded, from
# the start, into the file named by PULSE_RECORDING: raw 16-bit little-endian stereo at 44100 Hz.
set -euo pipefail
scratch=$(mktemp -d)
pids=()
cleanup() {
  local i
  # Clients first, so that they do not complain of the server going away.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
# A runtime folder of its own keeps the server apart from a desktop's, and a home of its own keeps
# the server's cookie and state out of the user's. As root the server warns and runs all the same.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_COOKIE=$scratch/.config/pulse/cookie
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE
# Without rewinds the sink never takes back what it has already mixed, so the recording holds what a
# loudspeaker would have played, not also what the server drafted and then dropped.
HOME=$scratch pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  -L "module-null-sink sink_name=cap norewinds=1" -L module-native-protocol-unix \
  >"$scratch/pulseaudio.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { cat "$scratch/pulseaudio.log" >&2; exit 1; }
# A null sink mixes nothing until it has a stream and goes idle again when its last stream leaves.
# A stream of silence keeps it running at a short latency the whole time, so that the recording
# runs on from the start and no client sees the sink come and go: Qt Multimedia 6.4 can crash at
# exit when such a change reaches it then.
pacat --playback --raw --latency-msec=20 -d cap /dev/zero &
pids+=($!)
export PULSE_RECORDING=$scratch/cap.raw
parec -d cap.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 \
  >"$PULSE_RECORDING" &
pids+=($!)
"$@"
