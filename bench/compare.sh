#!/usr/bin/env bash
# Records a few real clips and compares gifbench with ffmpeg (two passes,
# palettegen stats_mode=diff + paletteuse) and ImageMagick -layers Optimize
# followed by gifsicle -O3: bytes, seconds, peak memory and mean PSNR of the
# decoded frames against the sources.
#
# usage: bench/compare.sh [WORK_DIR]     (FRAMES=40 by default; REUSE_CLIPS=1
#        encodes the clips already in WORK_DIR/clips again without recording;
#        BASELINE_REV=<commit> adds rows for the writer of that commit, built
#        with this gifbench.cpp, so that a change is measured in the same run)
# Clips are written under WORK_DIR (default /tmp/framelark-bench), the table
# to WORK_DIR/results.md and to the screen.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=${1:-/tmp/framelark-bench}
FRAMES=${FRAMES:-40}
PY=/usr/bin/python3

need=()
for p in ffmpeg gifsicle imagemagick xvfb xterm x11-apps x11-utils x11-xserver-utils xdotool xfonts-base time \
         python3-pil python3-numpy python3-tk fonts-dejavu-core cmake ninja-build pngquant; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -q
  apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${need[@]}"
fi

# ImageMagick's own convert, not a stand-in earlier in PATH.
CONVERT=/usr/bin/convert
BUILD=${BUILD:-$ROOT/build/gifbench}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target gifbench -j2 >/dev/null
GIFBENCH=$BUILD/bench/gifbench
mkdir -p "$WORK"
BASELINE=""
if [ -n "${BASELINE_REV:-}" ]; then
  # The writer as it was at BASELINE_REV, driven by today's gifbench.cpp.
  src=$WORK/baseline-src
  rm -rf "$src"
  mkdir -p "$src/bench"
  git -C "$ROOT" archive "$BASELINE_REV" gif | tar -x -C "$src"
  cp "$ROOT/bench/gifbench.cpp" "$src/bench/"
  BASELINE=$WORK/gifbench-baseline
  c++ -std=c++17 -O2 -DNDEBUG -I"$src" "$src"/gif/*.cpp "$src/bench/gifbench.cpp" -o "$BASELINE"
fi
TOOLS=$ROOT/bench/screen_tools.py

CLIPS=$WORK/clips
OUT=$WORK/out
rm -rf "$OUT"
mkdir -p "$OUT"
if [ "${REUSE_CLIPS:-0}" != 1 ] || [ ! -d "$CLIPS/plasma" ]; then
rm -rf "$CLIPS" "$WORK/pngquant"
mkdir -p "$CLIPS"

# --- Screen clips under a virtual X server ---------------------------------
DISPLAY_NUM=:97
export DISPLAY=$DISPLAY_NUM
XVFB=""
start_x() {  # a fresh virtual screen for each clip
  Xvfb $DISPLAY_NUM -screen 0 1280x800x24 -br -noreset -nolisten tcp >/dev/null 2>&1 &
  XVFB=$!
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
stop_x() {
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  wait "$XVFB" 2>/dev/null || true
  XVFB=""
}
trap 'stop_x; jobs -p | xargs -r kill 2>/dev/null || true' EXIT

grab() {  # grab FILE: the whole screen as a 24-bit bitmap file
  xwd -root -silent | $CONVERT xwd:- -type TrueColor "BMP3:$1"
}

with_pointer() {  # with_pointer FILE: draws the arrow where the pointer is, as the recorder does
  local X Y
  eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=')"
  $PY "$TOOLS" cursor "$1" "${X:-0}" "${Y:-0}"
}

record() {  # record NAME DELAY STEP_COMMAND [AFTER_GRAB]: grab FRAMES frames, running STEP between grabs
  local dir=$CLIPS/$1 delay=$2 step=$3 after=${4:-}
  mkdir -p "$dir"
  : >"$dir/delays.txt"
  for i in $(seq 0 $((FRAMES - 1))); do
    eval "$step $i" || true
    sleep 0.25
    local file
    file=$(printf '%s/%04d.bmp' "$dir" "$i")
    grab "$file"
    [ -z "$after" ] || $after "$file"
    echo "$delay" >>"$dir/delays.txt"
  done
}

# Terminal: text typed and listed in an xterm.
cat >"$WORK/typing.sh" <<'TYPING'
#!/usr/bin/env bash
text="framelark records the screen into small, sharp animated pictures. "
while true; do
  for ((i = 0; i < ${#text}; i++)); do printf '%s' "${text:i:1}"; sleep 0.05; done
  echo; ls -l /usr/bin | head -n 6; sleep 0.3
done
TYPING
chmod +x "$WORK/typing.sh"
start_x
xterm -geometry 120x45+10+10 -bg white -fg black -e "$WORK/typing.sh" &
TERM_PID=$!
sleep 1
record terminal 30 ":"
kill $TERM_PID 2>/dev/null || true
stop_x

# Desktop: photo-like wallpaper, a clock, and a window moving across it.
$PY "$ROOT/bench/make_clips.py" "$WORK/gen" 1 >/dev/null
$CONVERT "$WORK/gen/wallpaper/0000.bmp" -resize 1280x800! "$WORK/wall.png"
start_x
display -window root "$WORK/wall.png" &
sleep 1
xclock -geometry 160x160+1100+20 -update 1 &
xterm -T framelark-moving -geometry 70x20+100+100 -e "top -d 0.5" &
MOVE_PID=$!
WIN=""
for _ in $(seq 50); do
  WIN=$(xdotool search --name framelark-moving 2>/dev/null | head -n1 || true)
  [ -n "$WIN" ] && break
  sleep 0.2
done
move_step() { [ -n "$WIN" ] && xdotool windowmove "$WIN" $((100 + 17 * $1)) $((100 + 7 * $1)); }
record desktop 30 move_step
kill $MOVE_PID 2>/dev/null || true
stop_x

# Dialogs: message boxes and a calculator coming and going on a flat desktop.
start_x
xsetroot -solid '#3a6ea5'
xcalc -geometry +700+150 &
CALC=$!
dialog_step() {
  local i=$1
  if [ $((i % 5)) -eq 0 ]; then
    xmessage -geometry +$((100 + 20 * i))+$((200 + 5 * i)) -buttons OK,Cancel \
      "Save changes to recording $i before closing?" &
    DIALOG_PIDS="${DIALOG_PIDS:-} $!"
  fi
  if [ $((i % 5)) -eq 3 ]; then
    for p in ${DIALOG_PIDS:-}; do kill "$p" 2>/dev/null || true; done
    DIALOG_PIDS=""
  fi
}
record dialogs 30 dialog_step
for p in ${DIALOG_PIDS:-}; do kill "$p" 2>/dev/null || true; done
kill $CALC 2>/dev/null || true
stop_x

# --- Screen clips with more than 256 colours per frame -----------------------
# Anti-aliased text and gradient wallpapers: what most recordings show.
$PY "$TOOLS" gradient "$WORK/gradient.png" 1280 800

# Terminal with an anti-aliased TrueType font: a coloured prompt, commands
# typed, coloured listings, and output long enough to scroll.
cat >"$WORK/typing-aa.sh" <<'TYPING'
#!/usr/bin/env bash
prompt() { printf '\033[1;32muser@framelark\033[0m:\033[1;34m~/src\033[0m$ '; }
type_out() { local t=$1; for ((i = 0; i < ${#t}; i++)); do printf '%s' "${t:i:1}"; sleep 0.04; done; echo; }
while true; do
  prompt; type_out "ls -l --color=always /usr/lib | head -n 12"
  ls -l --color=always /usr/lib | head -n 12; sleep 0.4
  prompt; type_out "grep -n --color=always 'frame' notes.txt"
  for i in $(seq 1 9); do
    printf '%d:\033[1;31mframe\033[0m %s stored as the rectangle that changed, delay %d\n' \
      "$i" "$((i * 37))" "$((i * 3))"
  done
  sleep 0.4
  prompt; type_out "make -j2 2>&1 | tail"
  for i in $(seq 1 6); do printf '[%2d/14] \033[32mBuilding CXX object\033[0m gif/stage_%d.cpp.o\n' "$i" "$i"; sleep 0.1; done
  sleep 0.3
done
TYPING
chmod +x "$WORK/typing-aa.sh"
start_x
xterm -geometry 110x40+10+10 -fa 'DejaVu Sans Mono' -fs 11 -bg white -fg '#202020' \
  -e "$WORK/typing-aa.sh" &
TERM_PID=$!
sleep 1.5
record terminal-aa 30 ":"
kill $TERM_PID 2>/dev/null || true
stop_x

# Desktop: gradient wallpaper, a still terminal with anti-aliased text, a
# small anti-aliased clock; only the pointer and the clock move.
start_x
display -window root "$WORK/gradient.png" &
sleep 1
xclock -geometry 96x96+1170+14 -update 1 -render -bg '#f0f0f0' &
xterm -geometry 72x18+160+140 -fa 'DejaVu Sans Mono' -fs 10 -bg white -fg '#202020' \
  -e "bash -c 'ls -l --color=always /usr/share | head -n 16; sleep 600'" &
STILL_PID=$!
sleep 1.5
pointer_step() {  # a pointer drifting across the desktop, now and then resting
  local i=$1
  [ $((i % 9)) -ge 7 ] && return 0
  xdotool mousemove $((200 + 23 * i + (i % 4) * 9)) $((520 - 6 * i + (i % 3) * 11))
}
record desktop-pointer 30 pointer_step with_pointer
kill $STILL_PID 2>/dev/null || true
stop_x

# Dialogs with anti-aliased text opening and closing over a gradient.
start_x
display -window root "$WORK/gradient.png" &
sleep 1
aa_dialog_step() {
  local i=$1
  if [ $((i % 5)) -eq 0 ]; then
    $PY "$TOOLS" dialog $((120 + 23 * i)) $((140 + 9 * i)) "Unsaved recording" \
      "Save changes to recording $i before closing? Your frames are lost if you do not save them." &
    DIALOG_PIDS="${DIALOG_PIDS:-} $!"
  fi
  if [ $((i % 5)) -eq 3 ]; then
    for p in ${DIALOG_PIDS:-}; do kill "$p" 2>/dev/null || true; done
    DIALOG_PIDS=""
  fi
}
record dialogs-aa 30 aa_dialog_step
for p in ${DIALOG_PIDS:-}; do kill "$p" 2>/dev/null || true; done
DIALOG_PIDS=""
stop_x

# --- Generated colourful clips ---------------------------------------------
$PY "$ROOT/bench/make_clips.py" "$CLIPS" "$FRAMES" >/dev/null
fi

# --- Encoders ----------------------------------------------------------------
measure() {  # measure LOG CMD...: appends "cpu_seconds wall_seconds peak_kb" of CMD to LOG
  local log=$1
  shift
  /usr/bin/time -f "%U %S %e %M" -o "$log.t" "$@" >/dev/null 2>"$log.err"
  awk '{ printf "%.2f %.2f %d\n", $1 + $2, $3, $4 }' "$log.t" >>"$log"
}

sum_log() {  # CPU seconds and wall seconds summed, peak memory maximum
  awk '{ c += $1; w += $2; if ($3 > m) m = $3 } END { printf "%.2f %.2f %.1f", c, w, m / 1024 }' "$1"
}

row() {  # row CLIP TOOL GIF LOG
  local bytes psnr
  bytes=$(stat -c %s "$3")
  psnr=$($PY "$ROOT/bench/psnr.py" "$3" "$CLIPS/$1")
  read -r cpu wall peak <<<"$(sum_log "$4")"
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$2" "$bytes" "$cpu" "$wall" "$peak" \
    "${psnr%% *}"
}

RESULTS=$WORK/results.md
{
  echo "| clip | tool | bytes | CPU s | wall s | peak MB | mean PSNR dB |"
  echo "| --- | --- | ---: | ---: | ---: | ---: | ---: |"
} >"$RESULTS"

export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1
for clip in ${CLIP_LIST:-terminal desktop dialogs terminal-aa desktop-pointer dialogs-aa plasma wallpaper}; do
  dir=$CLIPS/$clip
  delay=$(head -n1 "$dir/delays.txt")
  fps="100/$delay"
  o=$OUT/$clip
  mkdir -p "$o"
  rm -f "$o"/*.log

  measure "$o/gifbench.log" "$GIFBENCH" "$dir" "$o/gifbench.gif"
  [ -z "$BASELINE" ] || measure "$o/baseline.log" "$BASELINE" "$dir" "$o/baseline.gif"

  measure "$o/ffmpeg.log" ffmpeg -v error -y -threads 1 -filter_threads 1 -framerate "$fps" \
    -i "$dir/%04d.bmp" -vf palettegen=stats_mode=diff "$o/palette.png"
  measure "$o/ffmpeg.log" ffmpeg -v error -y -threads 1 -filter_threads 1 -framerate "$fps" \
    -i "$dir/%04d.bmp" -i "$o/palette.png" -lavfi paletteuse "$o/ffmpeg.gif"

  measure "$o/magick.log" $CONVERT -delay "$delay" "$dir"/*.bmp -layers Optimize "$o/magick.gif"
  measure "$o/magick.log" gifsicle -O3 "$o/magick.gif" -o "$o/magick-gifsicle.gif"

  row "$clip" gifbench "$o/gifbench.gif" "$o/gifbench.log" | tee -a "$RESULTS"
  [ -z "$BASELINE" ] ||
    row "$clip" "gifbench $BASELINE_REV" "$o/baseline.gif" "$o/baseline.log" | tee -a "$RESULTS"
  row "$clip" "ffmpeg 2-pass" "$o/ffmpeg.gif" "$o/ffmpeg.log" | tee -a "$RESULTS"
  row "$clip" "magick+gifsicle -O3" "$o/magick-gifsicle.gif" "$o/magick.log" | tee -a "$RESULTS"
done

# --- Palettes against pngquant ------------------------------------------------
# Every frame the writer quantises with a palette of its own: that palette
# (nearest colours, no dithering) against `pngquant --speed 1 --nofs 256` on
# the same pixels, in PSNR over those pixels (bench/palette_ref.py).
if [ "${SKIP_PNGQUANT:-0}" != 1 ]; then
  {
    echo
    echo "Palettes against pngquant --speed 1 --nofs 256 (frames quantised with a palette of their own):"
    echo
    echo "| clip | writer | frames | writer dB | pngquant dB | worst frame dB | mean difference dB | frames < 255 colours | worst frame dB, pngquant as many colours |"
    echo "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
  } | tee -a "$RESULTS"
  for clip in ${CLIP_LIST:-terminal desktop dialogs terminal-aa desktop-pointer dialogs-aa plasma wallpaper}; do
    dir=$CLIPS/$clip
    o=$OUT/$clip
    "$GIFBENCH" --verbose "$dir" >"$o/gifbench.verbose"
    args=("$o/gifbench.gif" "$o/gifbench.verbose")
    names=gifbench
    if [ -n "$BASELINE" ]; then
      "$BASELINE" --verbose "$dir" >"$o/baseline.verbose"
      args+=("$o/baseline.gif" "$o/baseline.verbose")
      names="gifbench,gifbench $BASELINE_REV"
    fi
    $PY "$ROOT/bench/palette_ref.py" "$dir" "${args[@]}" --names "$names" \
      --pngquant-cache "$WORK/pngquant/$clip" --frames-out "$o/palettes.txt" |
      while read -r line; do
        name=${line%% frames=*}
        v() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$line"; }
        printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$clip" "$name" "$(v frames)" \
          "$(v writer_db)" "$(v pngquant_db)" "$(v worst_diff)" "$(v mean_diff)" \
          "$(v small_tables)" "$(v worst_same_size)"
      done | tee -a "$RESULTS"
  done
fi

[ "${SKIP_SYNTHETIC:-0}" = 1 ] && exit 0
echo
echo "Synthetic 1920x1080 screen recording, 200 and 2000 frames:" | tee -a "$RESULTS"
for bench in "$GIFBENCH" $BASELINE; do
  [ "$bench" = "$GIFBENCH" ] || echo "- the writer of $BASELINE_REV:" | tee -a "$RESULTS"
  for n in 200 2000; do
    echo "- $n frames: $("$bench" --synthetic $n "$OUT/synthetic.gif" | tail -n1)" | tee -a "$RESULTS"
  done
  echo "- changed frame:" | tee -a "$RESULTS"
  "$bench" --frame-time "$OUT/frame.gif" | head -n2 | sed 's/^/  - /' | tee -a "$RESULTS"
done
echo "Results in $RESULTS"
