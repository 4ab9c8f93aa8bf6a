#!/usr/bin/env bash
# Builds the wlroots ScreenCast portal backend from Debian's source, with the change of
# portal_backend_shared_memory.patch, into a folder: build_portal_backend.sh OUTDIR
# The folder then holds the executable and the wlr.portal file that names it to the portal.
# Debian's own build needs a GPU for every screen cast, which a headless test desktop lacks.
# Nothing is done if they are already there.
set -euo pipefail
out=$1
[ -x "$out/xdg-desktop-portal-wlr" ] && [ -f "$out/wlr.portal" ] && exit 0
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/packages.sh"
ensure_packages "${DESKTOP_TOOL_PACKAGES[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source_dir=$("$here/fetch_debian_source.sh" xdg-desktop-portal-wlr "$scratch/source")
patch -p1 -d "$source_dir" <"$here/portal_backend_shared_memory.patch"

# Only the executable: no man pages, which need scdoc, nor the user service of systemd; and no
# new compiler's warning stops it.
meson setup "$scratch/build" "$source_dir" --buildtype=release -Dwerror=false \
  -Dman-pages=disabled -Dsystemd=disabled -Dsd-bus-provider=libsystemd
ninja -C "$scratch/build" xdg-desktop-portal-wlr
# In place only once whole: a build cut short leaves nothing that a next run would take as done.
mkdir -p "$out"
install -m 644 "$source_dir/wlr.portal" "$out/wlr.portal.new"
install -m 755 "$scratch/build/xdg-desktop-portal-wlr" "$out/xdg-desktop-portal-wlr.new"
mv "$out/wlr.portal.new" "$out/wlr.portal"
mv "$out/xdg-desktop-portal-wlr.new" "$out/xdg-desktop-portal-wlr"
