#!/usr/bin/env bash
# Windows ends the session while a recording runs: the program lets the
# session end at once, asks nothing, and its process goes; the recording's
# file stays with every frame counted so far. The next start asks whether
# to save it, and Yes with the save dialog writes a GIF that Pillow reads to
# its end with at least those frames; nothing is left after the save.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
fl_test_begin

PYTHON=$FL_PYTHON
"$PYTHON" -c 'import PIL' 2>/dev/null || fl_fatal "needs Debian's python3-pil to read the GIFs"
FRAMES=$FL_HARNESS_DIR/gif_frames.py
SAVE_TITLE=保存录象图片
QUESTION=发现上次未保存的录制,是否现在保存？

quiet() { "$@" >/dev/null 2>&1; }
count_is() { [ "$("${@:2}" | grep -c .)" -eq "$1" ]; }
wait_question() { question=$(fl_driver wait-window "信息：" "$1" 2>/dev/null); }

fl_check_eq "no recording is left from before" "" "$(fl_recording_files)"
fl_app_start app
fl_animate_start anim --pos 40 40 360 260 --period 100

fl_key F2
fl_check "F2 starts: the first frame is counted" \
  fl_wait_until 10 fl_status_starts "[录制状态][F2]停止 [F3]暂停 [已录制"
fl_check "the recording has its file" fl_wait_until 5 count_is 1 fl_recording_files
recording=$(fl_recording_files)
sleep 3
counted=$(fl_frames_in "$(fl_status)")
fl_log "frames counted before the session's end: ${counted:-none}"

ended=$(fl_now_ms)
fl_end_session
fl_check_eq "no program held the session up (wineboot's exit code)" 0 "$?"
fl_log "the session's end took $(($(fl_now_ms) - ended)) ms"
fl_check "the program is ended with the session" fl_wait_exit app 15
fl_check_eq "its exit code" 0 "${FL_EXIT[app]:-still running}"
fl_wait_exit anim 15 || fl_kill anim
fl_check_eq "the recording is kept for the next start" "$recording" "$(fl_recording_files)"

fl_app_start again
fl_check "the next start asks" wait_question 15000
fl_check "the question's text" quiet fl_driver get "hwnd=$question" "=$QUESTION" class
fl_driver click "hwnd=$question" '#6' >/dev/null # Yes
file=$FL_ARTEFACTS/session_end.gif
fl_save_as "$SAVE_TITLE" "$file" || fl_fatal "no save dialog after Yes"
fl_check "the recording is written" fl_wait_file "$file" || fl_finish
fl_check "status: saved" fl_wait_until 5 fl_status_is "文件已保存！"
fl_check_eq "the saved recording's file is gone" "" "$(fl_recording_files)"

frames_out=$("$PYTHON" "$FRAMES" "$file" 0,0) || fl_check "Pillow reads the GIF to its end" false
frames=$(sed -n 's/^frames //p' <<<"$frames_out")
fl_log "$frames frames saved"
fl_check "every frame counted before the end is there ($frames of ${counted:-?})" \
  test "${frames:-0}" -ge "${counted:-1}" -a "${counted:-0}" -ge 2

fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the program ends" fl_wait_exit again 10
fl_check_eq "exit code" 0 "${FL_EXIT[again]:-still running}"
fl_finish
