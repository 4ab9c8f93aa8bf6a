#!/usr/bin/env bash
# Builds virtual_pointer (VirtualPointer.cpp), a mouse for a headless wlroots desktop, into a
# folder: build_virtual_pointer.sh OUTDIR. Its protocol comes from Debian's source of wlroots,
# the library that the compositor is built on. Nothing is done if it is already there.
set -euo pipefail
out=$1
[ -x "$out/virtual_pointer" ] && exit 0
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/packages.sh"
ensure_packages "${DESKTOP_TOOL_PACKAGES[@]}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source_dir=$("$here/fetch_debian_source.sh" wlroots "$scratch/source")
protocol=$source_dir/protocol/wlr-virtual-pointer-unstable-v1.xml
wayland-scanner client-header "$protocol" "$scratch/wlr-virtual-pointer-unstable-v1-client-protocol.h"
wayland-scanner private-code "$protocol" "$scratch/protocol.c"
gcc -c -O2 -o "$scratch/protocol.o" "$scratch/protocol.c"
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$scratch" -o "$scratch/virtual_pointer" \
  "$here/VirtualPointer.cpp" "$scratch/protocol.o" $(pkg-config --cflags --libs wayland-client)
mkdir -p "$out"
install -m 755 "$scratch/virtual_pointer" "$out/virtual_pointer.new"
mv "$out/virtual_pointer.new" "$out/virtual_pointer"
