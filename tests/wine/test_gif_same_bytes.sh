#!/usr/bin/env bash
# A GIF does not depend on which exe wrote it: the same frames fed to the
# writer of the i686 build (under 32-bit Wine) and of the x86_64 build
# (under wine64, in a 64-bit prefix) give the same file byte for byte, with
# one encoder thread and with two, and the same file as the native build's.
# The frames are the bench's synthetic desktop, a screen of more than 256
# colours and photo-like content (tests/wine/gifsame/flgifsame.cpp).
#
# Settings besides the harness's: FL_WIN32_DIR must be the i686 build and
# FL_WIN64_DIR the x86_64 build (both hold tests/wine/gifsame/flgifsame.exe);
# FL_GIFSAME_NATIVE names the native build's flgifsame (optional by hand, set
# by ctest). Each build runs under the Wine made for it, whichever the
# session runs: the session's prefix serves the build of its kind, and the
# other build gets a prefix of its own for the test. A build that cannot run
# here fails the test.
set -u -o pipefail
# The builds as given, before the harness takes the one its session runs.
i686_dir=${FL_WIN32_DIR:-}
x86_64_dir=${FL_WIN64_DIR:-}
native_exe=${FL_GIFSAME_NATIVE:-}
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
# Under emulated 32-bit Wine a prefix of the test's own takes a minute or two.
FL_TEST_TIMEOUT=${FL_GIFSAME_TIMEOUT:-420}

exe_of() { printf '%s\n' "$1/tests/wine/gifsame/flgifsame.exe"; }
# Both builds are there before a session is started for them.
[ -n "$i686_dir" ] || fl_fatal "FL_WIN32_DIR does not name the i686 build"
[ -n "$x86_64_dir" ] || fl_fatal "FL_WIN64_DIR does not name the x86_64 build"
for arch in i686 x86_64; do
  dir_var=${arch}_dir
  exe=$(exe_of "${!dir_var}")
  [ -f "$exe" ] || fl_fatal "no $exe: build the $arch cross build's flgifsame"
  [ "$(fl_exe_arch "$exe")" = "$arch" ] || fl_fatal "$exe is not an $arch program"
done
fl_test_begin

own_prefix=""
own_prefix_env=()
boot_pid=""
# The test's own prefix: its wineboot and wineserver stopped and its folder
# removed on any exit, before the harness's own clean-up.
cleanup_own_prefix() {
  [ -n "$own_prefix" ] || return 0
  [ -n "$boot_pid" ] && kill "$boot_pid" 2>/dev/null
  env "${own_prefix_env[@]}" timeout 30 wineserver -k >/dev/null 2>&1 </dev/null
  [ -n "$boot_pid" ] && wait "$boot_pid" 2>/dev/null
  rm -rf "$own_prefix"
  own_prefix=""
}
trap 'code=$?; cleanup_own_prefix; (exit $code); fl__on_exit' EXIT

# choose_wine ARCH: the Wine loader (side_loader) and the environment
# (side_env, env(1) arguments a line) that run ARCH's exe: the session's
# prefix when the session runs that kind of Wine, else the test's own.
declare -A side_loader=()
declare -A side_env=()
choose_wine() {
  local arch=$1 loader envs
  if [ "$arch" = i686 ]; then
    loader=wine
    # The session may run wine64; 32-bit Wine then needs qemu-i386 here too.
    fl__wine_runs /usr/lib/wine/wine || fl_qemu_setup
    fl__wine_runs /usr/lib/wine/wine ||
      fl_fatal "the i686 build cannot run here: 32-bit Wine does not start${FL_QEMU_REASON:+ ($FL_QEMU_REASON)}"
    envs=(-u WINELOADER WINEARCH=win32)
  else
    loader=/usr/lib/wine/wine64
    fl__wine_runs "$loader" || fl_fatal "the x86_64 build cannot run here: $loader does not start"
    envs=("WINELOADER=$loader" WINEARCH=win64)
  fi
  if [ "$FL_WINE_ARCH" = "$arch" ]; then
    envs+=("WINEPREFIX=$WINEPREFIX")
  else
    # No display: the programs here are console programs, and nothing of
    # this prefix may show on the session's desktop.
    envs+=("WINEPREFIX=$FL_WORK/gifsame-prefix-$arch" "DISPLAY=")
  fi
  side_loader[$arch]=$loader
  side_env[$arch]=$(printf '%s\n' "${envs[@]}")
}

# boot_own_prefix ARCH: makes ARCH's prefix of the test's own, in the
# background (boot_pid) while the session's side runs.
boot_own_prefix() {
  local arch=$1 envs
  mapfile -t envs <<<"${side_env[$arch]}"
  own_prefix_env=("${envs[@]}")
  own_prefix=$FL_WORK/gifsame-prefix-$arch
  rm -rf "$own_prefix"
  boot_started=$SECONDS
  env "${envs[@]}" timeout 300 "${side_loader[$arch]}" wineboot -i \
    >"$FL_ARTEFACTS/wineboot-$arch.log" 2>&1 </dev/null &
  boot_pid=$!
}

# A wineboot that fails is told with the end of its log, and the prefix is
# made once more from nothing, as the session's is.
wait_own_prefix() {
  local arch=$1 code=0 log=$FL_ARTEFACTS/wineboot-$1.log
  wait "$boot_pid" || code=$?
  boot_pid=""
  if [ $code -ne 0 ]; then
    fl_wineboot_failed "$code (the $arch build's prefix)" "$log" "$own_prefix" \
      "${own_prefix_env[@]}"
    code=0
    env "${own_prefix_env[@]}" timeout 300 "${side_loader[$arch]}" wineboot -i \
      >>"$log" 2>&1 </dev/null || code=$?
  fi
  [ $code -eq 0 ] || fl_fatal "no prefix for the $arch build: wineboot ended with $code, see $log"
  env "${own_prefix_env[@]}" timeout 60 wineserver -w >>"$log" 2>&1 </dev/null
  fl_log "prefix for the $arch build made in $((SECONDS - boot_started)) s"
}

# run_side NAME COMMAND...: runs the program in $FL_ARTEFACTS/NAME, its
# report in NAME.txt there. Fails when it does not end well in time.
run_side() {
  local name=$1 dir=$FL_ARTEFACTS/$1 started=$SECONDS code=0
  shift
  mkdir -p "$dir"
  (cd "$dir" && timeout 150 "$@") >"$FL_ARTEFACTS/$name.txt" 2>"$FL_ARTEFACTS/$name.err" </dev/null ||
    code=$?
  fl_log "$name: ended with $code after $((SECONDS - started)) s"
  [ -s "$FL_ARTEFACTS/$name.err" ] && sed 's/^/  /' "$FL_ARTEFACTS/$name.err" >&2
  [ $code -eq 0 ]
}

# run_exe ARCH: the ARCH build's flgifsame with one and with two threads.
run_exe() {
  local arch=$1 envs dir_var=${1}_dir
  mapfile -t envs <<<"${side_env[$arch]}"
  fl_check "the $arch build writes its files" \
    run_side "$arch" env "${envs[@]}" "${side_loader[$arch]}" "$(exe_of "${!dir_var}")" 1 2
}

for arch in i686 x86_64; do choose_wine "$arch"; done
if [ "$FL_WINE_ARCH" = i686 ]; then other=x86_64; else other=i686; fi
boot_own_prefix "$other"
run_exe "$FL_WINE_ARCH"
wait_own_prefix "$other"
run_exe "$other"
builds=(i686 x86_64)
if [ -n "$native_exe" ]; then
  [ -x "$native_exe" ] || fl_fatal "FL_GIFSAME_NATIVE names no program: $native_exe"
  fl_check "the native build writes its files" run_side native "$native_exe" 1 2
  builds+=(native)
else
  fl_log "the native build is not compared (FL_GIFSAME_NATIVE is not set)"
fi

# field LINE NAME: the value of NAME=... in a report line.
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1"; }

reference=${builds[0]}
mapfile -t lines <"$FL_ARTEFACTS/$reference.txt"
fl_check "six files reported" test "${#lines[@]}" -eq 6
table=$FL_ARTEFACTS/table.txt
{
  printf '%-10s %-7s %-9s' "frame set" threads bytes
  for b in "${builds[@]}"; do printf ' %-16s' "sha256 $b"; done
  printf ' %s\n' identical
} >"$table"
for line in "${lines[@]}"; do
  set=$(field "$line" set) threads=$(field "$line" threads) file=$(field "$line" file)
  input=$(field "$line" input)
  # The generated frames themselves are the same in every build: else a
  # difference would not be the writer's.
  for b in "${builds[@]:1}"; do
    report=$(grep -E "^set=$set threads=$threads " "$FL_ARTEFACTS/$b.txt")
    fl_check_eq "$set: frames generated by the $b build as by the $reference build" \
      "$input" "$(field "$report" input)"
  done
  if [ "$threads" = 1 ] && [ "$set" != photo ]; then
    fl_check "$set: the first frame has more than 256 colours" \
      test "$(field "$line" colours)" -gt 256
  fi
  sizes=() hashes=() same=yes
  for b in "${builds[@]}"; do
    path=$FL_ARTEFACTS/$b/$file
    if [ -f "$path" ]; then
      sizes+=("$(stat -c %s "$path")")
      hashes+=("$(sha256sum "$path" | cut -d ' ' -f 1)")
    else
      sizes+=(-) hashes+=(missing)
    fi
    [ "${hashes[-1]}" = "${hashes[0]}" ] && [ "${hashes[-1]}" != missing ] || same=no
  done
  size=${sizes[0]}
  for s in "${sizes[@]:1}"; do [ "$s" = "${sizes[0]}" ] || size=$(IFS=/; echo "${sizes[*]}"); done
  {
    printf '%-10s %-7s %-9s' "$set" "$threads" "$size"
    for h in "${hashes[@]}"; do printf ' %-16s' "${h:0:16}"; done
    printf ' %s\n' "$same"
  } >>"$table"
  fl_check_eq "$file identical from the $(IFS=,; echo "${builds[*]}") builds" yes "$same"
  if [ "$same" = no ]; then
    # Where the files part: the first differing byte of each against the first build's.
    for b in "${builds[@]:1}"; do
      cmp "$FL_ARTEFACTS/$reference/$file" "$FL_ARTEFACTS/$b/$file" >&2
    done
  fi
done
cat "$table"
fl_finish
