#!/usr/bin/python3
"""Helpers for the screen clips that have more than 256 colours per frame.

usage:
  screen_tools.py gradient OUT.png WIDTH HEIGHT
      a smooth diagonal wallpaper gradient, as desktops ship them
  screen_tools.py cursor FILE.bmp X Y
      draws an arrow pointer with its tip at X, Y into the bitmap file (the
      recorder draws its own arrow into each frame; screen grabs under X do
      not show the pointer)
  screen_tools.py dialog X Y TITLE TEXT
      a dialog window with anti-aliased text and two buttons at X, Y; it
      stays until it is killed
"""
import sys

ARROW = [
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.....XXXXX",
    "X..X..X",
    "X.X X..X",
    "XX  X..X",
    "X    X..X",
    "     X..X",
    "      XX",
]


def gradient(out, width, height):
    import numpy as np
    from PIL import Image

    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    t = (x / width * 0.65 + y / height * 0.35)
    glow = np.exp(-(((x - width * 0.7) / (width * 0.35)) ** 2 +
                    ((y - height * 0.3) / (height * 0.45)) ** 2))
    top = np.array([18.0, 42.0, 94.0])
    bottom = np.array([128.0, 62.0, 132.0])
    light = np.array([236.0, 150.0, 90.0])
    img = top * (1 - t[..., None]) + bottom * t[..., None]
    img = img * (1 - 0.55 * glow[..., None]) + light * 0.55 * glow[..., None]
    Image.fromarray(img.round().clip(0, 255).astype(np.uint8)).save(out)


def cursor(path, tip_x, tip_y):
    from PIL import Image

    image = Image.open(path).convert("RGB")
    pixels = image.load()
    for dy, row in enumerate(ARROW):
        for dx, mark in enumerate(row):
            x, y = tip_x + dx, tip_y + dy
            if mark == " " or not (0 <= x < image.width and 0 <= y < image.height):
                continue
            pixels[x, y] = (0, 0, 0) if mark == "X" else (255, 255, 255)
    image.save(path)


def dialog(x, y, title, text):
    import tkinter as tk
    from tkinter import font

    root = tk.Tk()
    root.title(title)
    root.geometry("+%d+%d" % (x, y))
    body = font.Font(family="DejaVu Sans", size=11)
    bold = font.Font(family="DejaVu Sans", size=12, weight="bold")
    frame = tk.Frame(root, padx=18, pady=14, bg="#f2f2f2")
    frame.pack(fill="both", expand=True)
    tk.Label(frame, text=title, font=bold, bg="#f2f2f2", fg="#202020").pack(anchor="w")
    tk.Label(frame, text=text, font=body, bg="#f2f2f2", fg="#303030", justify="left",
             wraplength=340).pack(anchor="w", pady=(8, 14))
    buttons = tk.Frame(frame, bg="#f2f2f2")
    buttons.pack(anchor="e")
    for label, colour, fg in (("Cancel", "#e0e0e0", "#202020"), ("Save", "#2f6fd0", "#ffffff")):
        tk.Button(buttons, text=label, font=body, bg=colour, fg=fg, relief="flat", padx=14,
                  pady=4).pack(side="left", padx=(8, 0))
    root.mainloop()


def main():
    command = sys.argv[1]
    if command == "gradient":
        gradient(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "cursor":
        cursor(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "dialog":
        dialog(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
