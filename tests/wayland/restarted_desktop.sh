#!/usr/bin/env bash
# The screen-sharing grant kept across a restart of the desktop: a first desktop where the user
# is asked (and no chooser runs), then a second one with the same home, whose chooser cancels
# every question, so that only the kept grant lets a capture through.
#   restarted_desktop.sh HOME -- PYTHON TEST GLIMMERBOX PICTURE_WINDOW
set -euo pipefail
home=$1
shift 2
desktop=$(dirname "$0")/../support/on_wayland_desktop.sh
rm -rf "$home"
GLIMMERBOX_DESKTOP_HOME=$home "$desktop" -- "$1" "$2" token-kept "$3" "$4"
GLIMMERBOX_DESKTOP_HOME=$home "$desktop" --chooser-cancels -- "$1" "$2" token-restores "$3" "$4"
rm -rf "$home"
