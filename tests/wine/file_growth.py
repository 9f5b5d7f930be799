#!/usr/bin/python3
"""Watches a file grow, from the outside.

file_growth.py PATTERN SECONDS
Waits for a file that matches the glob PATTERN (** for any folders) and follows the first one
found: until SECONDS have passed or the file is gone, prints "MS SIZE" (MS:
milliseconds since the epoch) each time its size changes, the first line
when it appears. Each frame the program stores is one
write that grows its recording file, so the lines tell when each frame
reached the file, seen without the program's help.
"""
import glob
import os
import sys
import time


def now_ms():
    return time.time_ns() // 1_000_000


def main():
    pattern = sys.argv[1]
    deadline = time.monotonic() + float(sys.argv[2])
    path = None
    size = None
    while time.monotonic() < deadline:
        if path is None:
            found = sorted(glob.glob(pattern, recursive=True))
            if not found:
                time.sleep(0.02)
                continue
            path = found[0]
        try:
            current = os.stat(path).st_size
        except FileNotFoundError:
            if size is not None:
                return 0
            current = None
        if current is not None and current != size:
            size = current
            print(now_ms(), size, flush=True)
        time.sleep(0.005)
    return 0


if __name__ == "__main__":
    sys.exit(main())
