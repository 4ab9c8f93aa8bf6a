#!/usr/bin/env bash
# Runs a command under wine, as the tests' programs run: in a Japanese system's code page, the
# prefix's server kept up between them, and a maker of links beside it.
# Each program started while no server runs starts one, with the prefix's services, which takes
# seconds; and a program that comes while the last one's server is going away fails
# ("recvmsg: Connection reset by peer"). The server is kept for 30 s after the last program.
# wine makes no symbolic links or junctions for its programs, but shows those of the file system
# below it as links. A test asks
# for one by a file "N.request" in the folder named by GLIMMERBOX_LINK_REQUESTS, three lines:
# "link", the link's Windows path and its target's; or "remove" and the link's path, since wine
# removes no such link either. It is done, and "N.done" written.
#   under_wine.sh WINE COMMAND...   (WINEPREFIX names the prefix)
set -euo pipefail
requests=$(mktemp -d)
trap 'kill "$maker" 2>/dev/null || true; rm -rf "$requests"' EXIT

# A Windows path of the prefix's drive C or of Z, as the file system below has it.
unix_path() {
  local path=${1//\\//}
  case "$path" in
    [Cc]:/*) echo "$WINEPREFIX/drive_c/${path:3}" ;;
    [Zz]:/*) echo "/${path:3}" ;;
    *) return 1 ;;
  esac
}

while :; do
  for request in "$requests"/*.request; do
    [ -e "$request" ] || continue
    { read -r what; read -r link; read -r target; } <"$request" || true
    if link=$(unix_path "$link"); then
      case "$what" in
        link) target=$(unix_path "$target") && ln -s "$target" "$link" || true ;;
        remove) [ -L "$link" ] && rm -f "$link" ;;
      esac
    fi
    mv "$request" "${request%.request}.done"
  done
  sleep 0.01
done &
maker=$!
# Started by one run at a time, before its program, with the prefix's services, which the first
# program would start otherwise and which would keep its output open for as long as they run:
# ctest would wait for them. A server that runs already stays as it is.
flock -o "$WINEPREFIX" sh -c '"$(dirname "$1")/wineserver" -p30 && "$1" wineboot' - "$1" \
  </dev/null >/dev/null 2>&1 || true
# In a Japanese system's code page, 932: wine takes it from the locale's name.
LC_ALL=ja_JP.UTF-8 GLIMMERBOX_LINK_REQUESTS="Z:${requests//\//\\}" "$@"
