#!/usr/bin/env bash
# The Debian package made from this build tree, unpacked into a temporary root
# (nothing is installed on the machine): its name, its dependencies, its files,
# the desktop's validators on its metadata, and the unpacked program started on
# a private display with a program folder it cannot write, so that its data goes
# to $XDG_DATA_HOME/tessaloro.
#
#   test_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

for tool in cpack dpkg-deb dpkg objdump desktop-file-validate appstreamcli man identify Xvfb; do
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
progdir=usr/lib/$multiarch/tessaloro
expected=$(sort <<EOF
etc/xdg/autostart/tessaloro.desktop
usr/bin/tessaloro -> ../lib/$multiarch/tessaloro/tessaloro
$progdir/Clip.wav
$progdir/tessaloro
$progdir/tessaloro-sound
usr/share/applications/tessaloro.desktop
usr/share/icons/hicolor/128x128/apps/tessaloro.png
usr/share/icons/hicolor/48x48/apps/tessaloro.png
usr/share/icons/hicolor/64x64/apps/tessaloro.png
usr/share/icons/hicolor/scalable/apps/tessaloro.svg
usr/share/man/man1/tessaloro.1.gz
usr/share/metainfo/io.github.tessaloro.tessaloro.metainfo.xml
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
for lib in $(objdump -p "$root/$progdir/tessaloro" | awk '$1 == "NEEDED" { print $2 }'); do
  owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n1 | cut -d: -f1)
  [[ -n $owner ]] || fail "no installed package holds $lib"
  [[ ", $depends," == *", $owner"[\ ,]* ]] || fail "$lib ($owner) is not in Depends: $depends"
done
echo "every library the program needs is in Depends"
for size in 48 64 128; do
  got=$(identify -format '%wx%h %m' "$root/usr/share/icons/hicolor/${size}x${size}/apps/tessaloro.png")
  [[ $got == "${size}x${size} PNG" ]] || fail "the ${size} px icon is $got"
done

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
program=$root/usr/bin/tessaloro
out=$(env -u DISPLAY "$program" --version) || fail "--version failed"
[[ $out == "Tessaloro $version" ]] || fail "--version printed '$out'"
echo "$out"

# The program folder must not be writable by the program. root may write
# anywhere, so as root the program runs as nobody; otherwise the folder is made
# read-only.
home=$work/home
mkdir -p "$home/data" "$home/run" "$home/config"
chmod 700 "$home/run"
as_user=()
if ((EUID == 0)); then
  chown -R nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
else
  chmod -R a-w "$root/$progdir"
fi
"${as_user[@]}" test ! -w "$root/$progdir" || fail "the program folder is writable for the program"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
display=:$(head -n1 "$work/display")

env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" LANG=C.UTF-8 \
  XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" \
  "${as_user[@]}" "$program" >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
data=$home/data/tessaloro
for _ in $(seq 200); do
  [[ -f "$data/Dati/Testo 30.mox" ]] && break
  kill -0 "$app" 2>/dev/null || { cat "$work/program.log"; fail "the program ended at start"; }
  sleep 0.1
done
[[ -f "$data/Dati/Testo 30.mox" ]] || { cat "$work/program.log"; fail "no data in $data"; }
[[ -f $data/Clip.ini ]] || fail "no Clip.ini in $data"
[[ $(stat -c %a "$data/Dati") == 700 ]] || fail "the data folder is not private"
extra=$(ls -A "$root/$progdir" | grep -vxE 'tessaloro|tessaloro-sound|Clip.wav' || true)
[[ -z $extra ]] || fail "the program wrote into its folder: $extra"
echo "data in \$XDG_DATA_HOME/tessaloro: $(ls "$data/Dati" | wc -l) slot files, Clip.ini"

kill -TERM "$app"
status=0
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "SIGTERM did not end the program"
wait "$app" || status=$?
((status == 0)) || fail "the program ended with status $status"
grep -q 'Sospendi=False' "$data/Clip.ini" || fail "the settings were not saved at the end"
echo "ended in order on SIGTERM, settings saved"
echo "PASS"
