# Which Wine this host runs, sourced by the scripts that start Windows
# programs (scripts/run.sh, scripts/wine-session.sh, tests/wine/harness.sh).
#
# Some hosts cannot execute any 32-bit Linux program, so the 32-bit Wine
# loader cannot start there, and Debian's `wine` and `wineboot` wrappers pick
# that loader whenever wine32 is installed. On such a host the x86_64 build
# runs under the 64-bit loader in a 64-bit prefix; everywhere else the i686
# build (the main artefact) runs under 32-bit Wine.
#
# FRAMELARK_WINE64=1 takes the 64-bit path on any host, so that both paths
# can be tried on a host that runs both.
#
# fl_wine_host sets (once per shell):
#   FL_WINE_ARCH   i686 or x86_64: which cross build runs
#   FL_WINEARCH    win32 or win64: the prefix kind
#   FL_WINE        the loader to start programs with (use "$FL_WINE" prog.exe,
#                  "$FL_WINE" wineboot -i, "$FL_WINE" reg add ...)
#   FL_WINE_REASON one line for logs: what runs and why
# and returns non-zero, with FL_WINE_REASON saying why, when no Wine works.

fl__wine_runs() { timeout 30 "$@" --version >/dev/null 2>&1 </dev/null; }

fl_wine_host() {
  [ -n "${FL_WINE_ARCH:-}" ] && return 0
  local wine32=/usr/lib/wine/wine wine64=/usr/lib/wine/wine64
  if [ "${FRAMELARK_WINE64:-0}" != 0 ]; then
    fl__wine_runs "$wine64" || {
      FL_WINE_REASON="FRAMELARK_WINE64 is set but $wine64 does not run"
      return 1
    }
    FL_WINE_ARCH=x86_64 FL_WINEARCH=win64 FL_WINE=$wine64
    FL_WINE_REASON="x86_64 exe under wine64 (FRAMELARK_WINE64 is set)"
  elif fl__wine_runs "$wine32"; then
    FL_WINE_ARCH=i686 FL_WINEARCH=win32 FL_WINE=wine
    FL_WINE_REASON="i686 exe under 32-bit Wine"
  elif fl__wine_runs "$wine64"; then
    FL_WINE_ARCH=x86_64 FL_WINEARCH=win64 FL_WINE=$wine64
    FL_WINE_REASON="x86_64 exe under wine64 (this host cannot run 32-bit programs)"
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
