#!/usr/bin/env bash
# Damaged recording files at start-up never stop the program. Before the
# start, the recording folder holds: a recording whose last frame head
# claims 65535 x 65535 pixels over 35 KB of codes (what a 32-bit program
# has no memory for), a recording whose frame really stands for 65535 x
# 65535 pixels, a file that is no picture, and one whose name is not UTF-8.
# The program starts, its window answers at once, and the two recordings
# are offered in turn: the first saves its sound frames, byte for byte; No
# removes the second. Nothing is left in the folder.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
fl_test_begin

PYTHON=$FL_PYTHON
SAVE_TITLE=保存录象图片
QUESTION=发现上次未保存的录制,是否现在保存？

quiet() { "$@" >/dev/null 2>&1; }
count_is() { [ "$("${@:2}" | grep -c .)" -eq "$1" ]; }
# The question is shown within MS; sets question to its handle.
wait_question() { question=$(fl_driver wait-window "信息：" "$1" 2>/dev/null); }
# Everything in the recording folder, recording files or not.
folder_files() { find "$folder" -type f 2>/dev/null; }

fl_check_eq "no recording is left from before" "" "$(fl_recording_files)"
# The user's temporary folder as the program finds it (%TEMP%).
temp=$(timeout 30 "$FL_WINE" cmd.exe /c "echo %TEMP%" 2>/dev/null </dev/null | tr -d '\r')
temp=$(timeout 30 "$FL_WINE" winepath.exe -u "$temp" 2>/dev/null </dev/null)
[ -n "$temp" ] && [ -d "$temp" ] || fl_fatal "no temporary folder in the prefix: '$temp'"
folder=$temp/Framelark
mkdir -p "$folder"
sound=$FL_ARTEFACTS/sound.gif

# recording-1-huge-head.gif: a sound frame, then the damaged head. Its sound
# part goes to $sound, as the program must save it (with the trailer).
# recording-2-gigapixels.gif: a sound frame, then one of 65535 x 65535.
"$PYTHON" - "$folder" "$sound" <<'PY' || fl_fatal "cannot write the damaged files"
import os, random, struct, sys
folder, sound_path = sys.argv[1], sys.argv[2]

def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        piece = data[i:i + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out + b"\0")

def frame(width, height, codes):
    return b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + sub_blocks(codes)

class Codes:
    def __init__(self):
        self.value, self.bits, self.width, self.next, self.first = 0, 0, 3, 6, True
        self.out = bytearray()
    def put(self, code):
        self.value |= code << self.bits
        self.bits += self.width
        while self.bits >= 8:
            self.out.append(self.value & 0xFF)
            self.value >>= 8
            self.bits -= 8
    def code(self, code):
        self.put(code)
        if self.first:
            self.first = False
            return
        if self.next < 4096:
            self.next += 1
        if self.next >= (1 << self.width) and self.width < 12:
            self.width += 1
    def end(self):
        self.put(5)
        if self.bits:
            self.out.append(self.value & 0xFF)
        return bytes(self.out)

def filling(pixels):
    # Each new code one longer than the last, then the longest again.
    c = Codes()
    c.put(4)
    c.code(1)
    count = 1
    while c.next < 4096 and count + c.next - 4 <= pixels:
        count += c.next - 4
        c.code(c.next)
    while count + 4091 <= pixels:
        c.code(4095)
        count += 4091
    rest = pixels - count
    if rest == 1:
        c.code(1)
    elif rest > 1:
        c.code(rest + 4)
    return c.end()

head = b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
one = Codes(); one.put(4); one.code(1)
sound = head + frame(1, 1, one.end())
random.seed(7)
noise = bytes(random.randrange(256) for _ in range(35000))
with open(os.path.join(folder, "recording-1-huge-head.gif"), "wb") as f:
    f.write(sound + frame(65535, 65535, noise))
with open(sound_path, "wb") as f:
    f.write(sound + b";")
with open(os.path.join(folder, "recording-2-gigapixels.gif"), "wb") as f:
    f.write(sound + frame(65535, 65535, filling(65535 * 65535)))
with open(os.path.join(folder, "recording-3-no-picture.gif"), "wb") as f:
    f.write(b"hello")
with open(os.path.join(folder.encode(), b"recording-4-\xff\xfe.gif"), "wb") as f:
    f.write(b"GIF89a")
PY
touch -d '-3 minutes' "$folder/recording-1-huge-head.gif"
touch -d '-2 minutes' "$folder/recording-2-gigapixels.gif"
fl_log "files left: $(folder_files | tr '\n' ' ')"

fl_app_start app
started=$(fl_now_ms)
status=$(fl_status)
fl_check "the window answers at once ($(($(fl_now_ms) - started)) ms)" \
  test -n "$status" -a $(($(fl_now_ms) - started)) -lt 3000
fl_check "the damaged recording is asked about soon" wait_question 8000
fl_log "asked after $(($(fl_now_ms) - started)) ms"
fl_check "the question's text" quiet fl_driver get "hwnd=$question" "=$QUESTION" class
fl_driver click "hwnd=$question" '#6' >/dev/null # Yes
file=$FL_ARTEFACTS/recovered.gif
fl_save_as "$SAVE_TITLE" "$file" || fl_fatal "no save dialog after Yes"
fl_check "the sound frames are written" fl_wait_file "$file"
fl_check "they are the sound part and the trailer, byte for byte" cmp -s "$sound" "$file"

fl_check "the recording of 65535 x 65535 pixels is asked about" wait_question 8000
fl_driver click "hwnd=$question" '#7' >/dev/null # No
fl_check "nothing is left in the recording folder" fl_wait_until 10 count_is 0 folder_files
fl_log "left: $(folder_files | tr '\n' ' ')"
fl_check "the window still answers" test -n "$(fl_status)"
fl_driver post-close "$FL_TITLE" >/dev/null
fl_check "the program ends" fl_wait_exit app 10
fl_check_eq "exit code" 0 "${FL_EXIT[app]:-still running}"
find "$folder" -type f -delete 2>/dev/null
fl_finish
