#!/usr/bin/env bash
# The Debian packages that building and running Tessaloro need, those that only
# its tests need, and a function that installs the ones missing. Sourced by
# scripts/run, scripts/package (build and run only) and scripts/test (both).

# Building the program and running it, also on a private virtual desktop when
# there is no display.
TESSALORO_BUILD_PACKAGES=(
  # build
  build-essential cmake g++ qt6-base-dev qt6-svg-dev libcanberra-dev pkg-config
  libxdo-dev libxcb1-dev libxcb-xfixes0-dev libgl-dev libxkbcommon-dev
  # the Wayland clipboard: libwayland-client and wayland-scanner
  libwayland-dev libwayland-bin
  # run time: the xcb platform plugin, SVG pictures, the event-sound library and its
  # sound-server back end (used by the sound helper), the stand-in font; Qt's
  # Wayland platform plugin, for a Wayland session without XWayland
  qt6-qpa-plugins libqt6svg6 libcanberra0 libcanberra-pulse fonts-comic-neue qt6-wayland
  # the private desktop for a run without a display: the server, its window
  # manager and notification area, and the tools that see them come up
  xvfb openbox trayer x11-utils xdotool
)

# Only the tests, the benchmarks and the package checks.
TESSALORO_TEST_PACKAGES=(
  libbenchmark-dev
  # the fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-dev
  # the end-to-end tests drive the clipboard and take pictures; featherpad
  # receives the editor hand-off
  xauth xclip imagemagick featherpad
  # a Tk program reads a big text the program serves
  tk
  # the Debian package and its checks; dbus-x11 lets the D-Bus library start a
  # bus of its own, which the package test makes sure the program never does
  dpkg-dev desktop-file-utils appstream man-db lintian dbus-x11
  # the Wayland tests: the compositors (Weston, sway, KWin in its own D-Bus
  # session), XWayland, and the tools that copy, paste and type there
  weston sway kwin-wayland dbus-daemon xwayland wl-clipboard wtype
  # a GTK 3 program that hands its clipboard over at exit, for the keeper's test
  python3-gi gir1.2-gtk-3.0
)

# Only the side-by-side benchmark (bench/versus-parcellite.sh): the peer it is
# measured against, and a sound server so that the start sound has a device;
# and the profilers bench/profile-capture.py drives. Neither the build nor the
# tests need them.
TESSALORO_BENCH_PACKAGES=(
  python3 pulseaudio parcellite
  valgrind linux-perf
)

# Whether dpkg knows the package as present: unpacked or further along. A
# package whose triggers are still pending is there to use; one removed with
# its configuration kept, or never installed, is not.
_tessaloro_dpkg_has() {
  local state
  while read -r state; do
    case $state in
      installed | triggers-pending | triggers-awaited | half-configured | unpacked) return 0 ;;
    esac
  done < <(dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null)
  return 1
}

# tessaloro_install_deps [--tests | --bench]
# Installs whatever is not installed yet of the build and run packages, and with
# --tests also of the test packages, with --bench of the benchmark's, as root or
# through sudo. Does nothing (and needs no network or apt lock) when all are there.
tessaloro_install_deps() {
  local wanted=("${TESSALORO_BUILD_PACKAGES[@]}")
  [[ ${1:-} == --tests ]] && wanted+=("${TESSALORO_TEST_PACKAGES[@]}")
  [[ ${1:-} == --bench ]] && wanted+=("${TESSALORO_BENCH_PACKAGES[@]}")
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "deps: not a Debian system; install these by hand: ${wanted[*]}" >&2
    return 0
  fi
  local missing=() p
  for p in "${wanted[@]}"; do
    _tessaloro_dpkg_has "$p" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0

  local as_root=()
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "deps: missing packages and neither root nor sudo: ${missing[*]}" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  echo "deps: installing ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}
