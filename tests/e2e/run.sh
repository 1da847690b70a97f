#!/usr/bin/env bash
# The Windows program end to end under Wine, in a throwaway prefix with a
# sample installation: each outcome's box (text, caption, style seen in Wine's
# relay trace, and the real window read by boxreader.exe), its exit status,
# every way to dismiss it, a layout file held open by another process, a
# folder in its place, a double-byte code page, command-line arguments, and
# that nothing on disk or in the registry changes. The programs are of one
# architecture, x64 or x86; Wine's own tools run as 64-bit programs either way.
# Usage: run.sh x64|x86 KESTRUM_EXE BOXREADER_EXE HOLDFILE_EXE
set -euo pipefail
# Always on a display of its own: another suite running beside it shows a
# box of the same caption.
if [ -z "${KESTRUM_OWN_DISPLAY:-}" ]; then
  KESTRUM_OWN_DISPLAY=1 exec "$(dirname "$0")/../../scripts/lib/with-xvfb" bash "$0" "$@"
fi
arch=$1 exe=$2 boxreader=$3 holdfile=$4
source "$(dirname "$0")/common.sh"
run=$(wine_for "$arch")

work=$(mktemp -d)
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
e2e_prefix "$work"
wine_trace_calls user32.MessageBoxA kernel32.Sleep kernel32.CreateFileA kernel32.SetErrorMode \
  comctl32.InitCommonControlsEx

installed=$'Test performed successfully!\n\nBasic Edition CD1 2008 Release 1 was installed.\nPlease follow the steps in the Alert in order to\ndetermine which of your State returns, that have\nalready been filed, are problematic.'
short=$'Test performed successfully!\n\nBasic Edition CD1 2008 Release 1 was not installed.\nYou are not impacted at all by the calculations which\nwere not up-to-date.  You do not need to perform any\nadditional steps.'
not_installed="$short"$'\n\nIf you have ever performed a full uninstall of this\nyear\'s program by going to the Start Programs menu, we\nrecommend that you follow the steps in the "Alert" to\nreview your filed returns.'
unreadable=$'The test could not be performed.\n\nThe installation record of Varnelle Basic Edition 2008 on this\ncomputer exists but could not be read. Please close Varnelle\nBasic Edition 2008 and any program that may be using its files,\nthen run this test again.'

# case_before: the state before the next case, when it had to be read before
# a helper started (world_state waits for every process of the prefix).
case_env=() case_before=""

# As Wine's relay trace and boxreader print a text: line feeds as \n.
escaped() { local t="${1//\\/\\\\}"; t="${t//$'\n'/\\n}"; printf '%s' "$t"; }
relay_escaped() { local t; t=$(escaped "$1"); printf '%s' "${t//\"/\\\"}"; }

layout=$(wine_unix_path "$SAMPLE_LAYOUT")
settings_key='HKCU\Software\Local AppWizard-Generated Applications'

# check_box_call CALL TEXT STYLE: the traced MessageBoxA call has no owner,
# TEXT (the trace cuts long strings short and marks the cut with ...), the
# caption and STYLE.
check_box_call() {
  local pattern='^[0-9a-f]+:Call user32\.MessageBoxA\(00000000,[0-9a-f]+ "(.*)"(\.\.\.)?,[0-9a-f]+ "([^"]*)",([0-9a-f]+)\)$'
  if ! [[ $1 =~ $pattern ]]; then
    fail "MessageBoxA call not understood: $1"
    return
  fi
  local shown=${BASH_REMATCH[1]} cut=${BASH_REMATCH[2]} caption=${BASH_REMATCH[3]}
  local style=${BASH_REMATCH[4]} expected
  expected=$(relay_escaped "$2")
  if [ -n "$cut" ]; then
    [[ $expected == "$shown"* ]] || fail "MessageBoxA text: $shown"
  else
    [ "$shown" = "$expected" ] || fail "MessageBoxA text: $shown"
  fi
  [ "$caption" = "$KESTRUM_CAPTION" ] || fail "MessageBoxA caption: $caption"
  [ "$style" = "$3" ] || fail "MessageBoxA style: $style, expected $3"
}

# check_start_up TRACE: before the box, the error mode was read and set again
# with SEM_FAILCRITICALERRORS and SEM_NOOPENFILEERRORBOX added to what was in
# force, and the common controls were asked for ICC_WIN95_CLASSES with an
# INITCOMMONCONTROLSEX that comctl32 accepted (it refuses a wrong dwSize).
check_start_up() {
  local calls
  calls=$(grep -aE 'KERNEL32\.SetErrorMode|comctl32\.InitCommonControlsEx|trace:commctrl:InitCommonControlsEx|Call user32\.MessageBoxA' "$1" |
    grep -av 'trace:relay:' | sed -E 's/^[0-9a-f]+://; s/ ret=[0-9a-f]+$//')
  local pattern='^Call KERNEL32\.SetErrorMode\(00000000\)'$'\n''Ret  KERNEL32\.SetErrorMode\(\) retval=([0-9a-f]{8})'$'\n''Call KERNEL32\.SetErrorMode\(([0-9a-f]{8})\)'$'\n''Ret  KERNEL32\.SetErrorMode\(\) retval=[0-9a-f]{8}'$'\n''Call comctl32\.InitCommonControlsEx\([0-9a-f]+\)'$'\n''trace:commctrl:InitCommonControlsEx 0xff'$'\n''Ret  comctl32\.InitCommonControlsEx\(\) retval=00000001'$'\n''Call user32\.MessageBoxA'
  if ! [[ $calls =~ $pattern ]]; then
    fail "start-up calls not as expected:"$'\n'"$calls"
    return
  fi
  local in_force=$((16#${BASH_REMATCH[1]})) set=$((16#${BASH_REMATCH[2]}))
  [ "$set" = $((in_force | 0x8001)) ] ||
    fail "error mode set to $(printf %x "$set") over $(printf %x "$in_force") in force"
}

# loader_ended_as UNIX STATUS: whether a loader's Unix status UNIX is what a
# program that set STATUS may end with: STATUS, or on x86 137, since Wine's
# server kills a process under qemu-i386 that is still tearing down a second
# after its Windows exit (see HACKING.md).
loader_ended_as() {
  [ "$1" = "$2" ] || { [ "$arch" = x86 ] && [ "$1" = 137 ]; }
}

# until_says FILE WORD PID: waits until FILE says WORD or PID has ended (up
# to 5 minutes: starting takes long under load); whether FILE says WORD.
until_says() {
  for _ in $(seq 3000); do
    grep -q "$2" "$1" 2>/dev/null || ! kill -0 "$3" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "$2" "$1" 2>/dev/null
}

# run_case NAME TEXT STYLE STATUS DISMISS [ARG...]: runs the program, checks
# its one box and exit status, and dismisses the box by DISMISS (ok, close,
# Return or Escape). The status is the one Windows keeps (GetExitCodeProcess,
# read by boxreader), as for the console program; its loader's Unix status
# must agree (loader_ended_as).
run_case() {
  case_name=$1 case_ok=1
  local text=$2 style=$3 status=$4 dismiss=$5
  shift 5
  local trace="$work/relay.log" before=$case_before
  [ -n "$before" ] || before=$(world_state)
  case_before=""
  local started=$SECONDS
  env "${case_env[@]}" WINEDEBUG=+relay,+commctrl "$run" "$exe" "$@" >/dev/null 2>"$trace" &
  local pid=$!
  local seen
  seen=$("$run" "$boxreader" "$KESTRUM_CAPTION" 150 none 2>/dev/null | tr -d '\r') || true
  [ "$(sed -n 's/^text: //p' <<<"$seen")" = "$(escaped "$text")" ] || fail "box shows: $seen"
  grep -qx 'buttons: OK' <<<"$seen" || fail "buttons: $seen"
  grep -qx 'windows: 1' <<<"$seen" || fail "windows: $seen"
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the box closed by itself"
  local ended="$work/ended.out" watcher=""
  rm -f "$ended"
  case "$dismiss" in
    ok | close)
      # boxreader too is a 32-bit process under qemu-i386 on x86: never a stop here.
      local reader=0
      "$run" "$boxreader" "$KESTRUM_CAPTION" 30 "$dismiss" >"$ended" 2>/dev/null || reader=$?
      loader_ended_as "$reader" 0 || fail "boxreader ended with $reader"
      ;;
    *)
      "$run" "$boxreader" "$KESTRUM_CAPTION" 30 wait >"$ended" 2>/dev/null &
      watcher=$!
      until_says "$ended" watching "$watcher" || fail "boxreader did not watch the box"
      # Xvfb runs no window manager: focus the box directly, then press the key.
      xdotool search --sync --name "$KESTRUM_CAPTION" windowfocus --sync key "$dismiss" ||
        fail "xdotool could not press $dismiss"
      wait "$watcher" || true
      ;;
  esac
  local unix=0 actual
  wait "$pid" || unix=$?
  case_seconds=$((SECONDS - started))
  actual=$(tr -d '\r' <"$ended" | sed -n 's/^exit: //p')
  [ "$actual" = "$status" ] || fail "exit status ${actual:-unknown} (loader $unix), expected $status"
  loader_ended_as "$unix" "$actual" ||
    fail "the loader ended with $unix, the program with ${actual:-no status}"
  local after
  after=$(world_state)
  [ "$after" = "$before" ] ||
    fail "the run changed the layout file or the registry:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
  local boxes
  boxes=$(grep -a 'Call user32.MessageBoxA(' "$trace" || true)
  [ "$(grep -c . <<<"$boxes")" = 1 ] || fail "$(grep -c . <<<"$boxes") MessageBoxA calls"
  check_box_call "${boxes%% ret=*}" "$text" "$style"
  check_start_up "$trace"
  sleeps=$(grep -ac 'Call KERNEL32.Sleep(000003e8)' "$trace" || true)
  opens=$(grep -ac 'Call KERNEL32.CreateFileA(.*insttype.lyt' "$trace" || true)
  case_end
}


if wanted "no layout file"; then
  sample_install none
  run_case "no layout file" "$short" 00000030 0 ok
  [ "$opens" = 0 ] && [ "$sleeps" = 0 ] || fail "missing layout: $opens opens, $sleeps pauses"
fi

sample_install cd
# A function, for "no settings stored" to run as its set-up.
cd_release() { run_case "CD release" "$installed" 00000010 0 Return; }
if wanted "CD release"; then
  cd_release
fi
if wanted "CD release, arguments change nothing"; then
  run_case "CD release, arguments change nothing" "$installed" 00000010 0 close /? --sample other "C:\\x y"
fi

if wanted "other release"; then
  sample_install other
  run_case "other release" "$not_installed" 00000030 0 Escape
fi

# The layout is held until the program has paused twice, as its relay trace
# shows, so that how long the program takes to start does not matter.
if wanted "layout held open until two pauses"; then
  sample_install cd
  release='C:\release-layout'
  rm -f "$(wine_unix_path "$release")"
  case_before=$(world_state)
  "$run" "$holdfile" "$SAMPLE_LAYOUT" "$release" >"$work/hold.out" 2>/dev/null &
  holder=$!
  until_says "$work/hold.out" held "$holder" ||
    { case_name="layout held open until two pauses"; fail "the holder did not hold the layout"; }
  rm -f "$work/relay.log"
  (
    for _ in $(seq 1200); do
      [ "$(cat "$work/relay.log" 2>/dev/null | grep -ac 'Call KERNEL32.Sleep(000003e8)')" -ge 2 ] && break
      sleep 0.1
    done
    touch "$(wine_unix_path "$release")"
  ) &
  releaser=$!
  run_case "layout held open until two pauses" "$installed" 00000010 0 ok
  wait "$releaser" "$holder" || true
  rm -f "$(wine_unix_path "$release")"
  # Released during the second pause, it opens at the next attempt or, on a
  # loaded machine, an attempt or two later: never many.
  [ "$sleeps" -ge 2 ] && [ "$sleeps" -le 10 ] && [ "$opens" = $((sleeps + 1)) ] ||
    fail "held layout: $opens opens, $sleeps pauses"
fi

printf 'x\x81\nwalivnl\tCD\n' >"$layout"
if wanted "code page 932: lead byte joins two lines"; then
  # Wine takes its ANSI code page from the locale's name; no such locale need exist.
  case_env=(LC_ALL=ja_JP.UTF-8)
  run_case "code page 932: lead byte joins two lines" "$not_installed" 00000030 0 ok
  case_env=()
fi
if wanted "code page 1252: the same bytes are two lines"; then
  run_case "code page 1252: the same bytes are two lines" "$installed" 00000010 0 ok
fi

if wanted "folder in place of the layout file"; then
  rm -f "$layout"
  mkdir "$layout"
  run_case "folder in place of the layout file" "$unreadable" 00000010 1 ok
  [ "$opens" = 61 ] && [ "$sleeps" = 60 ] && [ "$case_seconds" -ge 60 ] ||
    fail "folder: $opens opens, $sleeps pauses, ${case_seconds}s"
fi

# What the runs before left: alone, it needs one run at least, on the
# installation that case was written for (the layout file is another since).
if wanted "no settings stored"; then
  cd_release_installed() { sample_install cd; cd_release; }
  set_up "no settings stored" "CD release" cd_release_installed
  if [ "$case_ok" = 1 ]; then
    ! wine reg query "$settings_key" >/dev/null 2>&1 || fail "the settings key was created"
    [ "$case_ok" = 1 ] && passed=$((passed + 1)) && echo "ok   $case_name"
  fi
fi

echo "end to end, $arch: $passed passed, $failures failed$([ "$skipped" = 0 ] || echo ", $skipped skipped")"
filter_matched "end to end, $arch"
[ "$failures" = 0 ]
