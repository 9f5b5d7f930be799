#!/usr/bin/env bash
# How far lossy coding gets the screen clips with more than 256 colours from
# a run of compare.sh: gifsicle -O3 --lossy=N on gifbench's GIF and on
# ffmpeg's, bytes as a share of ffmpeg two-pass's bytes and mean PSNR.
#
# usage: bench/bounds.sh [WORK_DIR]    (the WORK_DIR of an earlier
#        compare.sh run; CLIP_LIST and LOSSY name other clips and levels)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=${1:-/tmp/framelark-bench}
PY=/usr/bin/python3
CLIP_LIST=${CLIP_LIST:-"terminal-aa desktop-pointer dialogs-aa"}
LOSSY=${LOSSY:-"5 10 20 40"}
command -v gifsicle >/dev/null || { echo "bounds.sh: needs gifsicle (compare.sh installs it)" >&2; exit 2; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# row NAME GIF: one line of the table for $clip against $reference bytes.
row() {
  local bytes psnr
  bytes=$(stat -c %s "$2")
  psnr=$($PY "$ROOT/bench/psnr.py" "$2" "$WORK/clips/$clip")
  awk -v c="$clip" -v n="$1" -v b="$bytes" -v r="$reference" -v p="${psnr%% *}" \
    'BEGIN { printf "| %s | %s | %d | %.3f | %s |\n", c, n, b, b / r, p }'
}

echo "| clip | GIF | bytes | x ffmpeg | mean PSNR dB |"
echo "| --- | --- | ---: | ---: | ---: |"
for clip in $CLIP_LIST; do
  out=$WORK/out/$clip
  [ -f "$out/ffmpeg.gif" ] && [ -f "$out/gifbench.gif" ] || {
    echo "bounds.sh: no GIFs of $clip in $out (run compare.sh first)" >&2
    continue
  }
  reference=$(stat -c %s "$out/ffmpeg.gif")
  row "ffmpeg 2-pass" "$out/ffmpeg.gif"
  row "gifbench" "$out/gifbench.gif"
  for level in $LOSSY; do
    for tool in gifbench ffmpeg; do
      gifsicle -O3 --lossy="$level" "$out/$tool.gif" -o "$TMP/$tool-$level.gif" 2>/dev/null
      row "$tool + gifsicle --lossy=$level" "$TMP/$tool-$level.gif"
    done
  done
done
