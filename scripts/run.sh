#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program under Wine: on the
# current display, or with no display on an Xvfb of its own, which the
# README tells how to look at. The i686 exe runs under 32-bit Wine; where
# this host cannot run 32-bit programs (or FRAMELARK_WINE64=1), the x86_64
# exe runs under wine64.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FRAMELARK_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

source "$root/scripts/wine-host.sh"
fl_wine_host || { echo "FATAL: $FL_WINE_REASON" >&2; exit 1; }
dir=$build/win32-$FL_WINE_ARCH
exe=$dir/framelark.exe
echo "Starting $exe: $FL_WINE_REASON"
if [ -z "${DISPLAY:-}" ]; then
  # No display: an Xvfb and a Wine prefix of their own, with a virtual
  # desktop (global hot keys need it) and Chinese fonts.
  echo "No display: running on an Xvfb of its own. Look at it with:"
  echo "  bash scripts/wine-session.sh shot framelark.png"
  echo "and stop it with: bash scripts/wine-session.sh stop"
  FL_WIN32_DIR=$dir exec bash "$root/scripts/wine-session.sh" run "$exe"
fi

export WINEPREFIX=${WINEPREFIX:-$HOME/.framelark-wine-$FL_WINEARCH}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fl_wine_env
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 180 "$FL_WINE" wineboot -i >/dev/null 2>&1 || true
  timeout 60 wineserver -w || true
fi
echo "Starting $exe on $DISPLAY"
exec "$FL_WINE" "$exe"
