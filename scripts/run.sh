#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program under Wine: on the
# current display, or with no display on an Xvfb of its own, which the
# README tells how to look at. The i686 exe runs under 32-bit Wine, through
# qemu-i386 where this host cannot run 32-bit programs itself (registered
# for as long as the program or its session runs); only where neither works
# (or with FRAMELARK_WINE64=1) the x86_64 exe runs under wine64.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FRAMELARK_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

if [ -z "${DISPLAY:-}" ]; then
  # No display: an Xvfb and a Wine prefix of their own, with a virtual
  # desktop (global hot keys need it) and Chinese fonts. The session decides
  # which exe runs and says so.
  echo "No display: running on an Xvfb of its own. Look at it with:"
  echo "  bash scripts/wine-session.sh shot framelark.png"
  echo "and stop it with: bash scripts/wine-session.sh stop"
  export FL_WIN32_DIR=$build/win32-i686 FL_WIN64_DIR=$build/win32-x86_64
  exec bash "$root/scripts/wine-session.sh" run
fi

source "$root/scripts/wine-host.sh"
trap 'fl_qemu_release' EXIT
trap 'exit 130' INT TERM
fl_wine_host --setup || { echo "FATAL: $FL_WINE_REASON" >&2; exit 1; }
exe=$build/win32-$FL_WINE_ARCH/framelark.exe
export WINEPREFIX=${WINEPREFIX:-$HOME/.framelark-wine-$FL_WINEARCH}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fl_wine_env
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 180 "$FL_WINE" wineboot -i >/dev/null 2>&1 || true
  timeout 60 wineserver -w || true
fi
echo "Starting $exe on $DISPLAY: $FL_WINE_REASON"
"$FL_WINE" "$exe"
