#!/usr/bin/env bash
# scripts/deps.sh against a stand-in dpkg-query and apt-get: which package
# states count as missing, that apt is not run when nothing is missing, and
# that the test packages are installed only when asked for.
#
#   test_deps.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/tessaloro-deps-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# dpkg-query -W -f=FORMAT PACKAGE: the state written in states/PACKAGE, one line
# per architecture; an unknown package is an error, as with the real one. A
# function rather than a program, since it is asked once per package.
dpkg-query() {
  local f=$work/states/${!#}
  [[ -f $f ]] || { echo "dpkg-query: no packages found matching ${!#}" >&2; return 1; }
  echo "$(<"$f")"
}
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$STUB_DIR/apt.log"
STUB
# Runs the command as it is: the test may run as root or not.
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export STUB_DIR=$work PATH=$work/bin:$PATH

source "$source_dir/scripts/deps.sh"
((${#TESSALORO_BUILD_PACKAGES[@]} > 0 && ${#TESSALORO_TEST_PACKAGES[@]} > 0)) ||
  fail "empty package list"
for p in "${TESSALORO_TEST_PACKAGES[@]}"; do
  [[ " ${TESSALORO_BUILD_PACKAGES[*]} " != *" $p "* ]] || fail "$p is in both lists"
done

# every_state STATE: all packages of both lists in STATE.
every_state() {
  rm -rf "$work/states" "$work/apt.log"
  mkdir "$work/states"
  local p
  for p in "${TESSALORO_BUILD_PACKAGES[@]}" "${TESSALORO_TEST_PACKAGES[@]}"; do
    echo "$1" >"$work/states/$p"
  done
}
# installs ARGS...: the packages the last apt-get install was given, or "none".
installs() {
  tessaloro_install_deps "$@" >/dev/null
  if [[ -f $work/apt.log ]]; then
    grep '^install' "$work/apt.log" | tr ' ' '\n' | grep -v -e '^-' -e '^install$' | sort | tr '\n' ' '
  else
    echo none
  fi
}

for state in installed triggers-pending triggers-awaited unpacked half-configured; do
  every_state "$state"
  got=$(installs --tests)
  [[ $got == none ]] || fail "every package $state, yet apt was run for: $got"
done
echo "present: installed, triggers pending or awaited, unpacked, half-configured"

build_one=${TESSALORO_BUILD_PACKAGES[1]}
test_one=${TESSALORO_TEST_PACKAGES[0]}
for state in config-files not-installed half-installed absent; do
  every_state installed
  if [[ $state == absent ]]; then
    rm "$work/states/$build_one" "$work/states/$test_one"
  else
    echo "$state" >"$work/states/$build_one"
    echo "$state" >"$work/states/$test_one"
  fi
  got=$(installs)
  [[ $got == "$build_one " ]] || fail "$state, without --tests: installed '$got', not $build_one"
  rm -f "$work/apt.log"
  got=$(installs --tests)
  want=$(printf '%s\n' "$build_one" "$test_one" | sort | tr '\n' ' ')
  [[ $got == "$want" ]] || fail "$state, with --tests: installed '$got', not $want"
done
echo "missing: removed with configuration kept, not installed, half installed, unknown"

# The side-by-side benchmark's packages (none of them known here) come with
# --bench alone: the test run never installs them.
every_state installed
[[ $(installs --tests) == none ]] || fail "--tests installed a benchmark package"
got=$(installs --bench)
want=$(printf '%s\n' "${TESSALORO_BENCH_PACKAGES[@]}" | sort | tr '\n' ' ')
[[ $got == "$want" ]] || fail "--bench installed '$got', not $want"
echo "benchmark packages: with --bench only"

# A package installed for two architectures is present when either is.
every_state installed
printf 'not-installed\ninstalled\n' >"$work/states/$build_one"
[[ $(installs --tests) == none ]] || fail "a package installed for one of two architectures"
echo "PASS"
