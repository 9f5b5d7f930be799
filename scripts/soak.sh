#!/usr/bin/env bash
# Soak: records the whole screen under Wine for MINUTES (default 10) while an
# animated program runs, stops, saves through the save dialog, and checks
#   - that the GIF decodes (Pillow, a decoder independent of ours),
#   - that its delays add up to the time recorded, within one period,
#   - that the program's memory (resident and private, from /proc of its Wine
#     process) and its GDI objects (from the test driver) stay flat after the
#     first minute (runs of 2 minutes or more): memory at the end within 10 MB
#     or a tenth, whichever is more, of that at minute 1; GDI objects within
#     10 over all readings.
# Prints the figures (frames against capture periods, skipped periods, the
# GIF's size, memory at minute 1, at the end and at its peak) and keeps them
# in $FL_WORK/artefacts/soak/. Runs in a Wine session of its own and ends it,
# and the programs, on any exit. Not part of CI.
#
#   scripts/soak.sh [--busy photo|text] [--screen WxH] [MINUTES]
#
#   --busy    instead of a small animated window, a full-screen program
#             (tests/wine/busy/flbusy.exe) changes the whole screen every
#             100 ms: photo-like (a shifting gradient under per-pixel noise)
#             or text (lines typed on white, scrolling)
#   --screen  the desktop's size (default 1280x800; also FL_SCREEN)
#
# Settings (environment):
#   FL_WIN32_DIR, FL_WIN64_DIR  the cross builds, as tests/wine/harness.sh
#                 takes them (default build/win32-i686 and build/win32-x86_64,
#                 from scripts/build.sh); an x86_64 build runs under wine64
#   FL_WORK       session and artefacts (default build/soak)
#   FL_SCREEN     the desktop's size, as --screen
#   FL_SOAK_SAMPLE_S  seconds between two readings (default 15)
#   FL_SOAK_KEEP_GIF=1  keep the GIF after a passing run
#   FL_SOAK_SMAPS=1  keep /proc/PID/smaps of the program at minute 1 and at
#                 the end, to see which mappings hold its memory
set -u -o pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FRAMELARK_BUILD_DIR:-$root/build}

usage() {
  echo "usage: $0 [--busy photo|text] [--screen WxH] [MINUTES]   (1 or more)" >&2
  exit 2
}
busy=""
minutes=10
while [ $# -gt 0 ]; do
  case "$1" in
    --busy)
      [ $# -ge 2 ] || usage
      case "$2" in photo | text) busy=$2 ;; *) usage ;; esac
      shift 2
      ;;
    --screen)
      [ $# -ge 2 ] && [[ $2 =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || usage
      export FL_SCREEN=$2
      shift 2
      ;;
    *)
      [[ $1 =~ ^[0-9]+$ ]] || usage
      minutes=$1
      shift
      ;;
  esac
done
[ "$minutes" -ge 1 ] || usage

if [ -z "${FL_WIN32_DIR:-}" ]; then
  export FL_WIN32_DIR=$build/win32-i686
  export FL_WIN64_DIR=${FL_WIN64_DIR:-$build/win32-x86_64}
fi
export FL_WORK=${FL_WORK:-$build/soak}
sample_s=${FL_SOAK_SAMPLE_S:-15}
record_s=$((minutes * 60))
# Recording, then saving and decoding what was recorded, which take minutes
# of their own for a long recording.
export FL_TEST_TIMEOUT=$((record_s + 1800))
export FL_SESSION_LIFETIME=$((FL_TEST_TIMEOUT + 300))
FL_TEST=soak

source "$root/tests/wine/harness.sh"
fl_test_begin

PYTHON=$FL_PYTHON
"$PYTHON" -c 'import PIL' 2>/dev/null || fl_fatal "needs Debian's python3-pil to read the GIF"
FLAT_KB=$((10 * 1024))
FLAT_GDI=10
FIRST_MINUTE_S=60
PERIOD_MS=500   # full screen: one capture period
KEY_WAY_MS=200  # a key's way from xdotool to the program, at start and at stop
SAVE_TITLE=保存录象图片

frames_counted() { fl_frames_in "$(fl_status)"; }
# The program's resident and private (anonymous) memory in KB, as Linux sees
# its Wine process: each the least of five readings across a second. A
# capture tick holds a few copies of the screen for a moment, and a single
# reading may fall on one. (Wine's process counters tell no private bytes.)
resting_memory() {
  local status=/proc/${FL_PID[app]}/status rss anon low_rss="" low_anon="" i
  for i in 1 2 3 4 5; do
    read -r rss anon <<<"$(awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 }
                               END { print r, a }' "$status" 2>/dev/null)"
    [ -n "$rss" ] && { [ -z "$low_rss" ] || [ "$rss" -lt "$low_rss" ]; } && low_rss=$rss
    [ -n "$anon" ] && { [ -z "$low_anon" ] || [ "$anon" -lt "$low_anon" ]; } && low_anon=$anon
    [ $i -lt 5 ] && sleep 0.2
  done
  echo "${low_rss:--} ${low_anon:--}"
}

fl_app_start app
lifetime_ms=$(((FL_TEST_TIMEOUT + 60) * 1000))
if [ -n "$busy" ]; then
  BUSY_TITLE="Framelark Busy"
  busy_exe=$FL_WIN32_DIR/tests/wine/busy/flbusy.exe
  [ -f "$busy_exe" ] || fl_fatal "no $busy_exe: build the cross build first"
  fl_start busy "$busy_exe" --mode "$busy" --period 100 --lifetime "$lifetime_ms"
  fl_driver wait-window "$BUSY_TITLE" 15000 >/dev/null || fl_fatal "flbusy shows no window"
else
  fl_animate_start anim --pos 40 40 360 260 --period 100 --lifetime "$lifetime_ms"
fi
fl_check_eq "full-screen mode is checked" 1 "$(fl_get "$FL_TITLE" 单选框_全屏 checked)"
fl_xdo mousemove --sync 900 120

samples=$FL_ARTEFACTS/samples.txt
printf 't_s\tframes\tresident_kb\tprivate_kb\tworking_set_kb\tgdi\tuser\tgdi_from\n' >"$samples"
# What the program holds before it records: what a recording adds is
# reported per screen pixel.
read -r idle_rss idle_private <<<"$(resting_memory)"
started=$(fl_now_ms)
fl_key F2
fl_check "F2 starts a recording" \
  fl_wait_until 10 fl_status_starts "[录制状态][F2]停止 [F3]暂停 [已录制"
fl_log "recording for $minutes minutes, a reading every $sample_s s"

next_s=0
while :; do
  elapsed_s=$((($(fl_now_ms) - started) / 1000))
  [ $elapsed_s -lt $record_s ] || break
  if [ $elapsed_s -ge $next_s ]; then
    info=$(fl_driver process-info "$FL_TITLE") || fl_fatal "no process figures at $elapsed_s s"
    read -r _ ws _ gdi user from <<<"$info"
    read -r rss anon <<<"$(resting_memory)"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$elapsed_s" "$(frames_counted)" "$rss" "$anon" \
      "$ws" "$gdi" "$user" "$from" >>"$samples"
    next_s=$((elapsed_s + sample_s))
    if [ "${FL_SOAK_SMAPS:-0}" = 1 ] && [ -z "${smaps_taken:-}" ] && [ $elapsed_s -ge $FIRST_MINUTE_S ]; then
      cp "/proc/${FL_PID[app]}/smaps" "$FL_ARTEFACTS/smaps-minute1.txt" 2>/dev/null
      smaps_taken=1
    fi
  fi
  sleep 1
done
# The last reading, at the end of the recording.
read -r rss anon <<<"$(resting_memory)"
printf '%s\t%s\t%s\t%s\t-\t-\t-\t-\n' "$((($(fl_now_ms) - started) / 1000))" \
  "$(frames_counted)" "$rss" "$anon" >>"$samples"
frames_at_stop=$(frames_counted)
stopped=$(fl_now_ms)
fl_key F2
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/${FL_PID[app]}/status" 2>/dev/null)
[ "${FL_SOAK_SMAPS:-0}" = 1 ] && cp "/proc/${FL_PID[app]}/smaps" "$FL_ARTEFACTS/smaps-end.txt" 2>/dev/null

# The save dialog, and the file written once the writer is through.
fl_driver wait-window "$SAVE_TITLE" 30000 >/dev/null || fl_fatal "no save dialog after F2"
sleep 0.5
file=$FL_ARTEFACTS/soak.gif
rm -f "$file"
fl_type_file_name "$SAVE_TITLE" "$(fl_windows_path "$file")" ||
  fl_log "the name field never took the path"
save_started=$(fl_now_ms)
fl_key Return
fl_check "the recording is written" fl_wait_file "$file" 1500 || fl_finish
save_s=$((($(fl_now_ms) - save_started) / 1000))

decode_started=$(fl_now_ms)
frames_out=$("$PYTHON" "$FL_HARNESS_DIR/gif_frames.py" "$file" 0,0) ||
  fl_fatal "the GIF does not decode (Pillow)"
decode_s=$((($(fl_now_ms) - decode_started) / 1000))
read -r _ gif_w gif_h <<<"$(head -n 1 <<<"$frames_out")"
gif_frames=$(sed -n 's/^frames //p' <<<"$frames_out")
delays_ms=$(awk 'NR > 2 { sum += $2 } END { print sum + 0 }' <<<"$frames_out")
recorded_ms=$((stopped - started))
read -r screen_w screen_h <<<"$(fl_driver screen-size)"

fl_check_eq "the GIF has the screen's size" "$screen_w $screen_h" "$gif_w $gif_h"
fl_check "the GIF holds frames ($gif_frames)" test "${gif_frames:-0}" -gt 0
gap_ms=$((recorded_ms - delays_ms))
fl_check "the delays add up to the time recorded within one period ($delays_ms of $recorded_ms ms)" \
  test $gap_ms -ge -$KEY_WAY_MS -a $gap_ms -le $((PERIOD_MS + KEY_WAY_MS))

# Capture periods of the recording (the first tick comes one period after
# the start), and those that added no frame: with busy content every period
# that ran a tick adds one, so these are the periods skipped while a tick
# still worked.
periods=$((recorded_ms / PERIOD_MS))
skipped=$((periods - ${frames_at_stop:-0}))
[ $skipped -ge 0 ] || skipped=0
# Memory at minute 1 and at the end: the least reading of a window of at
# least 30 s (and two readings) from minute 1 on, and of the last such
# window. A busy recording may hold a frame's buffers at any one reading; its
# lasting memory is what it never goes below.
window_s=$((2 * sample_s > 30 ? 2 * sample_s : 30))
least_between() {
  awk -F '\t' -v column="$3" -v from="$1" -v to="$2" '
    NR > 1 && $1 >= from && $1 <= to && $column != "-" {
      if (n == 0 || $column < low) low = $column
      n++
    }
    END { if (n > 0) print low }' "$samples"
}
last_t=$(awk -F '\t' 'NR > 1 { t = $1 } END { print t + 0 }' "$samples")
rss_minute1=$(least_between $FIRST_MINUTE_S $((FIRST_MINUTE_S + window_s)) 3)
private_minute1=$(least_between $FIRST_MINUTE_S $((FIRST_MINUTE_S + window_s)) 4)
rss_end=$(least_between $((last_t - window_s)) "$last_t" 3)
private_end=$(least_between $((last_t - window_s)) "$last_t" 4)

# Flat after the first minute: the memory at the end within 10 MB or a tenth
# of that at minute 1, whichever is more, of the memory at minute 1; the GDI
# objects within 10 over all readings from minute 1 on.
flat_limit() {
  local at_minute1=${1:-0} tenth
  tenth=$((at_minute1 / 10))
  echo $((tenth > FLAT_KB ? tenth : FLAT_KB))
}
grew() { [ -n "$1" ] && [ -n "$2" ] && echo $(($2 - $1)) || echo -; }
spread() {
  awk -F '\t' -v column="$1" -v from="$FIRST_MINUTE_S" '
    NR > 1 && $1 >= from && $column != "-" {
      if (n == 0 || $column < low) low = $column
      if (n == 0 || $column > high) high = $column
      n++
    }
    END { if (n < 2) print "-"; else print low, high, high - low }' "$samples"
}
read -r ws_low ws_high _ <<<"$(spread 5)"
read -r gdi_low gdi_high gdi_spread <<<"$(spread 6)"
rss_grew=$(grew "$rss_minute1" "$rss_end")
private_grew=$(grew "$private_minute1" "$private_end")
if [ "$minutes" -ge 2 ]; then
  fl_check "resident memory flat after the first minute (${rss_minute1:-?} KB, then ${rss_end:-?} KB)" \
    test "$rss_grew" != - -a "$rss_grew" -le "$(flat_limit "$rss_minute1")"
  fl_check "private memory flat after the first minute (${private_minute1:-?} KB, then ${private_end:-?} KB)" \
    test "$private_grew" != - -a "$private_grew" -le "$(flat_limit "$private_minute1")"
  fl_check "GDI objects flat after the first minute (${gdi_low:-?}..${gdi_high:-?})" \
    test "${gdi_spread:--}" != - -a "${gdi_spread:-0}" -le $FLAT_GDI
fi

fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the program ends" fl_wait_exit app 30

summary=$FL_ARTEFACTS/summary.txt
{
  echo "soak of $minutes min at ${FL_SCREEN}, ${busy:-animated window} content, $FL_WINE_REASON"
  echo "recorded ${recorded_ms} ms; GIF delays add up to ${delays_ms} ms (gap ${gap_ms} ms)"
  echo "frames: ${frames_at_stop:-?} counted at the stop, $gif_frames in the GIF" \
    "(${gif_w}x${gif_h}, $(($(stat -c %s "$file") / 1024)) KB)"
  echo "periods: $periods of $PERIOD_MS ms; ${frames_at_stop:-?} with a frame, $skipped without" \
    "(skipped, with busy content)"
  echo "memory (KB, the least of ${window_s} s): minute 1 resident ${rss_minute1:-?}" \
    "private ${private_minute1:-?}; end resident ${rss_end:-?} private ${private_end:-?};" \
    "peak resident ${peak_kb:-?}"
  screen_pixels=$((screen_w * screen_h))
  if [ -n "$idle_private" ] && [ -n "${private_minute1:-}" ] && [ -n "${private_end:-}" ]; then
    echo "idle before the recording: resident $idle_rss KB, private $idle_private KB; the recording" \
      "adds, per screen pixel: $(((private_minute1 - idle_private) * 1024 / screen_pixels)) bytes at" \
      "minute 1, $(((private_end - idle_private) * 1024 / screen_pixels)) at the end" \
      "(private), $(((${peak_kb:-0} - idle_rss) * 1024 / screen_pixels)) at the peak (resident)"
  fi
  echo "table: ${FL_SCREEN} | ${busy:-animated} | ${frames_at_stop:-?} of $periods |" \
    "$skipped | $(($(stat -c %s "$file") / 1024)) KB | ${rss_minute1:-?} / ${private_minute1:-?} KB |" \
    "${rss_end:-?} / ${private_end:-?} KB | ${peak_kb:-?} KB"
  echo "save ${save_s} s, decoding with Pillow ${decode_s} s"
  echo "after the first minute: GDI objects ${gdi_low:-?}..${gdi_high:-?};" \
    "single readings of the working set ${ws_low:-?}..${ws_high:-?} KB"
  echo "readings ($samples):"
  column -t -s $'\t' "$samples" 2>/dev/null || cat "$samples"
} >"$summary"
cat "$summary"
[ $FL_FAILURES -eq 0 ] && [ "${FL_SOAK_KEEP_GIF:-0}" = 0 ] && rm -f "$file"
fl_finish
