#!/usr/bin/env bash
# Runs the Wayland capture benchmark beside grim on headless Wayland desktops of its own, at
# 1280x720 and at 3840x2160, then prints the ratios against their targets:
#   bench/run_portal_bench.sh [BUILD-FOLDER] [OPTION...]
# It builds nothing: the build folder (build unless named) must hold bench/portal_bench and
# tests/picture_window, which `cmake --build BUILD-FOLDER --target run_portal_bench` builds before
# it runs this, and the portal backend that tests/support/build_portal_backend.sh makes in its
# portal-backend folder (or the one $GLIMMERBOX_PORTAL_BACKEND names). The options go to
# bench/portal_bench.py (--rounds N, --sizes WxH,...). As root, as the desktop is run as nobody;
# it installs the desktop's packages that are missing. Exits 1 when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages sway xwayland grim pipewire wireplumber xdg-desktop-portal qt6-wayland dbus \
  libjpeg-turbo-progs python3 python3-pil
build=build
args=("$@")
if [ ${#args[@]} -gt 0 ] && [[ ${args[0]} != -* ]]; then
  build=${args[0]}
  args=("${args[@]:1}")
fi
build=$(cd "$build" && pwd)
backend=${GLIMMERBOX_PORTAL_BACKEND:-$build/portal-backend/xdg-desktop-portal-wlr}
export GLIMMERBOX_PORTAL_BACKEND=$backend
for program in "$build/bench/portal_bench" "$build/tests/picture_window" \
  "$backend"; do
  if [ ! -x "$program" ]; then
    echo "run_portal_bench.sh: $program is not built" >&2
    exit 1
  fi
done
exec /usr/bin/python3 bench/portal_bench.py "$build/bench/portal_bench" \
  "$build/tests/picture_window" "${args[@]}"
