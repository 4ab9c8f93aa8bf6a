# Sourced by the bench scripts: installs what they need, takes the build folder (build unless the
# first argument names one), configures it in Release when it is new and builds the given
# targets. Leaves the folder in $build and the remaining arguments in BENCH_ARGS.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build=build
BENCH_ARGS=("$@")
if [ ${#BENCH_ARGS[@]} -gt 0 ] && [[ ${BENCH_ARGS[0]} != -* ]]; then
  build=${BENCH_ARGS[0]}
  BENCH_ARGS=("${BENCH_ARGS[@]:1}")
fi
[ -f "$build/CMakeCache.txt" ] || cmake -G Ninja -B "$build" -DCMAKE_BUILD_TYPE=Release
