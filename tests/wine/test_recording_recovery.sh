#!/usr/bin/env bash
# A recording outlives a program that is ended by force: a full-screen
# recording of another program's animation, a second copy of the program
# started meanwhile (it keeps to itself and asks nothing), the first one
# killed after N seconds, right after a frame reached its file. The next
# start asks whether to save the recording left behind; Yes and the save
# dialog write a GIF that Pillow reads to its end, whose delays cover the
# time recorded up to less than one period. The file is gone after the save,
# and the start after that asks nothing.
#
# The time recorded is measured from the outside, between the moments the
# frames reached the recording file (a watcher sees the file grow), so that
# neither the key's way to the program nor the time a frame takes to be
# encoded counts: on an emulated 32-bit Wine those alone can pass a period.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
fl_test_begin

PYTHON=$FL_PYTHON
"$PYTHON" -c 'import PIL' 2>/dev/null || fl_fatal "needs Debian's python3-pil to read the GIFs"
FRAMES=$FL_HARNESS_DIR/gif_frames.py
GROWTH=$FL_HARNESS_DIR/file_growth.py
SAVE_TITLE=保存录象图片
QUESTION=发现上次未保存的录制,是否现在保存？
TICK_MS=500 # full screen: one capture period
RECORD_S=6  # N: seconds from F2 to the forced end

quiet() { "$@" >/dev/null 2>&1; }
main_windows() { fl_driver windows | awk -F '\t' -v t="$FL_TITLE" '$8 == t { print $1 }'; }
count_is() { [ "$("${@:2}" | grep -c .)" -eq "$1" ]; }
has_yes_no() { quiet fl_driver get "hwnd=$1" '#6' class && quiet fl_driver get "hwnd=$1" '#7' class; }
asks_nothing() { ! fl_driver wait-window "信息：" "$1" >/dev/null 2>&1; }
# The question is shown within MS; sets question to its handle.
wait_question() { question=$(fl_driver wait-window "信息：" "$1" 2>/dev/null); }

fl_check_eq "no recording is left from before" "" "$(fl_recording_files)"
fl_app_start app
fl_animate_start anim --pos 40 40 360 260 --period 100
first=$(main_windows)

# The watcher follows the recording file from its first write on.
growth=$FL_ARTEFACTS/growth.txt
"$PYTHON" "$GROWTH" "$WINEPREFIX/drive_c/users/**/recording-*.gif" \
  "$FL_TEST_TIMEOUT" >"$growth" &
watcher=$!
growths() { awk '$2 > 0' "$growth" | grep -c .; }
started=$(fl_now_ms)
fl_key F2
fl_check "F2 starts: the first frame is counted" \
  fl_wait_until 10 fl_status_starts "[录制状态][F2]停止 [F3]暂停 [已录制"
fl_check "the recording has its file" fl_wait_until 5 count_is 1 fl_recording_files
recording=$(fl_recording_files)

# A second copy while the first records: it has its own window, leaves the
# first one's recording alone and ends without a question.
fl_start second "$FL_EXE"
fl_check "the second copy shows its window" fl_wait_until 20 count_is 2 main_windows
second=$(main_windows | grep -v -x "$first" | head -n 1)
fl_check "the second copy asks nothing" asks_nothing 3000
fl_driver post-close "hwnd=$second" >/dev/null
fl_check "the second copy ends" fl_wait_exit second 10
fl_check_eq "the second copy's exit code" 0 "${FL_EXIT[second]:-still running}"
fl_check_eq "the first copy's recording is still there" "$recording" "$(fl_recording_files)"

# The task manager's way: the process ends at once, nothing of it runs.
while [ $(($(fl_now_ms) - started)) -lt $((RECORD_S * 1000)) ]; do sleep 0.1; done
last_status=$(fl_status)
# The kill comes right after the next frame is stored, so that no frame is
# on its way to the file (whose time a kill takes with it).
before=$(growths)
deadline=$(($(fl_now_ms) + 15000))
while [ "$(growths)" -le "$before" ] && [ "$(fl_now_ms)" -lt $deadline ]; do sleep 0.005; done
killed=$(fl_now_ms)
fl_kill app
sleep 0.2
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
fl_log "recorded $((killed - started)) ms from F2; the status read last: $last_status"
fl_check_eq "the recording is left behind" "$recording" "$(fl_recording_files)"

fl_app_start again
fl_check "the next start asks" wait_question 15000
fl_check "the question's text" quiet fl_driver get "hwnd=$question" "=$QUESTION" class
fl_check "the question has a Yes and a No" has_yes_no "$question"
fl_driver click "hwnd=$question" '#6' >/dev/null # Yes

file=$FL_ARTEFACTS/recovered.gif
fl_save_as "$SAVE_TITLE" "$file" || fl_fatal "no save dialog after Yes"
fl_check "the recording is written" fl_wait_file "$file" || fl_finish
fl_check "status: saved" fl_wait_until 5 fl_status_is "文件已保存！"
fl_check_eq "the saved recording's file is gone" "" "$(fl_recording_files)"

read -r SCREEN_W SCREEN_H <<<"$(fl_driver screen-size)"
frames_out=$("$PYTHON" "$FRAMES" "$file" 0,0) || fl_check "Pillow reads the GIF to its end" false
printf '%s\n' "$frames_out" >"$file.frames.txt"
fl_check_eq "the frames are the whole screen" "size $SCREEN_W $SCREEN_H" "$(sed -n 1p <<<"$frames_out")"
fl_check_eq "the file ends with the trailer" 3b "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')"
frames=$(sed -n 's/^frames //p' <<<"$frames_out")
delays=$(awk 'NR > 2 { sum += $2 } END { print sum + 0 }' <<<"$frames_out")
fl_log "$frames frames; delays add up to $delays ms; $((killed - started)) ms from F2 to the kill"
fl_check "several frames ($frames)" test "${frames:-0}" -ge 6
fl_check "the GIF plays no longer than from F2 to the kill" test "$delays" -le $((killed - started))
# Frame k of the GIF is the k-th frame from its end that reached the file
# before the kill. From the 3rd frame on (the 1st is stored whole, and the
# 2nd may wait for it), each frame's delay is the time until the next one:
# the delays of frames 3 .. N-1 cover the time between the 3rd and the last
# frame's arrival up to less than one period either way. A period that no
# frame counted, a tick that came late, or a frame stored twice breaks it.
grown=$(awk '$2 > 0' "$growth")
count=$(grep -c . <<<"$grown")
timeline=$(awk -v n="${frames:-0}" -v g="$count" '
  NR == FNR { if (NR > 2) delay[$1 + 1] = $2; next }
  { arrival[FNR] = $1 }
  END {
    for (k = 1; k <= n; k++) {
      a = arrival[g - n + k]
      printf "frame %d delay %d arrived %s\n", k, delay[k], (g - n + k < 1) ? "?" : a - arrival[g - n + 3] " ms after the 3rd"
    }
  }' <(printf '%s\n' "$frames_out") <(printf '%s\n' "$grown"))
printf '%s\n' "$timeline" >"$file.timeline.txt"
if [ "${frames:-0}" -ge 6 ] && [ "$count" -ge "$((frames - 2))" ]; then
  span=$(($(sed -n "${count}p" <<<"$grown" | cut -d' ' -f1) -
    $(sed -n "$((count - frames + 3))p" <<<"$grown" | cut -d' ' -f1)))
  covered=$(awk -v n="$frames" 'NR > 4 && NR <= n + 1 { sum += $2 } END { print sum + 0 }' <<<"$frames_out")
  fl_log "frames 3 to $frames reached the file over $span ms; their delays (but the last's) add up to $covered ms"
  fl_check "the delays cover the time recorded up to less than one period (frames 3 to $frames: $covered ms of $span ms)" \
    test $((covered - span)) -lt $TICK_MS -a $((span - covered)) -lt $TICK_MS ||
    fl_log "$timeline"
else
  fl_check "the frames reached the file as writes of their own ($count writes, $frames frames)" false
  fl_log "$timeline"
fi

fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the program ends" fl_wait_exit again 10
fl_check_eq "exit code" 0 "${FL_EXIT[again]:-still running}"

fl_app_start last
fl_check "a start with nothing left asks nothing" asks_nothing 3000
fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the last start ends" fl_wait_exit last 10
fl_finish
