#!/usr/bin/env bash
# Windows ends the session after the user saved a recording: the program
# lets the session end at once and asks nothing, and the saved recording's
# file goes with the program, not at some later start. The next start asks
# nothing.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
fl_test_begin

SAVE_TITLE=保存录象图片
count_is() { [ "$("${@:2}" | grep -c .)" -eq "$1" ]; }
asks_nothing() { ! fl_driver wait-window "信息：" "$1" >/dev/null 2>&1; }

fl_check_eq "no recording is left from before" "" "$(fl_recording_files)"
fl_app_start app
fl_key F2
fl_check "F2 starts: the first frame is counted" \
  fl_wait_until 10 fl_status_starts "[录制状态][F2]停止 [F3]暂停 [已录制"
fl_check "the recording has its file" fl_wait_until 5 count_is 1 fl_recording_files
sleep 1
fl_key F2
file=$FL_ARTEFACTS/saved.gif
fl_save_as "$SAVE_TITLE" "$file" || fl_fatal "no save dialog after the second F2"
fl_check "the recording is written" fl_wait_file "$file" || fl_finish
fl_check "status: saved" fl_wait_until 5 fl_status_is "文件已保存！"
fl_check "the file stays for the save button" count_is 1 fl_recording_files

fl_end_session
fl_check_eq "no program held the session up (wineboot's exit code)" 0 "$?"
fl_check "the program is ended with the session" fl_wait_exit app 15
fl_check_eq "its exit code" 0 "${FL_EXIT[app]:-still running}"
fl_check_eq "no recording file is left" "" "$(fl_recording_files)"
fl_check "the saved file is untouched" test -s "$file"

fl_app_start again
fl_check "the next start asks nothing" asks_nothing 3000
fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the program ends" fl_wait_exit again 10
fl_check_eq "exit code" 0 "${FL_EXIT[again]:-still running}"
fl_finish
