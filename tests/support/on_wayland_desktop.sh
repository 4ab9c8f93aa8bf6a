#!/usr/bin/env bash
# Runs a command on a headless Wayland desktop of its own, and ends the desktop afterwards:
#   on_wayland_desktop.sh [--resolution WxH] [--scale S] [--outputs N] [--no-portal]
#                         [--chooser-cancels | --chooser-counts] -- COMMAND...
# The desktop is sway with XWayland, a session bus, PipeWire with WirePlumber and the ScreenCast
# portal, whose backend is the executable that build_portal_backend.sh made, named by
# $GLIMMERBOX_PORTAL_BACKEND. The first output is WxH (1280x720 unless told) at scale S (1
# unless told); each further one is 1024x768, to the right of the one before, at scale 1. The
# portal shares the first output without asking, unless --chooser-cancels makes its chooser
# cancel every choice, or --chooser-counts has it ask through a chooser that chooses the first
# output and adds a line to $XDG_RUNTIME_DIR/choices each time it is shown, as a user who is
# asked would; --no-portal starts no portal at all.
# Sway refuses to run as root, and XWayland lets in only the user that it runs as: the desktop
# and the command run as nobody, which must be able to reach the command and write where it
# writes. The command gets the desktop's WAYLAND_DISPLAY, DISPLAY, SWAYSOCK,
# DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP, and a
# HOME with XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_CACHE_HOME in it. HOME is new
# and empty, or $GLIMMERBOX_DESKTOP_HOME if set: there the portal's permissions and the
# program's state outlive the desktop, for a test that starts it again. The script ends with the
# command's status.
set -euo pipefail
fail() {
  echo "on_wayland_desktop.sh: $*" >&2
  exit 1
}
resolution=1280x720
scale=
outputs=1
portal=yes
chooser=none
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case $1 in
  --resolution) resolution=$2; shift ;;
  --scale) scale=$2; shift ;;
  --outputs) outputs=$2; shift ;;
  --no-portal) portal=no ;;
  --chooser-cancels) chooser=cancels ;;
  --chooser-counts) chooser=counts ;;
  *) fail "unknown option $1" ;;
  esac
  shift
done
[ $# -gt 1 ] || fail "no command after --"
shift
[ "$(id -u)" -eq 0 ] || fail "it runs the desktop as nobody, and only root may do that"
if [ $portal = yes ]; then
  backend=${GLIMMERBOX_PORTAL_BACKEND:-}
  if [ ! -x "$backend" ] || [ ! -f "$(dirname "$backend")/wlr.portal" ]; then
    fail "GLIMMERBOX_PORTAL_BACKEND names no portal backend that build_portal_backend.sh made"
  fi
fi

NOBODY=65534
# Not a function: what is started in the background must be the process itself, for its pid.
as_nobody=(setpriv "--reuid=$NOBODY" "--regid=$NOBODY" --clear-groups)
scratch=$(mktemp -d)
chown $NOBODY:$NOBODY "$scratch"
chmod 755 "$scratch"
pids=()
command_pid=
# Ends what was started, the last first, and waits a bounded time for each: one whose parent has
# gone may stay a zombie, as nothing here may reap it.
stop() {
  local i pid
  [ -z "$command_pid" ] || pids+=("$command_pid")
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do
      case $(ps -o stat= -p "$pid") in "" | Z*) break ;; esac
      sleep 0.02
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to ten seconds for a check to pass; if it never does, shows the log and fails.
wait_for() {
  local log=$1
  shift
  for _ in $(seq 500); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.02
  done
  cat "$log" >&2
  fail "gave up waiting for: $*"
}
owned() {
  "${as_nobody[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}
wireplumber_up() { "${as_nobody[@]}" pw-cli ls Client | grep -q '"WirePlumber"'; }

# The environment of the desktop, free of the caller's own display, bus and sound server.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY SWAYSOCK I3SOCK DBUS_SESSION_BUS_ADDRESS \
  PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR DESKTOP_SESSION XDG_SESSION_DESKTOP
export XDG_RUNTIME_DIR=$scratch/runtime HOME=${GLIMMERBOX_DESKTOP_HOME:-$scratch/home}
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state XDG_CACHE_HOME=$HOME/.cache
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME"
chown $NOBODY:$NOBODY "$XDG_RUNTIME_DIR" "$HOME"
# XWayland puts its socket there; made by it as nobody, others could not put theirs beside it.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix

# Sway, told its outputs by the headless backend's WLR_HEADLESS_OUTPUTS: they are all there at
# once, laid out by the config, when sway runs the config's exec, which writes the variables it
# gives its clients. (Outputs added later by swaymsg create_output would do too, but only after
# a wait for sway to listen.) XWayland started at once (force), not at the first X client, is up
# before the command, so that no test's timing includes its start.
{
  echo "output HEADLESS-1 resolution $resolution position 0 0${scale:+ scale $scale}"
  x=$(awk -v s="${scale:-1}" -v w="${resolution%%x*}" 'BEGIN { print int(w / s) }')
  for ((n = 2; n <= outputs; n++)); do
    echo "output HEADLESS-$n resolution 1024x768 position $x 0"
    x=$((x + 1024))
  done
  echo "xwayland force"
  echo "exec $scratch/announce"
} >"$scratch/sway.config"
cat >"$scratch/announce" <<EOF
#!/bin/sh
env | grep -E '^(WAYLAND_DISPLAY|DISPLAY|SWAYSOCK)=' >"$scratch/sway.env.new"
mv "$scratch/sway.env.new" "$scratch/sway.env"
EOF
chmod 755 "$scratch/announce"
WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=$outputs WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman "${as_nobody[@]}" sway -c "$scratch/sway.config" >"$scratch/sway.log" 2>&1 &
pids+=($!)
wait_for "$scratch/sway.log" test -s "$scratch/sway.env"
while read -r line; do export "${line?}"; done <"$scratch/sway.env"
wait_for "$scratch/sway.log" "${as_nobody[@]}" xprop -root

# The session bus starts the services that the system's does, but for the portal: only what is
# started here is there, however the machine's own portal is set up.
mkdir "$scratch/services"
IFS=: read -ra data_dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for dir in "${data_dirs[@]}" /usr/share; do
  for file in "$dir"/dbus-1/services/*.service; do
    name=${file##*/}
    case $name in org.freedesktop.portal.* | org.freedesktop.impl.portal.desktop.*) continue ;; esac
    [ -f "$file" ] && [ ! -e "$scratch/services/$name" ] && ln -s "$file" "$scratch/services/"
  done
done
cat >"$scratch/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$scratch/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
"${as_nobody[@]}" dbus-daemon --config-file="$scratch/bus.conf" --nofork --nopidfile \
  --print-address=3 3>"$scratch/bus" >"$scratch/dbus.log" 2>&1 &
pids+=($!)
wait_for "$scratch/dbus.log" test -s "$scratch/bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/bus")
export DBUS_SESSION_BUS_ADDRESS
# The video server and its session manager.
"${as_nobody[@]}" pipewire >"$scratch/pipewire.log" 2>&1 &
pids+=($!)
wait_for "$scratch/pipewire.log" test -S "$XDG_RUNTIME_DIR/pipewire-0"
"${as_nobody[@]}" wireplumber >"$scratch/wireplumber.log" 2>&1 &
pids+=($!)

if [ $portal = yes ]; then
  mkdir "$scratch/portals"
  cp "$(dirname "$backend")/wlr.portal" "$scratch/portals/"
  if [ $chooser = none ]; then
    printf '[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n' >"$scratch/backend.ini"
  elif [ $chooser = counts ]; then
    printf '#!/bin/sh\necho shown >>"$XDG_RUNTIME_DIR/choices"\necho HEADLESS-1\n' \
      >"$scratch/chooser"
    chmod 755 "$scratch/chooser"
    printf '[screencast]\nchooser_type=simple\nchooser_cmd=%s\n' "$scratch/chooser" \
      >"$scratch/backend.ini"
  else
    # A chooser that fails, as one does when its user dismisses it.
    printf '[screencast]\nchooser_type=simple\nchooser_cmd=false\n' >"$scratch/backend.ini"
  fi
  # The backend keeps what it shared for a restore token only if told that it may.
  XDPW_PERSIST_MODE=permanent "${as_nobody[@]}" "$backend" -l INFO -c "$scratch/backend.ini" \
    >"$scratch/backend.log" 2>&1 &
  pids+=($!)
  wait_for "$scratch/backend.log" owned org.freedesktop.impl.portal.desktop.wlr
  # Only the backend above, whichever others are installed. The frontend takes each interface
  # from the backends that are there when it starts.
  XDG_DESKTOP_PORTAL_DIR=$scratch/portals "${as_nobody[@]}" /usr/libexec/xdg-desktop-portal \
    >"$scratch/portal.log" 2>&1 &
  pids+=($!)
  wait_for "$scratch/portal.log" owned org.freedesktop.portal.Desktop
fi
wait_for "$scratch/wireplumber.log" wireplumber_up

"${as_nobody[@]}" "$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit $status
