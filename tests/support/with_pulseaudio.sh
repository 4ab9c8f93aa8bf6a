#!/usr/bin/env bash
# Runs a command with a sound server of its own and ends the server afterwards:
#   with_pulseaudio.sh COMMAND...
# The server's one output is a null sink named "cap". Everything played on it is recorded, from
# the start, into the file named by PULSE_RECORDING: raw 16-bit little-endian stereo at 44100 Hz.
# SOUND_SERVER names sound_server.sh, with which the command may stop the server and start it again.
set -euo pipefail
scratch=$(mktemp -d)
export SOUND_SERVER=$(cd "$(dirname "$0")" && pwd)/sound_server.sh
cleanup() {
  "$SOUND_SERVER" stop
  rm -rf "$scratch"
}
trap cleanup EXIT
# A runtime folder of its own keeps the server apart from a desktop's, and a home of its own keeps
# the server's cookie and state out of the user's. As root the server warns and runs all the same.
export SOUND_SERVER_HOME=$scratch
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_COOKIE=$scratch/.config/pulse/cookie
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE
export PULSE_RECORDING=$scratch/cap.raw
: >"$PULSE_RECORDING"
"$SOUND_SERVER" start
"$@"
