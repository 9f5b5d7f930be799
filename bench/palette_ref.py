#!/usr/bin/python3
"""The writer's palettes against pngquant's, frame by frame.

usage: palette_ref.py SOURCE_DIR OUT.gif VERBOSE.txt [VERBOSE2.txt OUT2.gif ...]
                      [--pngquant-cache DIR] [--frames-out FILE]

VERBOSE.txt is `gifbench --verbose SOURCE_DIR`'s output for the writer that
made OUT.gif. For every frame the writer quantised with a palette of its own
(not exact, not a reused palette), the pixels it built that palette from
(the frame's rectangle; only the changed pixels when the frame is stored
with transparency) are mapped to their nearest palette colour without
dithering, and the same pixels are quantised alone by
`pngquant --speed 1 --nofs 256` (unchanged pixels transparent, so that
pngquant, like the writer, leaves one index for them). PSNR of each over
those pixels. More writers (pairs of VERBOSE.txt and OUT.gif) are measured
on the frames of the first writer's list that they also quantise alone.

Prints one line per writer: frames, mean dB of the writer, mean dB of
pngquant, the worst and mean difference (writer minus pngquant), how many
of the frames the writer gave a palette of fewer than 255 colours, and the
worst difference against pngquant given as many colours as the writer used.
"""
import argparse
import glob
import math
import os
import re
import subprocess
import tempfile

import numpy as np
from PIL import Image

LINE = re.compile(
    r"^(\S+) rect=(\d+),(\d+) (\d+)x(\d+) (exact|quantised)( transparent)? colours=(\d+) "
    r"(local|global)-table=(\d+)( reused-palette)?"
)


def read_verbose(path):
    frames = []
    with open(path) as f:
        for line in f:
            m = LINE.match(line)
            if not m:
                continue
            frames.append({
                "file": m.group(1),
                "rect": tuple(int(m.group(k)) for k in (2, 3, 4, 5)),
                "quantised": m.group(6) == "quantised",
                "transparent": m.group(7) is not None,
                "colours": int(m.group(8)),
                "local": m.group(9) == "local",
                "reused": m.group(11) is not None,
            })
    return frames


def gif_tables(path):
    """The colour table each image of the GIF refers to, in image order."""
    data = open(path, "rb").read()
    pos = 13
    flags = data[10]
    global_table = None
    if flags & 0x80:
        n = 2 << (flags & 7)
        global_table = data[pos:pos + 3 * n]
        pos += 3 * n
    tables = []
    while pos < len(data):
        b = data[pos]
        if b == 0x3B:
            break
        if b == 0x21:
            pos += 2
            while data[pos] != 0:
                pos += data[pos] + 1
            pos += 1
        elif b == 0x2C:
            flags = data[pos + 9]
            pos += 10
            table = global_table
            if flags & 0x80:
                n = 2 << (flags & 7)
                table = data[pos:pos + 3 * n]
                pos += 3 * n
            tables.append(np.frombuffer(table, dtype=np.uint8).reshape(-1, 3).astype(np.int32))
            pos += 1  # LZW minimum code size
            while data[pos] != 0:
                pos += data[pos] + 1
            pos += 1
        else:
            raise ValueError("bad block in %s at %d" % (path, pos))
    return tables


def psnr(a, b):
    mse = float(np.mean((a.astype(np.int64) - b.astype(np.int64)) ** 2))
    return 99.0 if mse == 0 else min(99.0, 10 * math.log10(255 * 255 / mse))


def nearest_mapped(pixels, palette):
    """Each pixel's nearest palette colour (ties to the lowest index)."""
    packed = (pixels[:, 0].astype(np.int64) << 16) | (pixels[:, 1].astype(np.int64) << 8) | pixels[:, 2]
    unique, inverse = np.unique(packed, return_inverse=True)
    colours = np.stack([(unique >> 16) & 255, (unique >> 8) & 255, unique & 255], axis=1)
    best = np.empty(len(unique), dtype=np.int64)
    pal = palette.astype(np.int64)
    for start in range(0, len(unique), 8192):
        c = colours[start:start + 8192]
        d = ((c[:, None, :] - pal[None, :, :]) ** 2).sum(axis=2)
        best[start:start + 8192] = np.argmin(d, axis=1)
    return pal[best][inverse]


def frame_pixels(source_dir, frames, i):
    """The pixels frame i's palette was built from, and the RGBA picture for pngquant."""
    f = frames[i]
    x, y, w, h = f["rect"]
    cur = np.asarray(Image.open(os.path.join(source_dir, f["file"])).convert("RGB"), dtype=np.uint8)
    cur = cur[y:y + h, x:x + w]
    if f["transparent"] and i > 0:
        prev = np.asarray(Image.open(os.path.join(source_dir, frames[i - 1]["file"])).convert("RGB"),
                          dtype=np.uint8)[y:y + h, x:x + w]
        used = np.any(cur != prev, axis=2)
    else:
        used = np.ones((h, w), dtype=bool)
    rgba = np.dstack([cur, np.where(used, 255, 0).astype(np.uint8)])
    return cur, used, rgba


def pngquant_psnr(rgba, used, cache, colours=256):
    if cache and os.path.exists(cache):
        return float(open(cache).read())
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.png"), os.path.join(tmp, "out.png")
        Image.fromarray(rgba, "RGBA").save(src)
        subprocess.run(["pngquant", "--speed", "1", "--nofs", "--force", "--output", out, str(colours),
                        src], check=True)
        got = np.asarray(Image.open(out).convert("RGBA"), dtype=np.uint8)[:, :, :3]
    value = psnr(rgba[:, :, :3][used], got[used])
    if cache:
        with open(cache, "w") as f:
            f.write("%.4f\n" % value)
    return value


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("source_dir")
    ap.add_argument("pairs", nargs="+", help="OUT.gif VERBOSE.txt [OUT2.gif VERBOSE2.txt ...]")
    ap.add_argument("--pngquant-cache")
    ap.add_argument("--frames-out")
    ap.add_argument("--names", default="")
    args = ap.parse_args()
    pairs = [(args.pairs[k], args.pairs[k + 1]) for k in range(0, len(args.pairs), 2)]
    names = args.names.split(",") if args.names else ["writer %d" % k for k in range(len(pairs))]
    writers = []
    for gif, verbose in pairs:
        frames = read_verbose(verbose)
        tables = gif_tables(gif)
        if len(tables) != len(frames):
            raise SystemExit("%s: %d images but %d frames" % (gif, len(tables), len(frames)))
        writers.append((frames, tables))
    if args.pngquant_cache:
        os.makedirs(args.pngquant_cache, exist_ok=True)
    own = [i for i, f in enumerate(writers[0][0]) if f["quantised"] and not f["reused"]]
    rows = []
    results = [[] for _ in writers]
    for i in own:
        line = [writers[0][0][i]["file"]]
        ref = None
        for k, (frames, tables) in enumerate(writers):
            f = frames[i]
            if not f["quantised"] or f["reused"]:
                line.append("-")
                continue
            cur, used, rgba = frame_pixels(args.source_dir, frames, i)
            cache = None
            if args.pngquant_cache:
                x, y, w, h = f["rect"]
                cache = os.path.join(args.pngquant_cache, "%s-%d-%d-%d-%d-%d.txt" % (
                    f["file"], x, y, w, h, int(f["transparent"])))
            if ref is None or k == 0:
                ref = pngquant_psnr(rgba, used, cache)
            palette = tables[i][:f["colours"]]
            mine = psnr(cur[used], nearest_mapped(cur[used], palette))
            # A writer that chose a smaller table is also compared with
            # pngquant given as many colours (one more where pngquant keeps
            # an entry for the transparent pixels).
            same = ref
            if f["colours"] < 255:
                n = f["colours"] + (1 if f["transparent"] and i > 0 else 0)
                same_cache = cache[:-4] + "-%d.txt" % n if cache else None
                same = pngquant_psnr(rgba, used, same_cache, n)
            results[k].append((mine, ref, same))
            line.append("%.2f" % mine + ("" if same == ref else "(pngquant-%d=%.2f)" % (f["colours"], same)))
        rows.append("%s pngquant=%.2f %s" % (line[0], ref, " ".join(
            "%s=%s" % (names[k], v) for k, v in enumerate(line[1:]))))
    if args.frames_out:
        with open(args.frames_out, "w") as f:
            f.write("\n".join(rows) + "\n")
    for k, r in enumerate(results):
        if not r:
            print("%s frames=0" % names[k])
            continue
        d = [m - p for m, p, _ in r]
        same = [m - q for m, _, q in r]
        small = sum(1 for m, p, q in r if p != q)
        print("%s frames=%d writer_db=%.2f pngquant_db=%.2f worst_diff=%.2f mean_diff=%.2f "
              "small_tables=%d worst_same_size=%.2f" % (
                  names[k], len(r), sum(m for m, _, _ in r) / len(r),
                  sum(p for _, p, _ in r) / len(r), min(d), sum(d) / len(d), small, min(same)))


if __name__ == "__main__":
    main()
