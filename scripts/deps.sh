#!/usr/bin/env bash
# The Debian packages that the build, the program and its tests need, and a
# function that installs the ones missing. Sourced by scripts/run and scripts/test.

TESSALORO_PACKAGES=(
  # build
  build-essential cmake g++ qt6-base-dev qt6-svg-dev libcanberra-dev pkg-config
  libxdo-dev libxcb1-dev libgl-dev libxkbcommon-dev libbenchmark-dev
  # the fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-dev
  # run time: the xcb platform plugin, SVG pictures, the event-sound library and its
  # sound-server back end (used by the sound helper), the stand-in font
  qt6-qpa-plugins libqt6svg6 libcanberra0 libcanberra-pulse fonts-comic-neue
  # a private desktop for the end-to-end tests and for a run without a display,
  # and the tools that drive it; featherpad receives the editor hand-off
  xvfb xauth openbox trayer xclip xdotool x11-utils imagemagick featherpad
  # the Debian package and its checks; a Wayland session for the Wayland test
  dpkg-dev desktop-file-utils appstream man-db
  weston xwayland wl-clipboard
)

# Installs whatever of TESSALORO_PACKAGES is not installed yet, as root or
# through sudo. Does nothing (and needs no network) when all are there.
tessaloro_install_deps() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "deps: not a Debian system; install these by hand: ${TESSALORO_PACKAGES[*]}" >&2
    return 0
  fi
  local missing=() p status
  for p in "${TESSALORO_PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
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
