#!/usr/bin/env bash
# Builds the program for Windows (i686, the main artefact, and x86_64) and the
# native test builds.
#   scripts/build.sh            everything
#   scripts/build.sh --native   the native test builds only
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FRAMELARK_BUILD_DIR:-$root/build}
jobs=$(nproc)
native_only=0
[ "${1:-}" = --native ] && native_only=1

if [ $native_only -eq 0 ]; then
  for arch in i686 x86_64; do
    dir=$build/win32-$arch
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" >/dev/null
    cmake --build "$dir" -j "$jobs"
  done
fi

# Native tests run under AddressSanitizer + UBSan and include the Wine tests
# of the i686 program (of the x86_64 one where the host cannot run 32-bit
# programs); the threading tests also get a ThreadSanitizer build.
cmake -S "$root" -B "$build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFRAMELARK_SANITIZE=address -DFRAMELARK_WIN32_DIR="$build/win32-i686" \
  -DFRAMELARK_WIN64_DIR="$build/win32-x86_64" >/dev/null
cmake --build "$build/test" -j "$jobs"
cmake -S "$root" -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFRAMELARK_SANITIZE=thread >/dev/null
cmake --build "$build/tsan" -j "$jobs" --target engine_thread_tests shell_thread_tests gif_thread_tests
