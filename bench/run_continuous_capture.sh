#!/usr/bin/env bash
# Builds the continuous run and watches it capture a virtual screen every second, by default for
# five minutes at 1920 x 1080 to JPEG, then prints its memory over the run and its processor share:
#   bench/run_continuous_capture.sh [BUILD-FOLDER] [OPTION...]
# The build folder (build unless named) is configured in Release when it is new; the options go
# to bench/continuous_capture.py (--seconds N, --size WxH). Exits 1 when a target is missed.
set -euo pipefail
source "$(dirname "$0")/bench_build.sh"
cmake --build "$build" --target continuous_run capture_bench
exec /usr/bin/python3 bench/continuous_capture.py "$build/bench/continuous_run" \
  "$build/bench/capture_bench" "${BENCH_ARGS[@]}"
