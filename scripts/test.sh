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

# Which Wine the Win32 tests run under is decided once here, for every test.
wine_line=""
if [ $native_only -eq 0 ]; then
  source "$root/scripts/wine-host.sh"
  if fl_wine_host; then
    wine_line="Wine tests: $FL_WINE_REASON"
  else
    wine_line="Wine tests: none can run: $FL_WINE_REASON"
  fi
  echo "$wine_line"
fi

passed=0
failed=0
# ctest's summary: "NN% tests passed, F tests failed out of T".
count() {
  local log=$1 line total bad
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -1)
  if [ -z "$line" ]; then
    if grep -q "No tests were found" "$log"; then return 0; fi
    failed=$((failed + 1))
    return 0
  fi
  bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

log=$(mktemp)
if [ -d "$build/tsan/tests/engine_threads" ] || [ -d "$build/tsan/tests/shell_threads" ]; then
  echo "== threading tests under ThreadSanitizer"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$build/tsan" -L threads --output-on-failure --timeout 300 2>&1 | tee "$log"
  count "$log"
fi

if [ $native_only -eq 1 ]; then
  echo "== native tests (AddressSanitizer + UBSan)"
  ctest --test-dir "$build/test" -LE wine --output-on-failure --timeout 600 2>&1 | tee "$log"
else
  echo "== native tests (AddressSanitizer + UBSan) and Win32 tests under Wine"
  ctest --test-dir "$build/test" --output-on-failure --timeout 600 2>&1 | tee "$log"
fi
count "$log"
rm -f "$log"

[ -n "$wine_line" ] && echo "$wine_line"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
