#!/usr/bin/env bash
# F2 under the program's modal windows starts nothing: under the message box
# of a refused start it opens no second box, under the about box it starts
# no recording, and under the close question it starts none that a Yes would
# then drop. Once the window is answered, F2 works as before.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
fl_test_begin

SAVE_TITLE=保存录象图片
boxes() { fl_driver windows | awk -F '\t' '$8 == "信息：" { print $1 }'; }
count_is() { [ "$("${@:2}" | grep -c .)" -eq "$1" ]; }
idle() { [ "$(fl_get "$FL_TITLE" 图形按钮_开始 enabled)" = 1 ]; }
# F2 twice, then a moment for whatever it would do.
press_f2() {
  fl_key F2
  sleep 0.3
  fl_key F2
  sleep 1.5
}
quiet() { "$@" >/dev/null 2>&1; }
answer() { fl_driver click "hwnd=$1" "$2" >/dev/null; }
# F2 stops the recording; its save dialog is cancelled with Escape once it
# has the focus.
stop_and_cancel() {
  local dialog
  sleep 1
  fl_key F2
  dialog=$(fl_save_dialog "$SAVE_TITLE") || fl_fatal "no save dialog after F2"
  fl_focus_name_field "$dialog"
  fl_key Escape
  fl_check "Escape closes the dialog" fl_driver wait-gone "$SAVE_TITLE" 5000
  fl_check "status: not saved" fl_wait_until 5 fl_status_is "录制文件未保存,请注意保存！"
}

fl_app_start app

# A refused start: region mode without a region.
fl_app_click 单选框_区域 >/dev/null
fl_key F2
fl_check "the refused start shows its box" fl_wait_until 10 count_is 1 boxes
box=$(boxes)
fl_check "its text" quiet fl_get "hwnd=$box" "=请选择录制区域,点击十字图形进行选择！" class
press_f2
fl_check "F2 under it opens no second box" count_is 1 boxes
answer "$box" '#1' # OK
fl_check "OK closes it" fl_wait_until 5 count_is 0 boxes
fl_app_click 单选框_全屏 >/dev/null

# The about box.
fl_app_click 图形按钮_关于 >/dev/null
fl_check "the about box shows" fl_wait_until 10 count_is 1 boxes
box=$(boxes)
press_f2
fl_check "F2 under the about box starts no recording" idle
fl_check "and opens nothing" count_is 1 boxes
answer "$box" '#1' # OK
fl_check "OK closes it" fl_wait_until 5 count_is 0 boxes

# A recording stopped and not saved, then the close question.
fl_key F2
fl_check "F2 starts" fl_wait_until 10 fl_status_starts "[录制状态]"
stop_and_cancel
fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "closing asks first" fl_wait_until 10 count_is 1 boxes
question=$(boxes)
press_f2
fl_check "F2 under the close question starts no recording" idle
fl_check_eq "the status is as it was" "录制文件未保存,请注意保存！" "$(fl_status)"
answer "$question" '#7' # No
fl_check "No closes the question" fl_wait_until 5 count_is 0 boxes

# Answered: F2 starts again.
fl_key F2
fl_check "F2 starts once the windows are answered" \
  fl_wait_until 10 fl_status_starts "[录制状态]"
stop_and_cancel
fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "closing asks again" fl_wait_until 10 count_is 1 boxes
answer "$(boxes)" '#6' # Yes
fl_check "the program ends" fl_wait_exit app 10
fl_check_eq "exit code" 0 "${FL_EXIT[app]:-still running}"
fl_finish
