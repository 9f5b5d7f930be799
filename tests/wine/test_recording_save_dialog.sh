#!/usr/bin/env bash
# F2 while the save dialog is open. A few seconds of full-screen recording
# while another program animates; F2 stops it and opens the save dialog; F2
# again while the dialog has the focus; then the path is typed and saved. No
# second recording starts behind the dialog or after it, and the file holds
# the whole recording that was stopped: its delays add up to its length and
# no frame shows the dialog.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
fl_test_begin

PYTHON=$FL_PYTHON
"$PYTHON" -c 'import PIL' 2>/dev/null || fl_fatal "needs Debian's python3-pil to read the GIFs"
GIF_FRAMES=$FL_HARNESS_DIR/gif_frames.py
SAVE_TITLE=保存录象图片
TICK_MS=500 # full screen: one capture period
STOPPED_STATUS="录制完毕,请注意保存文件！"

ANIM_X=40 ANIM_Y=40 ANIM_W=360 ANIM_H=260
REST_X=900 REST_Y=120

quiet() { "$@" >/dev/null; }


# A point (x y) of the dialog's rectangle X Y W H that neither the main
# window nor the other program covers: there the stopped recording shows the
# still desktop, and a recording made while the dialog is open shows it.
dialog_point() {
  local x=$1 y=$2 w=$3 h=$4 mx my mw mh px py
  read -r mx my mw mh <<<"$(fl_driver window-rect "$FL_TITLE")"
  for px in $((x + 12)) $((x + w / 2)) $((x + w - 12)); do
    for py in $((y + h - 12)) $((y + h / 2)) $((y + 40)); do
      if ! { [ $px -ge $mx ] && [ $px -lt $((mx + mw)) ] && [ $py -ge $my ] && [ $py -lt $((my + mh)) ]; } &&
        ! { [ $px -lt $((ANIM_X + ANIM_W)) ] && [ $py -lt $((ANIM_Y + ANIM_H)) ]; }; then
        echo "$px $py"
        return 0
      fi
    done
  done
  return 1
}

# No recording runs: the status keeps TEXT for a few capture periods (a
# recording would count its frames there) and the buttons are as when idle.
check_idle() {
  local when=$1 text=$2
  sleep 2
  fl_check_eq "$when: the status stays" "$text" "$(fl_status)"
  fl_check_eq "$when: start button enabled" 1 "$(fl_get "$FL_TITLE" 图形按钮_开始 enabled)"
  fl_check_eq "$when: stop button disabled" 0 "$(fl_get "$FL_TITLE" 图形按钮_停止 enabled)"
}

fl_app_start app
fl_animate_start anim --pos $ANIM_X $ANIM_Y $ANIM_W $ANIM_H --period 100
fl_check_eq "full-screen mode is checked" 1 "$(fl_get "$FL_TITLE" 单选框_全屏 checked)"

fl_xdo mousemove --sync $REST_X $REST_Y
started=$(fl_now_ms)
fl_key F2
fl_check "F2 starts: the first frame is counted" \
  fl_wait_until 10 fl_status_starts "[录制状态][F2]停止 [F3]暂停 [已录制"
sleep 2
recording_shot=$(fl_screenshot recording)
sleep 2
counted=$(fl_frames_in "$(fl_status)")
stopped=$(fl_now_ms)
fl_key F2

dialog=$(fl_save_dialog "$SAVE_TITLE") || fl_fatal "no save dialog after F2"
fl_focus_name_field "$dialog"
fl_check_eq "the stop's status while the dialog is open" "$STOPPED_STATUS" "$(fl_status)"
read -r QX QY <<<"$(dialog_point $(fl_driver window-rect "hwnd=$dialog"))" ||
  fl_fatal "the save dialog lies under the other windows"
DESK_COLOUR=$(fl_pixel "$recording_shot" "$QX" "$QY")
DIALOG_COLOUR=$(fl_pixel "$(fl_screenshot dialog)" "$QX" "$QY")
fl_check "the dialog at ($QX, $QY) looks unlike the desktop ($DIALOG_COLOUR, $DESK_COLOUR)" \
  eval '! fl_near "$DIALOG_COLOUR" "$DESK_COLOUR"'

fl_key F2
check_idle "F2 inside the save dialog" "$STOPPED_STATUS"
fl_check "the save dialog is still open" quiet fl_driver wait-window "$SAVE_TITLE" 1000

file=$FL_ARTEFACTS/stopped.gif
fl_type_file_name "hwnd=$dialog" "$(fl_windows_path "$file")" ||
  fl_log "the name field never took the path"
fl_key Return
fl_check "the recording is written" fl_wait_file "$file" || fl_finish
fl_check "status: saved" fl_wait_until 10 fl_status_is "文件已保存！"
check_idle "after the save" "文件已保存！"

read_out=$("$PYTHON" "$GIF_FRAMES" "$file" "$QX,$QY") || fl_fatal "Pillow cannot read $file"
printf '%s\n' "$read_out" >"$file.frames.txt"
frames=$(sed -n 's/^frames //p' <<<"$read_out")
shows_dialog=0
while read -r index _ colour; do
  [[ $index =~ ^[0-9]+$ ]] || continue
  fl_near "$colour" "$DESK_COLOUR" || shows_dialog=$((shows_dialog + 1))
done <<<"$read_out"
fl_check_eq "no frame shows the save dialog: all were recorded before the stop" 0 "$shows_dialog"
delays=$(awk '$1 ~ /^[0-9]+$/ && NF >= 2 { sum += $2 } END { print sum + 0 }' <<<"$read_out")
recorded=$((stopped - started))
fl_log "recorded $recorded ms in ${counted:-?} counted frames; the file has $frames frames, delays $delays ms"
fl_check "the file has every frame counted before the stop ($frames >= ${counted:-?})" \
  test "${frames:-0}" -ge "${counted:-1}"
# What follows the last frame (less than a period) is not in the delays, nor
# is the way of the first F2 to the program (up to half a second on a busy
# machine).
fl_check "the delays add up to the time recorded, within one period" \
  test $((recorded - delays)) -ge 0 -a $((recorded - delays)) -le $((TICK_MS + 500))

# Saved: closing asks nothing.
fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "closes without a question" fl_wait_exit app 10
fl_check_eq "exit code" 0 "${FL_EXIT[app]:-still running}"

fl_finish
