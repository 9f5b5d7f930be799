#!/usr/bin/env bash
# A saved recording is never offered: a few seconds of full-screen
# recording, F2 stops it and the save dialog writes it; its recording file
# stays for the save button. The program is then ended by force, as the
# task manager or a crash ends it. The next start asks nothing, and the
# recording file is gone.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
fl_test_begin

SAVE_TITLE=保存录象图片
SAVED_STATUS="文件已保存！"

count_is() { [ "$("${@:2}" | grep -c .)" -eq "$1" ]; }
asks_nothing() { ! fl_driver wait-window "信息：" "$1" >/dev/null 2>&1; }

fl_check_eq "no recording is left from before" "" "$(fl_recording_files)"
fl_app_start app
fl_xdo mousemove --sync 900 120
fl_key F2
fl_check "F2 starts: the first frame is counted" \
  fl_wait_until 10 fl_status_starts "[录制状态][F2]停止 [F3]暂停 [已录制"
fl_check "the recording has its file" fl_wait_until 5 count_is 1 fl_recording_files
recording=$(fl_recording_files)
sleep 2
fl_key F2
file=$FL_ARTEFACTS/saved.gif
fl_save_as "$SAVE_TITLE" "$file" || fl_fatal "F2 opened no save dialog"
fl_check "the recording is written" fl_wait_file "$file" || fl_finish
fl_check "status: saved" fl_wait_until 5 fl_status_is "$SAVED_STATUS"
fl_check_eq "the recording file stays for the save button" "$recording" "$(fl_recording_files)"
fl_check_eq "the saved picture ends with its trailer" 3b \
  "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')"

# The task manager's way: the process ends at once, nothing of it runs.
sleep 1
fl_kill app
fl_check_eq "the recording file is left behind" "$recording" "$(fl_recording_files)"

fl_app_start again
fl_check "the next start asks nothing" asks_nothing 4000
fl_check "the saved recording's file is gone" fl_wait_until 5 count_is 0 fl_recording_files
fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the program ends" fl_wait_exit again 10
fl_check_eq "exit code" 0 "${FL_EXIT[again]:-still running}"
fl_finish
