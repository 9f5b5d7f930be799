#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the threading tests
# under ThreadSanitizer, then the native tests (AddressSanitizer + UBSan) and
# the Win32 tests of the real program under Wine in Xvfb. Ends with a line
# of counts.
#   scripts/test.sh            everything (what CI runs)
#   scripts/test.sh --native   the native and threading tests only, no Wine
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FRAMELARK_BUILD_DIR:-$root/build}
native_only=0
case "${1:-}" in
  --native) native_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--native]" >&2; exit 2 ;;
esac

bash "$root/scripts/install-deps.sh" || { echo "0 passed, 1 failed"; exit 1; }
build_args=()
[ $native_only -eq 1 ] && build_args=(--native)
bash "$root/scripts/build.sh" "${build_args[@]}" ||
  { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }
# The fuzz targets are built on every full run; running them is scripts/fuzz.sh.
if [ $native_only -eq 0 ]; then
  bash "$root/scripts/fuzz.sh" --build-only ||
    { echo "fuzz targets failed to build"; echo "0 passed, 1 failed"; exit 1; }
fi

# Which Wine the Win32 tests run under is decided once here, for every test:
# the i686 exe, which users get, under 32-bit Wine, natively or through
# qemu-i386 set up for this run and removed at its end; the x86_64 exe under
# wine64 only where neither works.
if [ $native_only -eq 0 ]; then
  source "$root/scripts/wine-host.sh"
  trap 'fl_qemu_release' EXIT
  trap 'exit 130' INT TERM
  if fl_wine_host --setup; then
    echo "Wine tests: $FL_WINE_REASON"
  else
    echo "Wine tests: none can run: $FL_WINE_REASON"
  fi
fi

passed=0
failed=0
wine_rounds=()
if [ $native_only -eq 0 ] && [ -z "${FL_WINE_ARCH:-}" ]; then
  # A run that cannot test the program under Wine has not passed.
  failed=1
  wine_rounds+=("none ran: $FL_WINE_REASON")
fi
# ctest's summary: "NN% tests passed, F tests failed out of T".
count() {
  local log=$1 line total bad
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -1)
  round_passed=0
  round_failed=0
  if [ -z "$line" ]; then
    if grep -q "No tests were found" "$log"; then return 0; fi
    round_failed=1
  else
    bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
    round_passed=$((total - bad))
    round_failed=$bad
  fi
  passed=$((passed + round_passed))
  failed=$((failed + round_failed))
}

log=$(mktemp)
if [ -d "$build/tsan/tests/engine_threads" ] || [ -d "$build/tsan/tests/shell_threads" ]; then
  echo "== threading tests under ThreadSanitizer"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$build/tsan" -L threads --output-on-failure --timeout 300 2>&1 | tee "$log"
  count "$log"
fi

echo "== native tests (AddressSanitizer + UBSan)"
ctest --test-dir "$build/test" -LE wine --output-on-failure --timeout 600 2>&1 | tee "$log"
count "$log"

# wine_round [CTEST ARGS]: the Win32 tests (the backend's and the program's)
# of the exe fl_wine_host chose, in a session of their own.
wine_round() {
  echo "== Win32 tests under Wine: $FL_WINE_REASON"
  ctest --test-dir "$build/test" -L wine "$@" --output-on-failure --timeout 600 2>&1 | tee "$log"
  count "$log"
  wine_rounds+=("$FL_WINE_REASON: $round_passed passed, $round_failed failed")
}

if [ $native_only -eq 0 ] && [ -n "${FL_WINE_ARCH:-}" ]; then
  wine_round
  # The x86_64 exe is shipped too: where the first round ran the i686 exe
  # and wine64 runs, its Win32 tests run as well, in a folder of their own
  # (FRAMELARK_WINE64_ROUND=0 leaves them out).
  if [ "$FL_WINE_ARCH" = i686 ] && [ "${FRAMELARK_WINE64_ROUND:-1}" != 0 ] &&
    fl__wine_runs /usr/lib/wine/wine64; then
    (
      unset FL_WINE_ARCH FL_WINEARCH FL_WINE FL_WINE_REASON
      export FRAMELARK_WINE64=1 FL_WORK_SUB=x86_64
      # The same-bytes test runs both exes whichever round it is in: once
      # is enough.
      fl_wine_host && FL_WINE_REASON="x86_64 exe under wine64" && wine_round -E '^wine[.]gif_same_bytes$'
      printf '%s\n' "${wine_rounds[@]: -1}" >"$log.round"
      grep -E "tests passed, [0-9]+ tests? failed out of" "$log" | tail -1 >"$log.summary"
    )
    # The subshell's counts come back through its log.
    cp "$log.summary" "$log" 2>/dev/null || : >"$log"
    count "$log"
    wine_rounds+=("$(cat "$log.round" 2>/dev/null || echo "x86_64 exe under wine64: did not run")")
    rm -f "$log.round" "$log.summary"
  fi
fi
rm -f "$log"

for round in "${wine_rounds[@]}"; do echo "Wine tests: $round"; done
exes=""
for round in "${wine_rounds[@]}"; do exes="${exes:+$exes; }${round%%: *}"; done
echo "$passed passed, $failed failed${exes:+ (Win32 tests: $exes)}"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
