#!/usr/bin/env bash
# Window mode on a program whose window grows and moves during the recording
# until more of it than the frame's width lies off the left edge of the
# screen, then wholly off it, then back: the recorder keeps running, and the
# save dialog that the stop opens writes a GIF that decodes, of the size the
# window had when the recording started.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/selection_common.sh"
fl_test_begin

PYTHON=$FL_PYTHON
"$PYTHON" -c 'import PIL' 2>/dev/null || fl_fatal "needs Debian's python3-pil to read the GIFs"

# The program lives and answers: no crash report (Wine's shows as "Program
# Error" and keeps the crashed process in its debugger), and a control of
# its window answers a message.
answers() {
  fl_driver wait-gone "Program Error" 0 2>/dev/null &&
    [ "$(fl_get "$FL_TITLE" 单选框_窗口 checked)" = 1 ]
}

fl_app_start app
# The program to record: a bare pop-up that animates.
ax=700 ay=100 aw=360 ah=220
fl_animate_start anim --pos $ax $ay $aw $ah --period 100

# Pick it: the window button, the crosshair, the mouse on the program, a
# click on the outline while it shows.
sel_click_control 单选框_窗口
fl_xdo mousemove --sync 300 700
sel_click_control 图片框_准心
main_enabled() { [ "$(fl_window "$FL_TITLE" enabled)" = 1 ]; }
fl_xdo mousemove --sync $((ax + aw / 2)) $((ay + ah / 2))
picked=0
for _ in $(seq 1 25); do
  sel_wait_shown_edge 3 || continue
  fl_xdo click 1
  # A click that landed on the outline ends the picking in the program's
  # own time; one that came while it was hidden leaves it going on.
  if fl_wait_until 3 main_enabled; then
    picked=1
    break
  fi
done
[ $picked = 1 ] || fl_fatal "the picking did not end"
fl_xdo mousemove --sync 1200 780  # away from the window's ways

fl_key F2
fl_check "F2 starts a recording" \
  fl_wait_until 10 fl_status_starts "[录制状态][F2]停止 [F3]暂停 [已录制"
sleep 1.5

# Larger and further left at each step: 700 pixels off the left edge is
# more than the frame's 360; then wholly off, off the top-left corner too,
# and back on the screen.
steps=(
  "400 120 600 320"
  "-200 140 900 500"
  "-700 150 900 500"
  "-880 150 900 500"
  "-1000 150 900 500"
  "-700 -400 900 500"
  "100 100 900 500"
)
for step in "${steps[@]}"; do
  # shellcheck disable=SC2086
  fl_driver move-window "$FL_ANIMATE_TITLE" $step || fl_fatal "cannot move the window to $step"
  fl_check_eq "the window lies at $step" "$step" "$(fl_driver window-rect "$FL_ANIMATE_TITLE")"
  sleep 1.2
  fl_check "the program answers with the window at $step" answers
done

fl_key F2
file=$(sel_save_in_dialog offscreen)
fl_check "the stop's save dialog writes the recording" test -n "$file" || fl_finish

frames_out=$("$PYTHON" "$FL_HARNESS_DIR/gif_frames.py" "$file" 10,10) ||
  fl_fatal "the GIF does not decode"
fl_check_eq "the frames have the window's size at the start" "size $aw $ah" \
  "$(head -n 1 <<<"$frames_out")"
frames=$(sed -n 's/^frames //p' <<<"$frames_out")
fl_check "several frames ($frames)" test "${frames:-0}" -ge 10
fl_check "the program still answers after the save" answers

fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the program ends" fl_wait_exit app 10
fl_check_eq "exit code" 0 "${FL_EXIT[app]:-}"
fl_finish
