#!/usr/bin/env bash
# Builds the program and runs it in a continuous capture every second, as a user starts one, on a
# virtual screen beside the floor of a capture, at 1920 x 1080 and 3840 x 2160, to JPEG 75 with and
# without a sound server and to BMP; prints the processor time a capture against the floor's, the
# shutter's cost and the memory over each run:
#   bench/run_continuous_capture.sh [BUILD-FOLDER] [OPTION...]
# The build folder (build unless named) is configured in Release when it is new; the options go
# to bench/continuous_capture.py (--seconds N, a run's length, 60 by default; --sizes WxH,...).
# Exits 1 when a target is missed.
set -euo pipefail
source "$(dirname "$0")/bench_build.sh"
cmake --build "$build" --target glimmerbox capture_bench
exec /usr/bin/python3 bench/continuous_capture.py "$build/glimmerbox" "$build/bench/capture_bench" \
  "${BENCH_ARGS[@]}"
