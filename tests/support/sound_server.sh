#!/usr/bin/env bash
# Starts or stops the sound server that with_pulseaudio.sh sets up, with its two helpers:
#   sound_server.sh start|stop
# The server and its state live in $SOUND_SERVER_HOME and $XDG_RUNTIME_DIR; what its null sink
# "cap" plays is recorded at the end of $PULSE_RECORDING. A test stops and starts it again to see
# what a program does while the server is away and after it is back.
set -euo pipefail
home=$SOUND_SERVER_HOME

stop_one() {
  local file=$home/$1.pid pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  kill "$pid" 2>/dev/null || return 0
  # Gone once it has ended: left to whoever adopted it, it may stay a zombie for a while.
  for _ in $(seq 100); do
    case $(ps -o stat= -p "$pid") in "" | Z*) return 0 ;; esac
    sleep 0.02
  done
  kill -9 "$pid" 2>/dev/null || true
}

case $1 in
start)
  # Without rewinds the sink never takes back what it has already mixed, so the recording holds
  # what a loudspeaker would have played, not also what the server drafted and then dropped.
  HOME=$home pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    -L "module-null-sink sink_name=cap norewinds=1" -L module-native-protocol-unix \
    >>"$home/pulseaudio.log" 2>&1 </dev/null &
  echo $! >"$home/server.pid"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 || { cat "$home/pulseaudio.log" >&2; exit 1; }
  # A null sink mixes nothing until it has a stream and goes idle again when its last stream
  # leaves. A stream of silence keeps it running at a short latency the whole time, so that the
  # recording runs on from the start and no client sees the sink come and go.
  pacat --playback --raw --latency-msec=20 -d cap /dev/zero </dev/null >/dev/null 2>&1 &
  echo $! >"$home/silence.pid"
  parec -d cap.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 \
    </dev/null >>"$PULSE_RECORDING" 2>/dev/null &
  echo $! >"$home/recorder.pid"
  ;;
stop)
  # Clients first, so that they do not complain of the server going away.
  stop_one recorder
  stop_one silence
  stop_one server
  ;;
*)
  echo "usage: sound_server.sh start|stop" >&2
  exit 2
  ;;
esac
