# Harness for the Wine tests, sourced by tests/wine/test_*.sh and session.sh.
#
# A session is an Xvfb display of its own, a fresh Wine prefix whose
# virtual desktop covers that display, and one idle Wine process that keeps
# the wineserver and the desktop up. ctest starts one session for the whole
# run (session.sh start / stop, a fixture); a test script run by hand starts
# and stops its own.
#
# Settings (environment):
#   FL_WIN32_DIR   the cross-build folder to test (framelark.exe and
#                  tests/wine/driver/fldriver.exe, flanimate.exe); required.
#                  Normally the i686 build; an x86_64 build runs under wine64
#   FL_WIN64_DIR   the x86_64 cross-build folder, used instead where this
#                  host cannot run 32-bit programs or FRAMELARK_WINE64=1
#                  (see scripts/wine-host.sh)
#   FL_WORK        folder for the session and the artefacts
#                  (default: $FL_WIN32_DIR/wine-work)
#   FL_WORK_SUB    a folder below FL_WORK to use instead (scripts/test.sh
#                  gives the x86_64 exe's round one of its own)
#   FL_SCREEN      desktop size, default 1280x800
#   FL_MONITORS    1 (default): Xvfb, and Wine's virtual desktop of FL_SCREEN's
#                  size. 2: two monitors of FL_SCREEN's size side by side,
#                  the primary at 0,0 and the other at WIDTH,0, from Xorg's
#                  dummy driver, with Wine's desktop on the X screen itself
#                  (a virtual desktop has one monitor only). Such a session
#                  lives in FL_WORK/monitors-2, apart from the one-monitor
#                  session of a ctest run.
#   FL_TEST_TIMEOUT  seconds before a test script is stopped (default 150)
#   FL_SESSION_LIFETIME  seconds after which a forgotten session stops
#                  itself (default 3600)
#
# A test script:
#   source "$(dirname "$0")/harness.sh"
#   fl_test_begin
#   fl_app_start app
#   fl_check_eq "status text" "..." "$(fl_get app 标签_信息提示 text)"
#   fl_finish
# On any exit the programs the test started are ended, a screenshot is kept
# when it failed, and a session of its own is stopped.

FL_HARNESS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$FL_HARNESS_DIR/../../scripts/wine-host.sh"
# Debian's python3, which has Pillow, whatever python3 comes first on PATH.
FL_PYTHON=/usr/bin/python3
: "${FL_SCREEN:=1280x800}"
: "${FL_MONITORS:=1}"
: "${FL_TEST_TIMEOUT:=150}"
: "${FL_SESSION_LIFETIME:=3600}"
FL_TITLE="[Quellor] Framelark"
FL_ANIMATE_TITLE="Framelark Animate"
FL_FIRST_STATUS="[F2]开始/停止  [F3]暂停/继续"

declare -A FL_PID=()    # program name -> pid of its `wine` process
declare -A FL_EXIT=()   # program name -> exit code, once it has ended
FL_CHECKS=0
FL_FAILURES=0
FL_OWN_SESSION=0
FL_TIMER_PID=""
FL_QEMU_HANDLER=""   # the qemu-i386 handler the session removes when it stops
FL_DPI_SET=0

fl_log() { printf '%s\n' "$*" >&2; }

# Ends the test at once as failed.
fl_fatal() {
  fl_log "FATAL: $*"
  FL_FAILURES=$((FL_FAILURES + 1))
  exit 1
}

# ---------------------------------------------------------------------------
# Paths and environment.

fl__paths() {
  [ -n "${FL_WIN32_DIR:-}" ] || fl_fatal "FL_WIN32_DIR is not set (the cross-build folder)"
  fl_wine_host || fl_fatal "$FL_WINE_REASON"
  if [ "$FL_WINE_ARCH" = x86_64 ] && [ -n "${FL_WIN64_DIR:-}" ]; then
    FL_WIN32_DIR=$FL_WIN64_DIR
  fi
  FL_WIN32_DIR=$(cd "$FL_WIN32_DIR" 2>/dev/null && pwd) ||
    fl_fatal "FL_WIN32_DIR does not exist"
  fl__match_build
  : "${FL_WORK:=$FL_WIN32_DIR/wine-work}"
  if [ -n "${FL_WORK_SUB:-}" ]; then
    case "$FL_WORK" in */"$FL_WORK_SUB") ;; *) FL_WORK=$FL_WORK/$FL_WORK_SUB ;; esac
  fi
  case "$FL_MONITORS" in
    1) ;;
    2) case "$FL_WORK" in */monitors-2) ;; *) FL_WORK=$FL_WORK/monitors-2 ;; esac ;;
    *) fl_fatal "FL_MONITORS is 1 or 2, not '$FL_MONITORS'" ;;
  esac
  mkdir -p "$FL_WORK"
  FL_WORK=$(cd "$FL_WORK" && pwd)
  FL_SESSION_DIR=$FL_WORK/session
  FL_STATE=$FL_SESSION_DIR/state
  FL_DRIVER=$FL_WIN32_DIR/tests/wine/driver/fldriver.exe
  FL_ANIMATE=$FL_WIN32_DIR/tests/wine/driver/flanimate.exe
  FL_EXE=$(fl__find_exe framelark.exe)
}

# The Wine that runs the build's programs: an x86_64 build always runs
# under wine64; an i686 build needs a host that runs 32-bit programs.
fl__match_build() {
  local probe arch
  probe=$FL_WIN32_DIR/tests/wine/driver/fldriver.exe
  [ -f "$probe" ] || probe=$(fl__find_exe framelark.exe)
  arch=$(fl_exe_arch "$probe") || return 0
  [ -n "$arch" ] && [ "$arch" != "$FL_WINE_ARCH" ] || return 0
  if [ "$arch" = x86_64 ]; then
    FL_WINE_ARCH=x86_64 FL_WINEARCH=win64 FL_WINE=/usr/lib/wine/wine64
    FL_WINE_REASON="x86_64 exe under wine64 (the build tested is x86_64)"
  else
    fl_fatal "$FL_WIN32_DIR holds an i686 build, but Wine runs ${FL_WINE_REASON}: set FL_WIN64_DIR to the x86_64 build"
  fi
}

# The program's exe: at the top of the cross build, or the first one below it.
fl__find_exe() {
  if [ -f "$FL_WIN32_DIR/$1" ]; then
    printf '%s\n' "$FL_WIN32_DIR/$1"
  else
    find "$FL_WIN32_DIR" -maxdepth 4 -path '*/CMakeFiles' -prune -o -type f -name "$1" -print |
      head -n 1
  fi
}

# What every Wine and X command of the session needs.
fl__export_env() {
  export DISPLAY=":$FL_DISPLAY_NUMBER"
  export WINEPREFIX=$FL_SESSION_DIR/prefix
  fl_wine_env
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # UTF-8 command lines and file names; Chinese glyphs come from the font
  # links set up in the prefix.
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  export HOME=${HOME:-$FL_SESSION_DIR}
  unset WAYLAND_DISPLAY
}

fl__alive() {
  local pid=$1 stat
  [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# ---------------------------------------------------------------------------
# Session.

# fl__registry_file SIZE: the prefix's settings; a virtual desktop of SIZE
# unless SIZE is empty.
fl__registry_file() {
  local size=$1 link="wqy-zenhei.ttc,WenQuanYi Zen Hei" font hex
  # REG_MULTI_SZ as UTF-16LE bytes: the link and two terminating NULs.
  hex=$(printf '%s' "$link" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -s ' \n' ',,')
  hex=${hex#,}
  hex="${hex}00,00,00,00"
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' ''
  if [ -n "$size" ]; then
    printf '%s\r\n' '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' "\"Default\"=\"$size\"" ''
  fi
  printf '%s\r\n' '[HKEY_CURRENT_USER\Software\Wine\DllOverrides]' '"winemenubuilder.exe"=""' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]'
  for font in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "SimSun" \
    "Segoe UI"; do
    printf '"%s"=hex(7):%s\r\n' "$font" "$hex"
  done
  printf '\r\n'
}

# Starts Xvfb, makes the prefix and brings the desktop up. Where 32-bit
# Wine needs qemu-i386 and this shell registered it, the session takes the
# handler over and removes it when it stops.
fl_session_start() {
  fl_wine_host --setup || fl_fatal "$FL_WINE_REASON"
  fl__paths
  fl_session_stop quiet
  mkdir -p "$FL_SESSION_DIR"
  rm -rf "$FL_SESSION_DIR/prefix" "$FL_SESSION_DIR"/*.log "$FL_SESSION_DIR/display"
  local id="$$-$(date +%s%N)" started=$SECONDS
  local width=${FL_SCREEN%x*} height=${FL_SCREEN#*x}

  # The X server picks a free display itself and writes its number to fd 3.
  # FL_XVFB_PID in the state is the X server's, Xvfb's or Xorg's.
  local xvfb_pid server=Xvfb desktop=$FL_SCREEN
  if [ "$FL_MONITORS" = 2 ]; then
    server=Xorg desktop=""
    fl__xorg_config "$width" "$height" >"$FL_SESSION_DIR/xorg.conf"
    mkdir -p "$FL_SESSION_DIR/xorg.conf.d"
    # As root without a terminal: the session's own configuration
    # (-config, and an empty -configdir instead of the system's), a log of
    # its own, no switch of the console; -noreset keeps it up between
    # clients.
    Xorg -displayfd 3 -config "$FL_SESSION_DIR/xorg.conf" \
      -configdir "$FL_SESSION_DIR/xorg.conf.d" -logfile "$FL_SESSION_DIR/xorg.log" \
      -nolisten tcp -noreset -novtswitch -sharevts +extension RANDR \
      3>"$FL_SESSION_DIR/display" >"$FL_SESSION_DIR/xvfb.log" 2>&1 </dev/null &
    xvfb_pid=$!
  else
    Xvfb -displayfd 3 -screen 0 "${FL_SCREEN}x24" -nolisten tcp -noreset \
      3>"$FL_SESSION_DIR/display" >"$FL_SESSION_DIR/xvfb.log" 2>&1 </dev/null &
    xvfb_pid=$!
  fi
  local deadline=$((SECONDS + 15))
  until [ -s "$FL_SESSION_DIR/display" ]; do
    fl__alive "$xvfb_pid" || fl_fatal "$server ended: $(tail -n 5 "$FL_SESSION_DIR/xvfb.log")"
    [ $SECONDS -lt $deadline ] || { kill "$xvfb_pid"; fl_fatal "$server did not start in 15 s"; }
    sleep 0.1
  done
  FL_DISPLAY_NUMBER=$(tr -dc 0-9 <"$FL_SESSION_DIR/display")
  fl__export_env
  # Recorded now, so that a stop after a failure below still finds the server.
  fl__write_state "$id" "$xvfb_pid" ""
  if [ "$FL_MONITORS" = 2 ]; then
    fl__two_monitors "$width" "$height" ||
      fl_fatal "Xorg shows no two monitors: $(timeout 10 xrandr --listmonitors 2>&1 | tr '\n' ';')"
  fi

  local log=$FL_SESSION_DIR/wine.log
  fl_log "Wine: $FL_WINE_REASON"
  fl__make_prefix "$log" || fl_fatal "wineboot failed, see $log"
  fl__registry_file "$desktop" | iconv -f UTF-8 -t UTF-16LE |
    { printf '\xff\xfe'; cat; } >"$FL_SESSION_DIR/setup.reg"
  timeout 60 "$FL_WINE" regedit /S "$FL_SESSION_DIR/setup.reg" >>"$log" 2>&1 </dev/null ||
    fl_fatal "regedit failed, see $log"
  # Restart Wine so that the desktop comes up virtual, with the settings
  # above (-k saves the registry).
  timeout 30 wineserver -k >>"$log" 2>&1 </dev/null
  timeout 30 wineserver -w >>"$log" 2>&1 </dev/null

  "$FL_WINE" "$FL_DRIVER" hold $((FL_SESSION_LIFETIME * 1000)) >>"$log" 2>&1 </dev/null &
  local hold_pid=$!
  fl__write_state "$id" "$xvfb_pid" "$hold_pid"
  fl__watchdog "$id" "$xvfb_pid" &

  # The desktop comes up with the first program started after the restart
  # (without a virtual desktop, on the X screen itself); emulated on a busy
  # host that first start alone can take longer than one driver call may, so
  # it is asked again until a deadline of its own.
  local size="" up_deadline=$((SECONDS + 180))
  until size=$(fl_driver screen-size); do
    [ $SECONDS -lt $up_deadline ] || fl_fatal "the Wine desktop did not come up in 180 s"
    sleep 1
  done
  [ "$size" = "$width $height" ] || fl_fatal "desktop is $size, not $width $height"
  if [ "$FL_MONITORS" = 2 ]; then
    local monitors
    monitors=$(fl_driver monitors) || fl_fatal "Wine lists no monitors"
    [ "$monitors" = "$(printf '0 0 %s %s\n%s 0 %s %s' "$width" "$height" "$width" "$width" "$height")" ] ||
      fl_fatal "Wine's monitors are not two side by side: $(tr '\n' ';' <<<"$monitors")"
  fi
  fl_log "wine session up on $DISPLAY in $((SECONDS - started)) s (prefix $WINEPREFIX)"
}

# fl__make_prefix LOG: makes the session's prefix with wineboot. A failure
# is told with the end of the log and the prefix's state, since the log
# stays on the machine that ran; the prefix is then made once more from
# nothing, after its wineserver (if one started) has ended.
fl__make_prefix() {
  local log=$1 attempt code
  for attempt in 1 2; do
    code=0
    timeout 180 "$FL_WINE" wineboot -i >>"$log" 2>&1 </dev/null || code=$?
    [ $code -ne 0 ] || return 0
    fl_wineboot_failed "$code (try $attempt of 2)" "$log" "$WINEPREFIX"
  done
  return 1
}

# fl_wineboot_failed WHAT LOG PREFIX [ENV...]: tells why a wineboot that
# ended with WHAT failed (the end of LOG, what PREFIX holds, the wineservers
# running), then ends PREFIX's wineserver (with the env(1) arguments ENV)
# and removes PREFIX, so that it can be made again from nothing.
fl_wineboot_failed() {
  local what=$1 log=$2 prefix=$3
  shift 3
  fl_log "wineboot ended with $what; the end of its log:"
  tail -n 15 "$log" | sed 's/^/  | /' >&2
  fl_log "  prefix: $(ls -A "$prefix" 2>&1 | tr '\n' ' ')"
  fl_log "  wineservers: $(pgrep -a wineserver 2>&1 | tr '\n' ';')"
  env "$@" timeout 30 wineserver -k >>"$log" 2>&1 </dev/null
  env "$@" timeout 30 wineserver -w >>"$log" 2>&1 </dev/null
  rm -rf "$prefix"
}

# fl__xorg_config WIDTH HEIGHT: Xorg's dummy driver (xserver-xorg-video-dummy)
# with a frame buffer for two monitors side by side, and none of the
# machine's input devices. Its RandR outputs DUMMY0 to DUMMY15 get their
# modes from xrandr (fl__two_monitors). Xvfb cannot serve: its Xinerama puts
# every screen at 0,0.
fl__xorg_config() {
  local width=$1 height=$2
  printf '%s\n' \
    'Section "ServerFlags"' '  Option "AutoAddDevices" "false"' \
    '  Option "AutoEnableDevices" "false"' 'EndSection' \
    'Section "Device"' '  Identifier "dummy"' '  Driver "dummy"' \
    "  VideoRam $((width * 2 * height * 4 / 1024 + 4096))" 'EndSection' \
    'Section "Monitor"' '  Identifier "monitor"' '  HorizSync 5.0 - 1000.0' \
    '  VertRefresh 5.0 - 200.0' 'EndSection' \
    'Section "Screen"' '  Identifier "screen"' '  Device "dummy"' '  Monitor "monitor"' \
    '  DefaultDepth 24' '  SubSection "Display"' '    Depth 24' \
    "    Virtual $((width * 2)) $height" '  EndSubSection' 'EndSection'
}

# fl__two_monitors WIDTH HEIGHT: a mode of that size on the outputs DUMMY0
# (primary, at 0,0) and DUMMY1 (at WIDTH,0); true when the X server then
# lists these two monitors.
fl__two_monitors() {
  local width=$1 height=$2 name="fl-${1}x${2}" modeline
  modeline=$(gtf "$width" "$height" 60 | sed -n 's/^ *Modeline *"[^"]*" *//p')
  [ -n "$modeline" ] || return 1
  # shellcheck disable=SC2086
  timeout 10 xrandr --newmode "$name" $modeline &&
    timeout 10 xrandr --addmode DUMMY0 "$name" &&
    timeout 10 xrandr --addmode DUMMY1 "$name" &&
    timeout 10 xrandr --output DUMMY0 --mode "$name" --pos 0x0 --primary \
      --output DUMMY1 --mode "$name" --pos "${width}x0" || return 1
  # "0: +*DUMMY0 1280/339x800/212+0+0  DUMMY0": the sizes without millimetres.
  [ "$(timeout 10 xrandr --listmonitors | awk 'NR > 1 { print $3 }' | sed 's#/[0-9]*##g' |
    tr '\n' ' ')" = "${width}x$height+0+0 ${width}x$height+$width+0 " ]
}

fl__write_state() {
  # A qemu-i386 handler this shell registered now lives as long as Xvfb.
  if [ -n "$FL_QEMU_OWNED" ]; then
    fl_qemu_hand_over "$2"
    FL_QEMU_HANDLER=$FL_QEMU_HANDED
  fi
  {
    printf 'FL_SESSION_ID=%q\n' "$1"
    printf 'FL_DISPLAY_NUMBER=%q\n' "$FL_DISPLAY_NUMBER"
    printf 'FL_XVFB_PID=%q\n' "$2"
    printf 'FL_HOLD_PID=%q\n' "$3"
    printf 'FL_QEMU_HANDLER=%q\n' "$FL_QEMU_HANDLER"
  } >"$FL_STATE.new"
  mv "$FL_STATE.new" "$FL_STATE"
}

# Stops the session after FL_SESSION_LIFETIME, or as soon as its state file
# is gone or names another session. Runs in the background with no output,
# so that it never holds a test runner's pipes.
fl__watchdog() {
  exec >/dev/null 2>&1 </dev/null
  trap - EXIT INT TERM
  local id=$1 xvfb_pid=$2 deadline=$((SECONDS + FL_SESSION_LIFETIME))
  while sleep 2; do
    fl__alive "$xvfb_pid" || exit 0
    if [ ! -f "$FL_STATE" ] || ! grep -q "^FL_SESSION_ID=$id\$" "$FL_STATE"; then
      exit 0
    fi
    if [ $SECONDS -ge $deadline ]; then
      fl_session_stop quiet
      exit 0
    fi
  done
}

# Stops the recorded session: every Wine process of the prefix, then Xvfb.
fl_session_stop() {
  [ -n "${FL_STATE:-}" ] || fl__paths
  [ -f "$FL_STATE" ] || return 0
  local FL_SESSION_ID="" FL_XVFB_PID="" FL_HOLD_PID="" FL_QEMU_HANDLER=""
  # shellcheck disable=SC1090
  source "$FL_STATE"
  rm -f "$FL_STATE"
  if fl__alive "$FL_XVFB_PID"; then
    fl__export_env
    timeout 30 wineserver -k >/dev/null 2>&1 </dev/null
    [ -n "$FL_HOLD_PID" ] && kill "$FL_HOLD_PID" 2>/dev/null
    kill "$FL_XVFB_PID" 2>/dev/null
    local deadline=$((SECONDS + 10))
    while fl__alive "$FL_XVFB_PID" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    fl__alive "$FL_XVFB_PID" && kill -KILL "$FL_XVFB_PID" 2>/dev/null
  fi
  # The prefix is large and made anew by every start.
  rm -rf "$FL_SESSION_DIR/prefix"
  fl_qemu_remove "$FL_QEMU_HANDLER"
  [ "${1:-}" = quiet ] || fl_log "wine session stopped"
  return 0
}

# Joins the session of the ctest run, or starts one of the test's own.
fl_session_attach() {
  fl_wine_host --setup || fl_fatal "$FL_WINE_REASON"
  fl__paths
  if [ -f "$FL_STATE" ]; then
    local FL_SESSION_ID="" FL_XVFB_PID="" FL_HOLD_PID="" FL_QEMU_HANDLER=""
    # shellcheck disable=SC1090
    source "$FL_STATE"
    if fl__alive "$FL_XVFB_PID"; then
      fl__export_env
      return 0
    fi
  fi
  FL_OWN_SESSION=1
  fl_session_start
}

# ---------------------------------------------------------------------------
# Test life.

# Call first: joins a session, arms the test's timeout and the clean-up.
fl_test_begin() {
  FL_TEST=${FL_TEST:-$(basename "$0" .sh)}
  FL_TEST=${FL_TEST#test_}
  trap fl__on_exit EXIT
  trap 'fl_log "interrupted"; exit 130' INT
  trap 'fl_log "test stopped after ${FL_TEST_TIMEOUT} s"; exit 124' TERM
  # A session of the test's own is made first, under timeouts of its own:
  # on a slow host (32-bit Wine emulated) making a prefix takes minutes, and
  # that is not the test's time.
  fl_session_attach
  fl__start_timer
  FL_ARTEFACTS=$FL_WORK/artefacts/$FL_TEST
  rm -rf "$FL_ARTEFACTS"
  mkdir -p "$FL_ARTEFACTS"
  fl__end_leftovers
  [ -f "$FL_DRIVER" ] || fl_fatal "no $FL_DRIVER: build the cross build first"
}

fl__start_timer() {
  local parent=$$
  (
    exec >/dev/null 2>&1 </dev/null
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$FL_TEST_TIMEOUT" &
    sleeper=$!
    wait "$sleeper" && kill -TERM "$parent"
  ) &
  FL_TIMER_PID=$!
}

fl__on_exit() {
  local code=$?
  trap - EXIT INT TERM
  [ $code -ne 0 ] || [ $FL_FAILURES -eq 0 ] || code=1
  if [ $code -ne 0 ] && [ -n "${FL_ARTEFACTS:-}" ] && [ -n "${DISPLAY:-}" ]; then
    fl_screenshot failure >/dev/null 2>&1 && fl_log "screenshot: $FL_ARTEFACTS/failure.png"
  fi
  local name
  for name in "${!FL_PID[@]}"; do fl_kill "$name"; done
  fl__remove_left_recordings
  if [ $FL_DPI_SET -eq 1 ]; then
    timeout 30 "$FL_WINE" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
  fi
  [ $FL_OWN_SESSION -eq 1 ] && fl_session_stop
  fl_qemu_release
  [ -n "$FL_TIMER_PID" ] && kill "$FL_TIMER_PID" 2>/dev/null
  exit $code
}

# Programs of a test that was killed before its clean-up ran.
fl__end_leftovers() {
  local list=$FL_SESSION_DIR/programs pid
  if [ -f "$list" ]; then
    while read -r pid; do
      if fl__alive "$pid" && grep -q '\.exe' "/proc/$pid/cmdline" 2>/dev/null; then
        fl_log "ending program $pid left over from an earlier test"
        kill -KILL "$pid" 2>/dev/null
      fi
    done <"$list"
  fi
  : >"$list"
  fl__remove_left_recordings
}

# A program ended by force leaves its recording, which the next start of the
# program offers to save: a failed test must not leave one to the next.
fl__remove_left_recordings() {
  local file
  while read -r file; do
    [ -n "$file" ] && rm -f "$file"
  done < <(fl_recording_files)
}

# Prints a summary and exits: 0 when every check passed (and there was one).
fl_finish() {
  fl_log "$FL_TEST: $FL_CHECKS checks, $FL_FAILURES failed"
  [ $FL_CHECKS -gt 0 ] || fl_fatal "the test made no checks"
  [ $FL_FAILURES -eq 0 ]
  exit
}

# ---------------------------------------------------------------------------
# Checks: they count, log and go on.

fl_check_eq() {
  local what=$1 expected=$2 actual=$3
  FL_CHECKS=$((FL_CHECKS + 1))
  if [ "$expected" = "$actual" ]; then
    fl_log "ok: $what"
  else
    FL_FAILURES=$((FL_FAILURES + 1))
    fl_log "FAIL: $what: expected '$expected', got '$actual'"
  fi
}

# fl_check WHAT COMMAND...: passes when the command succeeds.
fl_check() {
  local what=$1
  shift
  FL_CHECKS=$((FL_CHECKS + 1))
  if "$@"; then
    fl_log "ok: $what"
  else
    FL_FAILURES=$((FL_FAILURES + 1))
    fl_log "FAIL: $what (failed: $*)"
    return 1
  fi
}

# fl_wait_until SECONDS COMMAND...: runs the command every 0.2 s until it
# succeeds; fails after SECONDS.
fl_wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# fl_set_dpi DPI: programs started from now on run at DPI dots per inch
# (96 is 100 %); the end of the test puts the default back.
fl_set_dpi() {
  FL_DPI_SET=1
  timeout 30 "$FL_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    >/dev/null 2>&1
}

# ---------------------------------------------------------------------------
# Programs.

# fl_start NAME EXE [ARGS...]: starts a Windows program in the session, in
# the test's artefacts folder, with its output in NAME.log there. Must be
# called from the test's own shell (not in $(...)) so that its exit code can
# be collected.
fl_start() {
  local name=$1 exe=$2
  shift 2
  [ -f "$exe" ] || fl_fatal "no program $exe"
  [ -z "${FL_PID[$name]:-}" ] || fl_fatal "program '$name' already started"
  (cd "$FL_ARTEFACTS" && exec "$FL_WINE" "$exe" "$@") >"$FL_ARTEFACTS/$name.log" 2>&1 </dev/null &
  FL_PID[$name]=$!
  unset "FL_EXIT[$name]"
  echo "${FL_PID[$name]}" >>"$FL_SESSION_DIR/programs"
}

fl_running() { fl__alive "${FL_PID[$1]:-}"; }

# fl_wait_exit NAME SECONDS: waits for the program to end and sets
# FL_EXIT[NAME]. Fails (and leaves it running) when it has not ended in time.
fl_wait_exit() {
  local name=$1 pid=${FL_PID[$1]:-}
  [ -n "$pid" ] || { [ -n "${FL_EXIT[$name]:-}" ] && return 0; fl_fatal "'$name' not started"; }
  fl_wait_until "$2" eval '! fl__alive '"$pid" || return 1
  local code=0
  wait "$pid" || code=$?
  FL_EXIT[$name]=$code
  unset "FL_PID[$name]"
}

# Ends a program at once (no clean exit) and collects it.
fl_kill() {
  local name=$1 pid=${FL_PID[$1]:-}
  [ -n "$pid" ] || return 0
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  FL_EXIT[$name]=killed
  unset "FL_PID[$name]"
}

# ---------------------------------------------------------------------------
# The driver (fldriver.exe, see tests/wine/driver/fldriver.cpp for commands).

# fl_driver COMMAND ARGS...: prints the driver's output; its exit code.
# Output goes through a file: a Wine process that the call starts must never
# hold a pipe of ours.
fl_driver() {
  local out err code limit=30 last=${*: -1} tries=1 started
  case "$1" in wait-*) [[ $last =~ ^[0-9]+$ ]] && limit=$((last / 1000 + 15)) ;; esac
  # The driver explains every failure of its own on stderr. A command that
  # fails without a word never ran (Wine did not start it, or it died): a
  # query or a wait is asked once more. Commands that act are not, so nothing
  # is done twice.
  case "$1" in
    activate | click | post-click | post-close | key | post-key | move-window | hold) ;;
    *) tries=2 ;;
  esac
  out=$(mktemp "${FL_SESSION_DIR}/driver.XXXXXX")
  err=$out.err
  while :; do
    started=$(fl_now_ms)
    timeout "$limit" "$FL_WINE" "$FL_DRIVER" "$@" >"$out" 2>"$err" </dev/null
    code=$?
    tries=$((tries - 1))
    if [ $code -ne 0 ] && [ $code -ne 124 ] && [ ! -s "$err" ]; then
      fl_log "fldriver $1 ended with $code after $(($(fl_now_ms) - started)) ms, saying nothing"
      [ $tries -gt 0 ] && continue
    fi
    break
  done
  cat "$out"
  [ -s "$err" ] && cat "$err" >&2
  [ $code -eq 124 ] && fl_log "fldriver $1 hung for $limit s"
  rm -f "$out" "$err"
  return $code
}

# ---------------------------------------------------------------------------
# X input, on the Wine desktop (screen coordinates are Windows coordinates).

fl_xdo() { timeout 15 xdotool "$@"; }

fl_click_at() { fl_xdo mousemove --sync "$1" "$2" click "${3:-1}"; }

# fl_drag X1 Y1 X2 Y2: left press at the first point, release at the second.
fl_drag() {
  fl_xdo mousemove --sync "$1" "$2" mousedown 1 &&
    fl_xdo mousemove --sync $((($1 + $3) / 2)) $((($2 + $4) / 2)) &&
    fl_xdo mousemove --sync "$3" "$4" mouseup 1
}

# fl_key CHORD: X key names, e.g. F2, alt+F4, Return.
fl_key() { fl_xdo key "$1"; }

# fl_save_dialog TITLE [MS]: waits up to MS (default 15000) for the save
# dialog TITLE and prints its handle (of the #32770 window of that title).
fl_save_dialog() {
  fl_driver wait-window "$1" "${2:-15000}" >/dev/null || return 1
  fl_driver windows | awk -F '\t' -v t="$1" '$8 == t && $3 == "#32770" { print $1; exit }'
}

# fl_dialog_focused HWND: the dialog has the focus within 5 s.
fl_dialog_focused() { fl_driver wait-foreground "hwnd=$1" 5000 >/dev/null; }

# fl_click_name_field HWND: a click into the save dialog's name field.
fl_click_name_field() {
  fl_click_at "$(fl_get "hwnd=$1" '#1148' cx)" "$(fl_get "hwnd=$1" '#1148' cy)"
}

# fl_focus_name_field HWND: the save dialog takes the focus by itself, or a
# click into its name field gives it, so that typing goes there.
fl_focus_name_field() { fl_dialog_focused "$1" || fl_click_name_field "$1"; }

# fl_save_as TITLE FILE: in the save dialog TITLE, once it is there, types
# FILE's Windows path into the name field and presses Return. 1 when no
# such dialog comes.
fl_save_as() {
  local dialog
  dialog=$(fl_save_dialog "$1") || return 1
  fl_focus_name_field "$dialog"
  fl_type_file_name "hwnd=$dialog" "$(fl_windows_path "$2")" ||
    fl_log "the name field never took the path"
  fl_key Return
}

# fl_type_file_name DIALOG TEXT [DELAY]: types TEXT into the name field of
# the save dialog DIALOG (a title or hwnd=...) and makes sure it arrived.
# xdotool types a character that has no key on the keyboard by binding it
# to a spare key for that one press; on a busy machine Wine can read the
# press before the new binding and lose the character or take another.
# So TEXT goes in piece by piece (a run of ASCII, or one other character)
# and the field is read after each: what went wrong is taken back with
# BackSpace and typed again, up to twelve times in all. A field that
# cannot be read is taken on trust.
fl_type_file_name() {
  local dialog=$1 text=$2 delay=${3:-40} typed=0 mends=0 piece got common
  while [ "$typed" -lt "${#text}" ]; do
    piece=$(fl__next_piece "${text:typed}")
    fl_xdo type --delay "$delay" -- "$piece"
    got=$(fl_get "$dialog" '#1148' value 2>/dev/null) || { fl_log "the name field cannot be read"; return 0; }
    got=$(sed 's/\\\\/\\/g' <<<"$got")
    # A name the field completed by itself still begins with what was typed.
    if [ "${got#"${text:0:typed + ${#piece}}"}" != "$got" ]; then
      typed=$((typed + ${#piece}))
      continue
    fi
    mends=$((mends + 1))
    fl_log "the name field reads '$got' after typing '$piece'"
    [ $mends -gt 12 ] && return 1
    common=0
    while [ $common -lt "${#got}" ] && [ $common -lt $((typed + ${#piece})) ] &&
      [ "${got:common:1}" = "${text:common:1}" ]; do
      common=$((common + 1))
    done
    fl_key End
    [ "${#got}" -gt $common ] && fl_xdo key --delay 20 --repeat $((${#got} - common)) BackSpace
    typed=$common
  done
}

# fl__next_piece TEXT: TEXT's leading run of ASCII characters, or its first
# character when that is not ASCII.
fl__next_piece() {
  local text=$1 n=0 code
  while [ $n -lt "${#text}" ]; do
    printf -v code '%d' "'${text:n:1}"
    [ "$code" -ge 128 ] && break
    n=$((n + 1))
  done
  [ $n -eq 0 ] && n=1
  printf '%s' "${text:0:n}"
}

# ---------------------------------------------------------------------------
# Screen.

# fl_screenshot NAME: the whole screen to $FL_ARTEFACTS/NAME.png; prints the path.
fl_screenshot() {
  local file=$FL_ARTEFACTS/$1.png
  timeout 20 import -window root "$file" || return 1
  printf '%s\n' "$file"
}

# fl_pixel FILE X Y: the pixel's colour as rrggbb.
fl_pixel() {
  local text
  text=$(timeout 20 convert "$1" -crop "1x1+$2+$3" -depth 8 txt:-) || return 1
  text=$(grep -o '#[0-9A-Fa-f]\{6\}' <<<"$text" | head -n 1)
  [ -n "$text" ] || return 1
  printf '%s\n' "${text#\#}" | tr 'A-F' 'a-f'
}

# fl_near RRGGBB RRGGBB: each channel within 24 (the writer may reduce
# colours a little).
fl_near() {
  local a=$1 b=$2 i d
  for i in 0 2 4; do
    d=$((16#${a:i:2} - 16#${b:i:2}))
    [ ${d#-} -le 24 ] || return 1
  done
}

# fl_colours FILE X Y W H: how many different colours the area holds.
fl_colours() {
  timeout 20 convert "$1" -crop "$4x$5+$2+$3" +repage -format '%k' info:
}

# fl_differing_pixels FILE1 FILE2 X Y W H: how many pixels of the area differ.
fl_differing_pixels() {
  local a=$FL_ARTEFACTS/.crop_a.png b=$FL_ARTEFACTS/.crop_b.png count
  timeout 20 convert "$1" -crop "$5x$6+$3+$4" +repage "$a" &&
    timeout 20 convert "$2" -crop "$5x$6+$3+$4" +repage "$b" || return 1
  count=$(timeout 20 compare -metric AE "$a" "$b" null: 2>&1)
  rm -f "$a" "$b"
  [[ $count =~ ^[0-9]+$ ]] || return 1
  printf '%s\n' "$count"
}

# ---------------------------------------------------------------------------
# Windows and controls.

# fl_window TITLE [FIELD] / fl_get TITLE CONTROL [FIELD]: see the driver.
fl_window() { fl_driver window "$@"; }
fl_get() { fl_driver get "$@"; }

# fl_free_point TITLE: a point (x y, screen) inside the window that no
# visible control covers, for clicks that must not hit a control.
fl_free_point() {
  local title=$1 rect controls
  rect=$(fl_driver window-rect "$title") || return 1
  controls=$(fl_driver controls "$title") || return 1
  awk -v rect="$rect" -F '\t' '
    $6 == 1 { n++; x[n] = $7; y[n] = $8; w[n] = $9; h[n] = $10 }
    END {
      split(rect, r, " ")
      for (py = r[2] + 3; py < r[2] + r[4] - 3; py += 4)
        for (px = r[1] + 3; px < r[1] + r[3] - 3; px += 4) {
          free = 1
          for (i = 1; i <= n; i++)
            if (px >= x[i] - 2 && px < x[i] + w[i] + 2 && py >= y[i] - 2 && py < y[i] + h[i] + 2) {
              free = 0; break
            }
          if (free) { print px, py; exit 0 }
        }
      exit 1
    }' <<<"$controls"
}

# ---------------------------------------------------------------------------
# Framelark.

# fl_app_start [NAME]: starts framelark.exe and waits for its main window.
fl_app_start() {
  local name=${1:-app}
  [ -n "$FL_EXE" ] || fl_fatal "no framelark.exe under $FL_WIN32_DIR: build the cross build"
  if fl_driver wait-gone "$FL_TITLE" 0 2>/dev/null; then :; else
    fl_fatal "a window \"$FL_TITLE\" is already shown"
  fi
  fl_start "$name" "$FL_EXE"
  if ! fl_driver wait-window "$FL_TITLE" 20000 >/dev/null; then
    fl_running "$name" || fl_fatal "framelark.exe ended at start: $(tail -n 5 "$FL_ARTEFACTS/$name.log")"
    fl_fatal "framelark.exe shows no window"
  fi
}

# The main window's status line, and a click on one of its controls.
fl_status() { fl_driver get "$FL_TITLE" 标签_信息提示 text; }
fl_app_click() { fl_driver click "$FL_TITLE" "$1"; }

# fl_status_is TEXT / fl_status_starts TEXT: what the status line shows now.
fl_status_is() { [ "$(fl_status)" = "$1" ]; }
fl_status_starts() { [[ "$(fl_status)" == "$1"* ]]; }
# fl_frames_in TEXT: N of a status text that ends in "[已录制N帧]".
fl_frames_in() { sed -n 's/.*\[已录制\([0-9]*\)帧\]$/\1/p' <<<"$1"; }

fl_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# fl_recording_files: the program's recording files in the session's prefix
# (in the user's temporary folder there), one path a line.
fl_recording_files() {
  find "$WINEPREFIX/drive_c/users" -ipath '*/temp/framelark/recording-*.gif' -type f 2>/dev/null
}

# fl_end_session: Windows ends the session as at a log-off: every top-level
# window of the session's programs is asked (WM_QUERYENDSESSION) and then
# told (WM_ENDSESSION); each process that let the session end is ended by
# wineboot once its windows have answered. The programs keep no say in it.
# Returns wineboot's exit code: 0 when no program refused.
fl_end_session() {
  timeout 60 "$FL_WINE" wineboot --end-session >>"$FL_ARTEFACTS/wineboot.log" 2>&1 </dev/null
}

# fl_windows_path PATH: a path of this host as the program names it.
fl_windows_path() { printf 'Z:%s\n' "$(tr / '\\' <<<"$1")"; }

# fl_wait_file FILE [SECONDS]: waits up to SECONDS (default 20) for the file
# to appear, then for its size to settle.
fl_wait_file() {
  fl_wait_until "${2:-20}" test -s "$1" || return 1
  local size=-1
  while [ "$size" != "$(stat -c %s "$1")" ]; do
    size=$(stat -c %s "$1")
    sleep 0.5
  done
}

# fl_animate_start NAME [flanimate options]: the animated test window.
fl_animate_start() {
  local name=$1 title=$FL_ANIMATE_TITLE
  shift
  local args=("$@") i
  for ((i = 0; i < ${#args[@]}; i++)); do
    [ "${args[$i]}" = --title ] && title=${args[$((i + 1))]}
  done
  fl_start "$name" "$FL_ANIMATE" "$@"
  fl_driver wait-window "$title" 15000 >/dev/null || fl_fatal "flanimate shows no window"
}
