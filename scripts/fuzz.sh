#!/usr/bin/env bash
# Builds the fuzz targets of the byte readers with clang (libFuzzer,
# AddressSanitizer + UBSan) and runs each for SECONDS (default 60): bitmap
# files, GIF files, cursor files and left recording files. Recording files
# get inputs up to 64 KB, room for codes behind a frame head that claims
# the largest picture.
#   scripts/fuzz.sh [SECONDS]      build, then run every target
#   scripts/fuzz.sh --build-only   build only (what CI does)
# Build folder: build/fuzz. The corpora grow in build/fuzz/corpus/<target>
# from run to run; seeds are made afresh in build/fuzz/seeds from small
# generated pictures and the program's own pictures. Inputs that crash land
# in build/fuzz/crashes. Ends with one line per target: executions,
# coverage, corpus size and crashes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FRAMELARK_BUILD_DIR:-$root/build}/fuzz
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
targets=(bitmap_file gif_decoder cursor_file left_recording)

build_only=0
seconds=60
case "${1:-}" in
  --build-only) build_only=1 ;;
  "") ;;
  *[!0-9]*) echo "usage: $0 [SECONDS | --build-only]" >&2; exit 2 ;;
  *) seconds=$1 ;;
esac

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFRAMELARK_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_all
[ $build_only -eq 1 ] && exit 0

seeds=$build/seeds
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds"
cp "$root"/shell/pictures/*.gif "$seeds/gif_decoder/"
cp "$root"/shell/pictures/*.cur "$root"/shell/pictures/*.ico "$seeds/cursor_file/"
mkdir -p "$build/crashes" "$build/logs"

summary=()
status=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  log=$build/logs/$t.log
  mkdir -p "$corpus"
  echo "== fuzz_$t for ${seconds} s"
  extra=()
  [ "$t" = left_recording ] && extra=(-max_len=65536)
  rc=0
  timeout $((seconds + 120)) "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/crashes/$t-" "${extra[@]}" \
    "$corpus" "$seeds/$t" >"$log" 2>&1 || rc=$?
  runs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1)
  line="fuzz_$t: ${runs:-?} runs, ${cov:-no coverage line}"
  if [ $rc -ne 0 ]; then
    status=1
    crash=$(grep -oE 'Test unit written to .*' "$log" | tail -1 | sed 's/Test unit written to //')
    line="$line, CRASH (exit $rc) ${crash:-see $log}"
    grep -E 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|SUMMARY:|runtime error' \
      "$log" | head -5 || true
  else
    line="$line, no crash"
  fi
  summary+=("$line")
done

echo "== summary (logs in $build/logs)"
printf '%s\n' "${summary[@]}"
exit $status
