#!/usr/bin/env bash
# The Debian package made from this build tree, unpacked into a temporary root
# (nothing is installed on the machine): its name, its dependencies, its files,
# lintian, the desktop's validators on its metadata, and the unpacked program
# started on a private display: from its writable folder as the user who runs
# the test (root too), and as root also as an ordinary user. Its data must go to
# $XDG_DATA_HOME/tessaloro, never beside the program, and without a session bus
# it must not start one.
#
#   test_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

for tool in cpack dpkg-deb dpkg objdump lintian desktop-file-validate appstreamcli man identify Xvfb; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh installs it)"
done

work=$(mktemp -d /tmp/tessaloro-package-XXXXXX)
chmod 755 "$work"   # the program may run as another user below
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

step "package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not make the package"; }
arch=$(dpkg --print-architecture)
deb=$work/out/tessaloro_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $(basename "$deb"); made: $(cd "$work/out" && ls -- *.deb 2>/dev/null)"
echo "$(basename "$deb"), $(stat -c %s "$deb") bytes"

step "control"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *qt6-qpa-plugins* ]] || fail "Depends lacks Qt's platform plugin: $depends"
dpkg-deb -e "$deb" "$work/control"
[[ $(cat "$work/control/conffiles") == "/etc/xdg/autostart/tessaloro.desktop" ]] ||
  fail "conffiles: $(cat "$work/control/conffiles")"

step "files"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
expected=$(sort <<EOF
etc/xdg/autostart/tessaloro.desktop
usr/bin/tessaloro
usr/libexec/tessaloro/tessaloro-sound
usr/share/applications/tessaloro.desktop
usr/share/doc/tessaloro/changelog.gz
usr/share/doc/tessaloro/copyright
usr/share/icons/hicolor/128x128/apps/tessaloro.png
usr/share/icons/hicolor/48x48/apps/tessaloro.png
usr/share/icons/hicolor/64x64/apps/tessaloro.png
usr/share/icons/hicolor/scalable/apps/tessaloro.svg
usr/share/man/man1/tessaloro.1.gz
usr/share/metainfo/io.github.tessaloro.tessaloro.metainfo.xml
usr/share/tessaloro/Clip.wav
EOF
)
# Every entry but the folders, as "path" or "link -> target".
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1=$2=$3=$4=$5=""; sub(/^ +\.\//, ""); print }' | sort)
if [[ $actual != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$actual") || true
  fail "the package's files differ from the list above (< expected, > packaged)"
fi
echo "$actual"

root=$work/root
dpkg-deb -x "$deb" "$root"
# Every library the program needs comes from a package it depends on, as
# dpkg-shlibdeps found them.
for lib in $(objdump -p "$root/usr/bin/tessaloro" | awk '$1 == "NEEDED" { print $2 }'); do
  owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n1 | cut -d: -f1)
  [[ -n $owner ]] || fail "no installed package holds $lib"
  [[ ", $depends," == *", $owner"[\ ,]* ]] || fail "$lib ($owner) is not in Depends: $depends"
done
echo "every library the program needs is in Depends"
for size in 48 64 128; do
  got=$(identify -format '%wx%h %m' "$root/usr/share/icons/hicolor/${size}x${size}/apps/tessaloro.png")
  [[ $got == "${size}x${size} PNG" ]] || fail "the ${size} px icon is $got"
done

step "changelog and copyright"
top=$(zcat "$root/usr/share/doc/tessaloro/changelog.gz" | head -n1)
[[ $top == "tessaloro ($version) "* ]] || fail "the changelog's newest entry is not $version: $top"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
zcat "$root/usr/share/doc/tessaloro/changelog.gz" | grep -qF -- " -- $maintainer  " ||
  fail "the changelog's newest entry is not signed by the maintainer $maintainer"
grep -qx 'License: Expat' "$root/usr/share/doc/tessaloro/copyright" || fail "the copyright file names no licence"
echo "changelog $version by $maintainer; copyright: Expat (MIT)"

step "lintian"
# Every tag lintian finds, pedantic and experimental ones included, fails the
# test unless it is kept here on purpose, with the reason.
kept=(
)
lintian --pedantic --display-info --display-experimental "$deb" 2>&1 |
  grep -v 'running with root privileges' >"$work/lintian.txt" || true
cat "$work/lintian.txt"
unkept=$(grep -E '^[EWIPX]: ' "$work/lintian.txt" | awk '{ print $3 }' | sort -u |
  grep -vxF -f <(printf '%s\n' "${kept[@]}" "") || true)
[[ -z $unkept ]] || fail "lintian: $(echo $unkept)"
echo "lintian: no tag${kept[*]:+ but the kept ones (${kept[*]})}"

step "desktop-file-validate"
for entry in usr/share/applications/tessaloro.desktop etc/xdg/autostart/tessaloro.desktop; do
  out=$(desktop-file-validate "$root/$entry" 2>&1) || fail "$entry: $out"
  [[ -z $out ]] || fail "$entry: $out"
  echo "$entry: valid, no message"
done
grep -qx 'Exec=tessaloro' "$root/etc/xdg/autostart/tessaloro.desktop" || fail "autostart Exec"
grep -qx 'Exec=tessaloro --show' "$root/usr/share/applications/tessaloro.desktop" || fail "launcher Exec"

step "appstreamcli validate"
appstreamcli validate --no-net --pedantic \
  "$root/usr/share/metainfo/io.github.tessaloro.tessaloro.metainfo.xml" ||
  fail "the AppStream metadata is not valid"
grep -q '<project_license>MIT</project_license>' \
  "$root/usr/share/metainfo/io.github.tessaloro.tessaloro.metainfo.xml" ||
  fail "the AppStream metadata does not give the licence"
grep -q "<release version=\"$version\"" \
  "$root/usr/share/metainfo/io.github.tessaloro.tessaloro.metainfo.xml" ||
  fail "the AppStream metadata has no release $version"

step "man page"
warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/tessaloro.1.gz" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man: $warnings"
MANWIDTH=80 man -l "$root/usr/share/man/man1/tessaloro.1.gz" 2>/dev/null | grep -q -- '--show' ||
  fail "the man page does not describe --show"
echo "renders without warnings"

step "the unpacked program"
out=$(env -u DISPLAY "$root/usr/bin/tessaloro" --version) || fail "--version failed"
[[ $out == "Tessaloro $version" ]] || fail "--version printed '$out'"
echo "$out"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
display=:$(head -n1 "$work/display")
# What the package installed; anything else under it was written by the program.
listing=$(cd "$root" && find . | sort)

# run_unpacked NAME [COMMAND PREFIX...]: starts the unpacked program, as the user
# the prefix runs it as, with a home of its own, and ends it with SIGTERM.
run_unpacked() {
  local name=$1; shift
  local home=$work/home-$name
  mkdir -p "$home/data" "$home/run" "$home/config"
  chmod 700 "$home/run"
  if (($# > 0)); then chown -R nobody:nogroup "$home"; fi
  env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" LANG=C.UTF-8 \
    QT_LOGGING_RULES=tessaloro.sound.info=true \
    XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" \
    "$@" "$root/usr/bin/tessaloro" >"$work/program-$name.log" 2>&1 &
  local app=$!
  pids+=("$app")
  local data=$home/data/tessaloro
  for _ in $(seq 200); do
    [[ -f "$data/Dati/Testo 30.mox" ]] && break
    kill -0 "$app" 2>/dev/null || { cat "$work/program-$name.log"; fail "$name: the program ended at start"; }
    sleep 0.1
  done
  [[ -f "$data/Dati/Testo 30.mox" ]] || { cat "$work/program-$name.log"; fail "$name: no data in $data"; }
  [[ -f $data/Clip.ini ]] || fail "$name: no Clip.ini in $data"
  [[ $(stat -c %a "$data/Dati") == 700 ]] || fail "$name: the data folder is not private"
  # The start sound is played by the installed helper (which ends again at
  # once where there is no sound server).
  local started="sound helper started: \"$root/usr/libexec/tessaloro/tessaloro-sound\""
  for _ in $(seq 100); do
    grep -qF "$started" "$work/program-$name.log" && break
    sleep 0.1
  done
  grep -qF "$started" "$work/program-$name.log" ||
    { cat "$work/program-$name.log"; fail "$name: the installed sound helper was not started"; }
  local written
  written=$(diff <(echo "$listing") <(cd "$root" && find . | sort) || true)
  [[ -z $written ]] || fail "$name: the program wrote beside itself: $written"
  echo "$name: data in \$XDG_DATA_HOME/tessaloro ($(ls "$data/Dati" | wc -l) slot files, Clip.ini)," \
    "sound helper from /usr/libexec, nothing written under the package's root"

  kill -TERM "$app"
  local status=0
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$name: SIGTERM did not end the program"
  wait "$app" || status=$?
  ((status == 0)) || fail "$name: the program ended with status $status"
  grep -q 'Sospendi=False' "$data/Clip.ini" || fail "$name: the settings were not saved at the end"
  echo "$name: ended in order on SIGTERM, settings saved"
  # It had no session bus, and must not have started one that stays behind it
  # (the D-Bus library's X11 autolaunch gives it this display).
  local daemon
  for daemon in $(pgrep -x dbus-daemon); do
    if tr '\0' '\n' <"/proc/$daemon/environ" 2>/dev/null | grep -qxF "DISPLAY=$display"; then
      kill "$daemon" 2>/dev/null || true
      fail "$name: the program left a D-Bus session bus behind (dbus-daemon $daemon)"
    fi
  done
  echo "$name: no D-Bus session bus started"
}

# The unpacked folders are the test user's and writable for it, as an
# installed one is for root.
[[ -w $root/usr/bin ]] || fail "the unpacked program folder is not writable"
run_unpacked "$(id -un)"
if ((EUID == 0)); then
  run_unpacked nobody setpriv --reuid=nobody --regid=nogroup --clear-groups --
fi
echo "PASS"
