# Which Wine this host runs, sourced by the scripts that start Windows
# programs (scripts/run.sh, scripts/test.sh, scripts/wine-session.sh,
# tests/wine/harness.sh).
#
# The i686 build is the main artefact, so it is the one that runs: under
# 32-bit Wine natively where the host runs 32-bit programs, and otherwise
# under 32-bit Wine through qemu-i386 (scripts/qemu-i386.sh), which the run
# sets up for itself. Only where neither works does the x86_64 build run
# under the 64-bit loader in a 64-bit prefix (Debian's `wine` and `wineboot`
# wrappers pick the 32-bit loader whenever wine32 is installed, so the
# loader is called directly).
#
# FRAMELARK_WINE64=1 takes the 64-bit path on any host, so that both builds
# can be tried on one host.
#
# fl_wine_host [--setup] sets (once per shell, or as a caller exported them):
#   FL_WINE_ARCH   i686 or x86_64: which cross build runs
#   FL_WINEARCH    win32 or win64: the prefix kind
#   FL_WINE        the loader to start programs with (use "$FL_WINE" prog.exe,
#                  "$FL_WINE" wineboot -i, "$FL_WINE" reg add ...)
#   FL_WINE_REASON one line for logs: what runs and how
# and returns non-zero, with FL_WINE_REASON saying why, when no Wine works.
# With --setup it may register qemu-i386 for this shell (FL_QEMU_OWNED then
# names the handler): the caller removes it with fl_qemu_release when it is
# done, from a trap, or hands it to a session that does (harness.sh).

source "$(dirname "${BASH_SOURCE[0]}")/qemu-i386.sh"

fl__wine_runs() { timeout 30 "$@" --version >/dev/null 2>&1 </dev/null; }

fl_wine_host() {
  [ -n "${FL_WINE_ARCH:-}" ] && return 0
  local wine32=/usr/lib/wine/wine wine64=/usr/lib/wine/wine64 runner how=""
  if [ "${FRAMELARK_WINE64:-0}" != 0 ]; then
    fl__wine_runs "$wine64" || {
      FL_WINE_REASON="FRAMELARK_WINE64 is set but $wine64 does not run"
      return 1
    }
    FL_WINE_ARCH=x86_64 FL_WINEARCH=win64 FL_WINE=$wine64
    FL_WINE_REASON="x86_64 exe under wine64 (FRAMELARK_WINE64 is set)"
    export FL_WINE_ARCH FL_WINEARCH FL_WINE FL_WINE_REASON
    return 0
  fi
  if [ "${1:-}" = --setup ] && [ -x "$wine32" ]; then
    { ! fl__wine_runs "$wine32" || fl__i386_only_by_other_runs; } && fl_qemu_setup
  fi
  if fl__wine_runs "$wine32"; then
    runner=$(fl_i386_runner)
    case "${runner##*/}" in
      "") ;;
      qemu-i386*) how=" through qemu-i386" ;;
      *) how=" through ${runner##*/}" ;;
    esac
    FL_WINE_ARCH=i686 FL_WINEARCH=win32 FL_WINE=wine
    FL_WINE_REASON="i686 exe under 32-bit Wine$how"
  elif fl__wine_runs "$wine64"; then
    FL_WINE_ARCH=x86_64 FL_WINEARCH=win64 FL_WINE=$wine64
    FL_WINE_REASON="x86_64 exe under wine64 (this host cannot run 32-bit programs${FL_QEMU_REASON:+; $FL_QEMU_REASON})"
  else
    FL_WINE_REASON="no Wine runs on this host (neither $wine32 nor $wine64)"
    return 1
  fi
  export FL_WINE_ARCH FL_WINEARCH FL_WINE FL_WINE_REASON
}

# The environment every Wine command needs besides the prefix.
fl_wine_env() {
  export WINEARCH=$FL_WINEARCH
  if [ "$FL_WINEARCH" = win64 ]; then
    # Helper programs that Wine starts by itself go through the same loader.
    export WINELOADER=$FL_WINE
  else
    unset WINELOADER
  fi
}

# The machine a Windows exe is built for: i686, x86_64, or "" when the file
# is no PE image.
fl_exe_arch() {
  local file=$1 pe machine
  [ -f "$file" ] || return 1
  pe=$(od -An -tu4 -j 60 -N 4 "$file" 2>/dev/null | tr -d ' ')
  [ -n "$pe" ] || return 1
  machine=$(od -An -tx2 -j $((pe + 4)) -N 2 "$file" 2>/dev/null | tr -d ' ')
  case "$machine" in
    014c) echo i686 ;;
    8664) echo x86_64 ;;
    *) echo "" ;;
  esac
}
