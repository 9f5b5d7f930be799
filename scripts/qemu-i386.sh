# 32-bit programs on a host whose kernel refuses them, sourced by
# scripts/wine-host.sh.
#
# Some hosts cannot execute any i386 Linux program ("Exec format error"), so
# 32-bit Wine cannot start there. The kernel's binfmt_misc can hand such
# programs to qemu-i386 instead, and then 32-bit Wine runs, emulated, with
# the native wineserver. Debian 12's qemu-user (7.2) is not enough for Wine
# (its first run fails to map the shared user data at 0x7ffe0000); Debian
# 13's is. So its package is fetched with an apt configuration of our own
# (the machine's sources stay as they are), only its static qemu-i386 is
# unpacked into the build folder, and nothing is installed.
#
# The handler is host-wide while it is registered, so it is registered under
# a name that carries the registering shell's process id, only by the run
# that needs it, and removed by that run when it ends (fl_qemu_release, from
# a trap); a handler whose process is gone is removed by the next setup. A
# host that already runs i386 programs, natively or through a handler of its
# own, is left as it is.
#
#   fl_qemu_setup      registers the handler for this shell; false, with
#                      FL_QEMU_REASON saying why, when it cannot
#   fl_qemu_release    removes the handler this shell registered
#   fl_qemu_hand_over PID, fl_qemu_remove NAME: for a session that outlives
#                      the shell that started it (tests/wine/harness.sh)
#   fl_i386_runner     prints how i386 programs run here: "" (natively) or
#                      the interpreter of the binfmt handler that takes them

FL_QEMU_ROOT=${FL_QEMU_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
FL_QEMU_DIR=${FL_QEMU_DIR:-${FRAMELARK_BUILD_DIR:-$FL_QEMU_ROOT/build}/qemu-user}
FL_BINFMT=/proc/sys/fs/binfmt_misc
# i386 ELF executables and shared objects, as qemu's own binfmt
# configuration matches them.
FL_I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
FL_I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
FL_QEMU_PREFIX=framelark-i386-
FL_QEMU_OWNED=""

fl__i386_runs() { timeout 30 /lib/ld-linux.so.2 --version >/dev/null 2>&1 </dev/null; }

fl_i386_runner() {
  local entry
  [ -f "$FL_BINFMT/status" ] || return 0
  for entry in "$FL_BINFMT"/*; do
    case "${entry##*/}" in register | status) continue ;; esac
    [ -r "$entry" ] || continue
    grep -qx enabled "$entry" 2>/dev/null || continue
    grep -qx 'magic 7f454c4601010100000000000000000002000300' "$entry" 2>/dev/null || continue
    sed -n 's/^interpreter //p' "$entry"
    return 0
  done
}

# True when i386 programs run here only through handlers that other runs
# of ours registered.
fl__i386_only_by_other_runs() {
  local entry found=1
  [ -f "$FL_BINFMT/status" ] || return 1
  for entry in "$FL_BINFMT"/*; do
    case "${entry##*/}" in register | status) continue ;; esac
    grep -qx enabled "$entry" 2>/dev/null || continue
    grep -qx 'magic 7f454c4601010100000000000000000002000300' "$entry" 2>/dev/null || continue
    case "${entry##*/}" in "$FL_QEMU_PREFIX"*) found=0 ;; *) return 1 ;; esac
  done
  return $found
}

# Fetches Debian 13's qemu-user and unpacks its qemu-i386, once per build
# folder.
fl__qemu_fetch() {
  local bin=$FL_QEMU_DIR/bin/qemu-i386 apt=$FL_QEMU_DIR/apt deb
  [ -x "$bin" ] && return 0
  command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null ||
    { FL_QEMU_REASON="no apt-get or dpkg-deb to fetch qemu-user"; return 1; }
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  [ -f "$keyring" ] || { FL_QEMU_REASON="no $keyring"; return 1; }
  rm -rf "$apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/state" "$FL_QEMU_DIR/bin"
  echo "deb [signed-by=$keyring] http://deb.debian.org/debian trixie main" >"$apt/sources.list"
  local opts=(-q -o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State=$apt/state" -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
    -o APT::Sandbox::User=root)
  echo "Fetching Debian 13's qemu-user for 32-bit Wine (not installed; unpacked into $FL_QEMU_DIR)" >&2
  timeout 300 apt-get "${opts[@]}" update >"$apt/apt.log" 2>&1 &&
    (cd "$apt" && timeout 600 apt-get "${opts[@]}" download qemu-user >>"$apt/apt.log" 2>&1) ||
    { FL_QEMU_REASON="could not fetch qemu-user from Debian 13 (see $apt/apt.log)"; return 1; }
  deb=$(ls "$apt"/qemu-user_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || { FL_QEMU_REASON="no qemu-user package was fetched"; return 1; }
  dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/bin/qemu-i386 >"$bin.new" &&
    chmod 755 "$bin.new" && mv "$bin.new" "$bin" ||
    { rm -f "$bin.new"; FL_QEMU_REASON="could not unpack qemu-i386 from $deb"; return 1; }
  rm -rf "$apt"
}

# Removes the handlers of runs that ended without removing theirs.
fl__qemu_remove_stale() {
  local entry pid
  for entry in "$FL_BINFMT/$FL_QEMU_PREFIX"*; do
    [ -e "$entry" ] || continue
    pid=${entry##*"$FL_QEMU_PREFIX"}
    [[ $pid =~ ^[0-9]+$ ]] || continue
    [ -d "/proc/$pid" ] && continue
    echo -1 >"$entry" 2>/dev/null
  done
}

fl_qemu_setup() {
  FL_QEMU_REASON=""
  [ -n "$FL_QEMU_OWNED" ] && return 0
  [ "$(id -u)" = 0 ] || { FL_QEMU_REASON="registering qemu-i386 needs root"; return 1; }
  if [ ! -f "$FL_BINFMT/register" ]; then
    mount -t binfmt_misc binfmt_misc "$FL_BINFMT" >/dev/null 2>&1 ||
      { FL_QEMU_REASON="binfmt_misc cannot be mounted here"; return 1; }
  fi
  fl__qemu_remove_stale
  # A handler of another run of ours goes when that run ends, so this run
  # registers its own beside it (the newest handler serves).
  fl__i386_runs && ! fl__i386_only_by_other_runs && return 0
  fl__qemu_fetch || return 1
  # qemu keeps the program's own argv[0] when its name ends in -binfmt-P,
  # which Wine's loader needs to find itself.
  local link=$FL_QEMU_DIR/bin/qemu-i386-binfmt-P name=$FL_QEMU_PREFIX$$
  ln -sf qemu-i386 "$link"
  # F: the kernel opens qemu now, so the handler works in any mount
  # namespace; O and P: qemu gets the open program and its argv[0].
  printf '%s' ":$name:M::$FL_I386_MAGIC:$FL_I386_MASK:$link:OPF" >"$FL_BINFMT/register" 2>/dev/null ||
    { FL_QEMU_REASON="could not register qemu-i386 with binfmt_misc"; return 1; }
  FL_QEMU_OWNED=$name
  fl__i386_runs || {
    fl_qemu_release
    FL_QEMU_REASON="i386 programs do not run through qemu-i386 either"
    return 1
  }
}

fl_qemu_remove() {
  [ -n "${1:-}" ] && [ -e "$FL_BINFMT/$1" ] && echo -1 >"$FL_BINFMT/$1" 2>/dev/null
  return 0
}

fl_qemu_release() {
  fl_qemu_remove "$FL_QEMU_OWNED"
  FL_QEMU_OWNED=""
}

# fl_qemu_hand_over PID: the handler this shell registered passes to PID, a
# process that outlives this shell (a session's X server): it is registered
# again under PID's name and this shell's is removed. FL_QEMU_HANDED names
# the handler that now serves, which its new owner removes.
fl_qemu_hand_over() {
  local name=$FL_QEMU_PREFIX$1 link=$FL_QEMU_DIR/bin/qemu-i386-binfmt-P
  FL_QEMU_HANDED=$FL_QEMU_OWNED
  if [ -e "$FL_BINFMT/$name" ] ||
    printf '%s' ":$name:M::$FL_I386_MAGIC:$FL_I386_MASK:$link:OPF" >"$FL_BINFMT/register" 2>/dev/null; then
    fl_qemu_release
    FL_QEMU_HANDED=$name
  fi
  FL_QEMU_OWNED=""
}
