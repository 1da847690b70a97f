# Helpers for running the Windows programs under Wine. Source this file.
#
# Debian's `wine` command starts the 32-bit loader whenever wine32:i386 is
# installed, and this kernel cannot run 32-bit Linux programs. So every Wine
# run here goes through loaders of our own, in build/wine, which wine_loaders
# puts first on PATH:
#   wine, wineboot, winepath, wineserver   the 64-bit loader, native
#   wine-x86                               the 32-bit loader under qemu-i386
# Both serve one 64-bit prefix, where a 32-bit program sees the registry's
# 32-bit view as on 64-bit Windows.

KESTRUM_CAPTION="Varnelle Basic CD version check"
kestrum_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
KESTRUM_WINE="$kestrum_root/build/wine"

# wine_can_run_x86: whether 32-bit Wine and qemu-i386 are installed.
wine_can_run_x86() {
  [ -x /usr/lib/wine/wine ] && command -v qemu-i386 >/dev/null
}

# wine_loaders: makes the loader folder once and puts its bin/ first on PATH.
wine_loaders() {
  local tree="$KESTRUM_WINE" stamp="2"
  if ! wine_can_run_x86; then stamp="2 x64 only"; fi
  if [ "$(cat "$tree/stamp" 2>/dev/null)" != "$stamp" ]; then
    local new
    mkdir -p "$(dirname "$tree")"
    new=$(mktemp -d "$tree.XXXXXX")
    wine_make_loaders "$new" "$tree" && echo "$stamp" >"$new/stamp" || { rm -rf "$new"; return 1; }
    rm -rf "$tree"
    mv -T "$new" "$tree"
  fi
  case ":$PATH:" in *":$tree/bin:"*) ;; *) export PATH="$tree/bin:$PATH" ;; esac
}

# wine_make_loaders DIR FINAL: the loader folder, built in DIR to live at FINAL.
# Wine finds its libraries relative to its loader (../i386-linux-gnu/wine/...,
# ../../share/wine) and starts a child program as the loader's folder joined
# with the base name of its own argv[0]. So the loaders are real copies beside
# links to the library folders, and the 32-bit one is reached through a
# wrapper named wine, so that each 32-bit child comes back through qemu-i386.
#
# Both start Wine with the address space laid out as it is, not at random
# (setarch -R, which every child inherits). Debian's Wine has no preloader to
# reserve the page that every Windows process needs at 0x7ffe0000 before the
# C library's heap begins, and the kernel starts a 64-bit program's heap
# anywhere in the GiB above the loader (0x7d000000): about one start in a few
# thousand found its heap on that page and died at once ("failed to map the
# shared user data: c0000018"), whichever process it was (a service, cmd,
# conhost, the program itself). Laid out as it is, the heap starts just above
# the loader, far below that page.
wine_make_loaders() {
  local dir=$1 final=$2
  mkdir -p "$dir/lib/wine" "$dir/bin"
  ln -s /usr/lib/x86_64-linux-gnu "$dir/lib/x86_64-linux-gnu"
  ln -s /usr/lib/i386-linux-gnu "$dir/lib/i386-linux-gnu"
  ln -s /usr/share "$dir/share"
  cp /usr/lib/wine/wine64 "$dir/lib/wine/wine64"
  ln -s /usr/lib/wine/wineserver "$dir/lib/wine/wineserver"
  printf '#!/bin/sh\nexec setarch -R "%s" "$@"\n' "$final/lib/wine/wine64" >"$dir/bin/wine"
  local tool
  for tool in wineboot winepath; do
    printf '#!/bin/sh\nexec "%s" %s "$@"\n' "$final/bin/wine" "$tool" >"$dir/bin/$tool"
  done
  ln -s /usr/lib/wine/wineserver "$dir/bin/wineserver"
  if wine_can_run_x86; then
    cp /usr/lib/wine/wine "$dir/lib/wine/wine-i386"
    # The preload is for the 32-bit guest only; 64-bit children inherit the
    # variable, and $LIB sends them to an empty library of their own class.
    mkdir -p "$dir/preload/lib/i386-linux-gnu" "$dir/preload/lib/x86_64-linux-gnu"
    gcc -m32 -shared -nostdlib -fPIC -O2 -fno-stack-protector \
      -o "$dir/preload/lib/i386-linux-gnu/mmap_noreplace.so" \
      "$kestrum_root/scripts/lib/mmap_noreplace.c" /lib/i386-linux-gnu/libc.so.6
    gcc -shared -nostdlib -o "$dir/preload/lib/x86_64-linux-gnu/mmap_noreplace.so" -x c /dev/null
    # WINELOADERNOEXEC: the loader must not re-execute itself (the kernel would
    # refuse the 32-bit program); -0 makes the guest's argv[0] this wrapper.
    cat >"$dir/lib/wine/wine" <<EOF
#!/bin/sh
exec setarch -R qemu-i386 -0 "$final/lib/wine/wine" \\
  -E 'LD_PRELOAD=$final/preload/\$LIB/mmap_noreplace.so' -E WINELOADERNOEXEC=1 \\
  "$final/lib/wine/wine-i386" "\$@"
EOF
    printf '#!/bin/sh\nexec "%s" "$@"\n' "$final/lib/wine/wine" >"$dir/bin/wine-x86"
  fi
  chmod +x "$dir"/bin/* "$dir"/lib/wine/wine*
}

# wine_for ARCH: the loader command for a program built for x64 or x86.
wine_for() {
  case "$1" in
    x64) echo wine ;;
    x86) echo wine-x86 ;;
    *) echo "wine_for: unknown architecture '$1' (x64 or x86)" >&2; return 2 ;;
  esac
}

# wine_prefix_init DIR: a new 64-bit Wine prefix in DIR, without the Mono and
# Gecko installers that a fresh prefix would otherwise ask for. Debian's 64-bit
# Wine looks for the 32-bit DLLs in the wrong place while it fills the prefix,
# so it is shown them for that one run, or 32-bit programs could not start.
# With KESTRUM_WINE_TEMPLATE naming a prefix made so (and no longer running),
# DIR is a copy of it instead: what a fresh one would be, without the fifteen
# seconds of computing that filling a prefix takes.
wine_prefix_init() {
  wine_loaders
  export WINEPREFIX="$1" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG="${WINEDEBUG:--all}"
  if [ -n "${KESTRUM_WINE_TEMPLATE:-}" ] && [ ! -e "$WINEPREFIX" ]; then
    wine_prefix_copy "$KESTRUM_WINE_TEMPLATE" "$WINEPREFIX"
    return
  fi
  mkdir -p "$WINEPREFIX"
  local dll_path=()
  if wine_can_run_x86; then dll_path=(WINEDLLPATH=/usr/lib/i386-linux-gnu/wine); fi
  env "${dll_path[@]}" wineboot -i >/dev/null 2>&1
  # Wine's boot at each server's start runs winemenubuilder, which writes the
  # Linux desktop's menus and file associations (a fifth of the start's
  # computing) and, as it starts, the Windows desktop (explorer.exe). Tests
  # need the desktop ready before their programs start, as it is on Windows,
  # and no Linux menus: the boot starts the desktop alone.
  wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices' /f \
    /v winemenubuilder /d 'C:\windows\system32\explorer.exe /desktop' >/dev/null 2>&1 ||
    { echo "wine_prefix_init: the desktop's start could not be set in $WINEPREFIX" >&2; return 1; }
  wineserver -w
}

# wine_prefix_copy TEMPLATE DIR: DIR as a prefix of its own made from the
# prefix TEMPLATE, which every suite of a run copies at once. The system's
# DLL folders, nine tenths of its size and never written once filled, are
# linked; every other file is copied, since Wine rewrites some in place (the
# registry, win.ini, the devices' .pnf files) and no prefix may change
# another's. The user's folders lead to the home of whoever made TEMPLATE:
# here, to this $HOME.
wine_prefix_copy() {
  local template=$1 dir=$2 file folder
  local linked=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
  mkdir -p "$dir"
  (cd "$template" && tar -cf - "${linked[@]/#/--exclude=./}" .) | (cd "$dir" && tar -xpf -)
  for folder in "${linked[@]}"; do
    [ ! -d "$template/$folder" ] || cp -al "$template/$folder" "$dir/$folder"
  done
  find "$dir/drive_c/users" -type l -print0 |
    while IFS= read -r -d '' file; do ln -sfn "$HOME" "$file"; done
}

# wine_trace_calls FUNCTION...: the calls that WINEDEBUG=+relay reports.
wine_trace_calls() {
  local list
  list=$(IFS=';'; echo "$*")
  wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$list" /f >/dev/null 2>&1
}

# wine_unix_path 'C:\...': where a path of drive C lies in the prefix.
wine_unix_path() {
  local path="${1#C:\\}"
  printf '%s/drive_c/%s' "$WINEPREFIX" "${path//\\//}"
}

# wine_read_box ARCH EXE BOXREADER [ARG...]: runs EXE (built for ARCH) with
# ARGs, waits for its message box, prints the box's text (line feeds as \n),
# dismisses it with OK, and returns the program's exit status. A box that
# never shows prints "no box" and returns 125.
wine_read_box() {
  local run exe=$2 boxreader=$3 seen status=0
  run=$(wine_for "$1")
  shift 3
  "$run" "$exe" "$@" >/dev/null 2>&1 &
  local program=$!
  seen=$("$run" "$boxreader" "$KESTRUM_CAPTION" 150 none 2>/dev/null | tr -d '\r') || true
  if ! grep -q '^text: ' <<<"$seen"; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    echo "no box"
    return 125
  fi
  "$run" "$boxreader" "$KESTRUM_CAPTION" 10 ok >/dev/null 2>&1 || true
  wait "$program" || status=$?
  sed -n 's/^text: //p' <<<"$seen"
  return "$status"
}
