# Debian packages of the two commands, and the one way they are installed. Sourced, not run.

# To build and start the program.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libpulse-dev libdbus-1-dev
  libjpeg62-turbo-dev libdeflate-dev libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-damage0-dev libx11-dev
  libxcursor-dev libpipewire-0.3-dev fonts-ipafont-gothic qt6-translations-l10n)
# To make the Debian package: the library dependencies are read from the executable.
PACKAGE_PACKAGES=(dpkg-dev file)
# To take the pictures of docs/: a virtual X server with a window manager, the tools that drive
# and photograph it, and the fonts the pictures are drawn in.
SCREENSHOT_PACKAGES=(xvfb openbox x11-utils xdotool imagemagick python3 python3-pil
  fonts-dejavu-core)
# To build the test desktop's tools from Debian's source, as tests/support/build_portal_backend.sh
# (the ScreenCast portal backend) and build_virtual_pointer.sh (a mouse) do: the source fetcher
# and patcher, the build systems, the compilers and the libraries they link.
DESKTOP_TOOL_PACKAGES=(dpkg-dev patch meson ninja-build gcc g++ pkg-config libpipewire-0.3-dev
  libwayland-dev wayland-protocols libinih-dev libgbm-dev libdrm-dev libsystemd-dev)
# To build the core and its tests for 64-bit Windows (scripts/build-windows) and run them: the
# cross-compiler with C++'s threads, its tools, the assembler of libjpeg-turbo's SIMD code, the
# fetcher of Debian's sources of the libraries it links, and wine to run them under.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  nasm cmake ninja-build make pkg-config dpkg-dev googletest wine64)

# To run every test: the test frameworks, a virtual X server with two window managers (the second
# with a taskbar), a compositing manager and the
# tools that drive it, the session management library that a test session manager is built on,
# a sound server, the independent readers of written files, the benchmark library, the fuzzer,
# the formatter, the linter, an accessibility bus with its reader, through which the tests find
# controls, a headless Wayland desktop (the compositor with its X server, the video server with
# its session manager, the portal, Qt's platform for it, GLib's bindings on which the tests'
# stand-in portal runs, and the compositor's own screenshot tool), the desktop's own checkers of
# installed files, what the package needs at run time (installed beforehand, so that installing
# it adds nothing else), and the lists above, the Windows build's among them.
TEST_PACKAGES=(libgtest-dev xvfb xauth openbox fluxbox x11-utils x11-xserver-utils xdotool xclip libsm-dev
  pulseaudio pulseaudio-utils python3 python3-pil libjpeg-turbo-progs pngcheck imagemagick
  libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy git dbus at-spi2-core python3-pyatspi
  libglib2.0-bin sway grim xwayland pipewire wireplumber xdg-desktop-portal qt6-wayland python3-gi
  picom
  gir1.2-glib-2.0 desktop-file-utils appstream man-db librsvg2-bin lintian qt6-qpa-plugins
  "${PACKAGE_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}" "${DESKTOP_TOOL_PACKAGES[@]}"
  "${WINDOWS_PACKAGES[@]}")
# To run the capture benchmarks: a virtual X server and the root picture's painter, the other
# screenshot programs they are compared with, the reader of their files and a sound server.
BENCH_PACKAGES=(xvfb x11-utils openbox xdotool feh scrot maim ffmpeg imagemagick python3
  python3-pil pulseaudio pulseaudio-utils libbenchmark-dev)

# Installs the missing ones as root; otherwise names the one command that would.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing. Install them, then run this again:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}"
  apt-get update -o DPkg::Lock::Timeout=600
  DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}"
}
