#!/usr/bin/env bash
# Builds the capture benchmark and runs it beside scrot, maim, ImageMagick's import and ffmpeg's
# x11grab on virtual screens of its own, then prints the ratios against their targets:
#   bench/run_capture_bench.sh [BUILD-FOLDER] [OPTION...]
# The build folder (build unless named) is configured in Release when it is new; the options go
# to bench/capture_bench.py (--rounds N, --sizes WxH,...). Exits 1 when a target is missed.
set -euo pipefail
source "$(dirname "$0")/bench_build.sh"
cmake --build "$build" --target capture_bench glimmerbox
exec /usr/bin/python3 bench/capture_bench.py "$build/bench/capture_bench" "${BENCH_ARGS[@]}"
