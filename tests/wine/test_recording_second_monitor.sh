#!/usr/bin/env bash
# Window mode on a window of the second monitor, in a session of two monitors
# side by side (FL_MONITORS=2, a session of the test's own): the picker
# outlines the window there, the recording adds frames of it, and the GIF
# read back with Pillow shows the window's own changing pictures at its size.
set -u -o pipefail
export FL_MONITORS=2
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/selection_common.sh"
fl_test_begin

PYTHON=$FL_PYTHON
"$PYTHON" -c 'import PIL' 2>/dev/null || fl_fatal "needs Debian's python3-pil to read the GIFs"

read -r SCREEN_W SCREEN_H <<<"$(fl_driver screen-size)"
fl_check_eq "Wine sees two monitors side by side" \
  "$(printf '0 0 %s %s\n%s 0 %s %s' "$SCREEN_W" "$SCREEN_H" "$SCREEN_W" "$SCREEN_W" "$SCREEN_H")" \
  "$(fl_driver monitors)"

fl_app_start app
# The program to record, wholly on the second monitor, animating.
ax=$((SCREEN_W + 300)) ay=150 aw=360 ah=220
fl_animate_start anim --pos $ax $ay $aw $ah --period 100
fl_check_eq "the window lies on the second monitor" "$ax $ay $aw $ah" \
  "$(fl_driver window-rect "$FL_ANIMATE_TITLE")"

# Pick it: the window button, the crosshair, the mouse on the window, then
# clicks until one lands on the outline while it shows. Without a virtual
# desktop each hiding of the outline holds the program for a while, so the
# outline shows for only a short part of each flash; a click while it is
# hidden goes to the window itself, and the picking goes on.
sel_click_control 单选框_窗口
sel_click_control 图片框_准心
fl_xdo mousemove --sync $((ax + aw / 2)) $((ay + ah / 2))
picked=0
for _ in $(seq 1 12); do
  for _ in $(seq 1 15); do
    fl_xdo click 1
    sleep 0.1
  done
  if [ "$(fl_window "$FL_TITLE" enabled)" = 1 ]; then
    picked=1
    break
  fi
done
fl_check "a click on the outline of the window on the second monitor ends the picking" \
  test $picked = 1 || fl_finish
# The mouse rests on the primary monitor, away from the recorded window.
fl_xdo mousemove --sync 100 $((SCREEN_H - 100))

fl_app_click 图形按钮_开始 >/dev/null
fl_check "the recording adds frames of the window" \
  fl_wait_until 40 fl_status_starts "[录制状态][F2]停止 [F3]暂停 [已录制"
counted() { [ "$(fl_frames_in "$(fl_status)")" -ge 5 ] 2>/dev/null; }
fl_check "five frames or more are counted" fl_wait_until 60 counted
fl_app_click 图形按钮_停止 >/dev/null
# Without a window manager no one gives the dialog the X input focus, so
# the keys typed would go nowhere: it is given here.
file=$FL_ARTEFACTS/second_monitor.gif
fl_driver wait-window 保存录象图片 20000 >/dev/null || fl_fatal "no save dialog after the stop"
fl_xdo search --name '^保存录象图片$' windowfocus >/dev/null 2>&1 ||
  fl_log "the save dialog's X window was not found"
fl_save_as 保存录象图片 "$file" || fl_fatal "no save dialog after the stop"
fl_check "the stop's save dialog writes the recording" fl_wait_file "$file" 30 || fl_finish

# Points of the window's background that its bar and label leave alone most
# of the time, in frame coordinates.
frames_out=$("$PYTHON" "$FL_HARNESS_DIR/gif_frames.py" "$file" \
  $((aw * 3 / 4)),$((ah * 3 / 4)) $((aw / 4)),$((ah * 3 / 4))) ||
  fl_fatal "the GIF does not decode"
printf '%s\n' "$frames_out" >"$file.frames.txt"
fl_check_eq "the frames have the window's size" "size $aw $ah" "$(head -n 1 <<<"$frames_out")"
frames=$(sed -n 's/^frames //p' <<<"$frames_out")
fl_check "several frames ($frames)" test "${frames:-0}" -ge 5
# The window's own colours (its palette), and several of them: its pictures,
# not black, grey or the primary monitor's desktop.
palette="ff0000 00ff00 0000ff ffff00 ff00ff 00ffff ff8000 8000ff"
colours=$(awk 'NR > 2 { print $3; print $4 }' <<<"$frames_out" | sort -u)
of_the_window=0
for colour in $colours; do
  for p in $palette; do
    if fl_near "$colour" "$p"; then
      of_the_window=$((of_the_window + 1))
      break
    fi
  done
done
fl_log "colours in the frames: $(tr '\n' ' ' <<<"$colours")"
fl_check "the frames show the window's changing pictures ($of_the_window of its colours)" \
  test "$of_the_window" -ge 3

fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the program ends" fl_wait_exit app 10
fl_check_eq "exit code" 0 "${FL_EXIT[app]:-}"
fl_finish
