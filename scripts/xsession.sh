#!/usr/bin/env bash
# A private virtual desktop: Xvfb, the openbox window manager and the trayer
# notification area (the XEmbed tray host the program's icon needs).
# Sourced; sets TESS_XDISPLAY and remembers the pids it started, so that
# tessaloro_stop_xsession ends those and nothing else.

TESS_XDISPLAY=""
TESS_XSESSION_PIDS=()

_tess_wait_until() {  # <tries of 0.1 s> <command...>
  local tries=$1; shift
  while ((tries-- > 0)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Display n answers and is served by our server: the one that lost a race for
# the number exits, while the winner, someone else's, answers.
_tess_display_ours() {
  local owner
  kill -0 "$2" 2>/dev/null || return 1
  owner=$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null) || return 1
  [[ $owner == "$2" ]] && xdpyinfo -display ":$1"
}

_tess_wm_running() {
  xprop -display "$TESS_XDISPLAY" -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

_tess_tray_running() {
  xdotool search --classname trayer
}

# tessaloro_start_xsession [first display number] [last display number]
tessaloro_start_xsession() {
  local first=${1:-77} last=${2:-99} n pid
  for ((n = first; n <= last; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    # setsid: a Ctrl+C in the terminal must reach the program, not its desktop,
    # so that the program can still save its settings while it ends.
    setsid Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pid=$!
    if _tess_wait_until 100 _tess_display_ours "$n" "$pid"; then
      TESS_XDISPLAY=":$n"
      TESS_XSESSION_PIDS+=("$pid")
      break
    fi
    # Another server took the number first, or this one did not come up.
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [[ -z $TESS_XDISPLAY ]]; then
    echo "xsession: no free display between :$first and :$last" >&2
    return 1
  fi
  DISPLAY=$TESS_XDISPLAY setsid openbox --sm-disable >/dev/null 2>&1 &
  TESS_XSESSION_PIDS+=("$!")
  DISPLAY=$TESS_XDISPLAY _tess_wait_until 100 _tess_wm_running ||
    echo "xsession: openbox did not come up" >&2
  DISPLAY=$TESS_XDISPLAY setsid trayer --edge top --align right --widthtype pixel --width 120 \
    --height 28 --transparent false >/dev/null 2>&1 &
  TESS_XSESSION_PIDS+=("$!")
  DISPLAY=$TESS_XDISPLAY _tess_wait_until 100 _tess_tray_running ||
    echo "xsession: trayer did not come up" >&2
  return 0
}

# Ends what tessaloro_start_xsession started, newest first: TERM, then KILL after 3 s.
tessaloro_stop_xsession() {
  local i pid tries
  for ((i = ${#TESS_XSESSION_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${TESS_XSESSION_PIDS[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    tries=30
    while ((tries-- > 0)) && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  TESS_XSESSION_PIDS=()
  TESS_XDISPLAY=""
}
