#!/usr/bin/env bash
# The console program end to end under Wine, in a throwaway prefix with a
# sample installation: each answer as text and as JSON (read by a real JSON
# parser), its exit status and an empty standard error; a double-byte folder
# at code page 932; many processes on several computers (prefixes with names
# of their own, under UTS namespaces) appending to one report on a share; a
# report held open by another process, let go in time and not; a foreign file
# and a missing folder refused; usage errors. After every case the layout
# file and the registry are as they were, and nothing but the report changed
# on the disk.
# Usage: cli_run.sh x64|x86 KESTRUM_CLI_EXE HOLDFILE_EXE
set -euo pipefail
# A computer name of our own, whatever this host is called: Wine takes it from
# the host name when a prefix's services start.
ns=(unshare --uts)
[ "$(id -u)" = 0 ] || ns=(unshare -r --uts)
if [ -z "${KESTRUM_E2E_HOST:-}" ]; then
  export KESTRUM_E2E_HOST=kestrum-e2e
  exec "${ns[@]}" sh -c 'hostname "$KESTRUM_E2E_HOST" && exec bash "$0" "$@"' "$0" "$@"
fi
arch=$1 cli=$2 holdfile=$3
# Thirteen hours east of UTC (no time-zone database needed), so that a time
# written in local time with a Z would show.
export TZ=KST-13
source "$(dirname "$0")/common.sh"
run=$(wine_for "$arch")

work=$(mktemp -d)
prefixes=()
cleanup() {
  local prefix
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
e2e_prefix "$work"
prefixes+=("$WINEPREFIX")
wine_trace_calls kernel32.CreateFileW
g++ -std=c++17 -O1 -I"$root" "$root/tests/e2e/readout.cpp" -o "$work/readout"
readout() { "$work/readout" "$@"; }

layout=$(wine_unix_path "$SAMPLE_LAYOUT")
reports=$(wine_unix_path 'C:\reports')
mkdir -p "$reports"
version=$(sed -n 's/^project(kestrum VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
here=${KESTRUM_E2E_HOST^^}

# cli NAME STATUS ARG...: runs the program with case_env, its output in
# $work/out and $work/err, and checks its exit status and that neither the
# layout, the registry nor any file but case_report changed. case_before is
# the state before, when it had to be read before a helper started (reading
# it waits for every process of the prefix); case_after_run runs as soon as
# the program has ended.
case_env=() case_report="" case_before="" case_after_run=""
cli() {
  case_name=$1 case_ok=1
  local status=$2 before=$case_before after actual=0 changed
  shift 2
  [ -n "$before" ] || before=$(world_state)
  touch "$work/marker"
  sleep 1  # file times have a resolution of a second or less
  local started=$SECONDS
  env "${case_env[@]}" "$run" "$cli" "$@" >"$work/out" 2>"$work/err" || actual=$?
  case_seconds=$((SECONDS - started))
  [ -z "$case_after_run" ] || eval "$case_after_run"
  case_before="" case_after_run=""
  [ "$actual" = "$status" ] || fail "exit status $actual, expected $status; stderr: $(cat "$work/err")"
  after=$(world_state)
  [ "$after" = "$before" ] ||
    fail "the layout file or the registry changed:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
  changed=$(find "$WINEPREFIX/drive_c" -newer "$work/marker" -type f ! -path "$case_report" \
    ! -path '*/windows/temp/*' -print)
  [ -z "$changed" ] || fail "files changed: $changed"
}

# expect_json KEY=VALUE...: the output is one JSON object with the program's
# keys, and each KEY holds VALUE (as JSON).
expect_json() {
  local fields pair
  # A failure leaves the fields empty, so that the checks after it fail alone
  # rather than end the script; it says what the program did.
  json_fields=""
  fields=$(readout json <"$work/out") || {
    fail "not the program's JSON ($(stat -c %s "$work/out") bytes, standard error: $(cat "$work/err")): $(cat "$work/out")"
    return
  }
  for pair in "$@"; do
    grep -qxF -- "$pair" <<<"$fields" || fail "expected $pair in:"$'\n'"$fields"
  done
  json_fields=$fields
}
quiet_stderr() { [ ! -s "$work/err" ] || fail "standard error: $(cat "$work/err")"; }
expect_out() { grep -qF -- "$1" "$work/out" || fail "no '$1' in:"$'\n'"$(cat "$work/out")"; }
expect_err() { grep -qF -- "$1" "$work/err" || fail "no '$1' on standard error: $(cat "$work/err")"; }
quote() { "$work/readout" quote "$1"; }
engine_json=$(quote "$SAMPLE_ENGINE")
layout_json=$(quote "$SAMPLE_LAYOUT")
common=("tool=\"kestrum\"" "version=\"$version\"" "computer=$(quote "$here")"
  "enginePath=$engine_json" "layoutFile=$layout_json")

# --- The four answers, as text and as JSON -----------------------------------
sample_install cd
cli "CD release, text" 1
quiet_stderr
expect_out "IMPACTED: Basic Edition CD1 2008 Release 1 was installed."
expect_out "Matched line: wcaivnl"$'\t'"CD"
case_end
cli "CD release, JSON" 1 --json
quiet_stderr
expect_json "${common[@]}" 'answer="cd-release"' impacted=true exitCode=1 \
  'matchedLine="wcaivnl\tCD"' error=null
grep -qE '^time="[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"$' <<<"$json_fields" ||
  fail "time: $json_fields"
written=$(sed -n 's/^time="\(.*\)Z"$/\1/p' <<<"$json_fields")
off=$(($(date -u +%s) - $(TZ=UTC date -d "${written/T/ }" +%s)))
[ "${off#-}" -lt 300 ] || fail "time $written is ${off}s from now in UTC"
case_end

sample_install other
cli "other release, text" 0
quiet_stderr
expect_out "Not impacted: Basic Edition CD1 2008 Release 1 was not installed."
case_end
cli "other release, JSON" 0 /JSON
quiet_stderr
expect_json "${common[@]}" 'answer="other-release"' impacted=false exitCode=0 matchedLine=null error=null
case_end

sample_install none
cli "no installation record, text" 0
quiet_stderr
expect_out "Not impacted: no installation record"
case_end
cli "no installation record, JSON" 0 --json
quiet_stderr
expect_json "${common[@]}" 'answer="no-installation-record"' impacted=false exitCode=0 error=null
case_end

# A folder where the layout file should be: every open fails for a minute.
sample_install none
mkdir "$layout"
case_report="$reports/failed.csv"
cli "test not performed, JSON and a report row" 2 --json --report 'C:\reports\failed.csv'
quiet_stderr
expect_json "${common[@]}" 'answer="not-performed"' impacted=null exitCode=2 matchedLine=null
grep -qE '^error=\{"code":5,"message":".+"\}$' <<<"$json_fields" || fail "error: $json_fields"
[ "$case_seconds" -ge 60 ] || fail "gave up after ${case_seconds}s"
row=$(readout csv "$case_report") || fail "report: $row"
[[ $row == "[\"$here\",\""*"\",\"$version\",\"not-performed\",\"\",$engine_json,$layout_json,\"\",\"5: "* ]] ||
  fail "row: $row"
case_end
rmdir "$layout"

# --- Text outside ASCII -------------------------------------------------------
# A product installed in a folder with double-byte characters, one of whose
# second bytes at code page 932 has a backslash's value. Wine maps file names
# through the C library's locale, which must exist (localedef).
if locale -a | grep -qix 'ja_JP.utf-\?8'; then
  folder='C:\日本表'
  mkdir -p "$(wine_unix_path "$folder")/Engine"
  printf 'wcaivnl\tCD\r\n' >"$(wine_unix_path "$folder")/insttype.lyt"
  key='HKLM\Software\Wow6432Node\Oxbrenn\Varnelle Basic Edition 2008\Engine'
  LC_ALL=ja_JP.UTF-8 wine reg add "$key" /v Path /t REG_SZ /d "$folder\\Engine\\" /f >/dev/null 2>&1
  case_env=(LC_ALL=ja_JP.UTF-8) case_report="$reports/ja.csv"
  cli "code page 932: a double-byte folder, JSON and report" 1 --json --report 'C:\reports\ja.csv'
  quiet_stderr
  expect_json "enginePath=$(quote "$folder\\Engine\\")" "layoutFile=$(quote "$folder\\insttype.lyt")"
  row=$(readout csv "$case_report") || fail "report: $row"
  [[ $row == *",$(quote "$folder\\Engine\\"),$(quote "$folder\\insttype.lyt"),"* ]] || fail "row: $row"
  case_end
  cli "code page 932: text through a pipe is UTF-8" 1
  expect_out "Engine path:  $folder\\Engine\\"
  case_end
  case_env=() case_report=""
  rm -rf "$(wine_unix_path "$folder")"
else
  case_name="code page 932"
  fail "the locale ja_JP.UTF-8 is missing: localedef -i ja_JP -f UTF-8 ja_JP.UTF-8"
fi

# --- Refusals ---------------------------------------------------------------
sample_install cd
cli "the layout file given as the report" 3 --report "$SAMPLE_LAYOUT"
expect_err "is not a report of this program"
expect_out "IMPACTED"
case_end
cli "a report in a missing folder" 3 --json --report 'C:\no such folder\cd.csv'
expect_err "could not be opened"
expect_json 'answer="cd-release"' exitCode=3
[ ! -e "$(wine_unix_path 'C:\no such folder')" ] || fail "the folder was created"
case_end
cli "an unknown option" 4 --json --frobnicate
expect_err "kestrum-cli: unknown option '--frobnicate'"
expect_err "Usage: kestrum-cli"
[ ! -s "$work/out" ] || fail "output: $(cat "$work/out")"
case_end
cli "a report option without its file" 4 --report
expect_err "kestrum-cli: option '--report' needs a file name"
case_end

# --- A report held open by another program ----------------------------------
# held_case NAME STATUS LET_GO: the report is held open without sharing by
# another process; with LET_GO yes it is let go once the program has tried
# twice to open it (as its relay trace shows), else only when it has ended.
held="$reports/held.csv"
printf '\xef\xbb\xbf%s\r\n' "computer,time,version,answer,impacted,engine_path,layout_file,matched_line,error" >"$held"
release="Z:${work//\//\\}\\release"
held_case() {
  local name=$1 status=$2 let_go=$3
  rm -f "$work/release" "$work/hold.out"
  case_before=$(world_state)
  "$run" "$holdfile" 'C:\reports\held.csv' "$release" >"$work/hold.out" 2>/dev/null &
  local holder=$! releaser=""
  for _ in $(seq 300); do grep -q held "$work/hold.out" 2>/dev/null && break; sleep 0.1; done
  if [ "$let_go" = yes ]; then
    (
      for _ in $(seq 1200); do
        [ "$(grep -ac 'Call KERNEL32.CreateFileW(.*held\.csv' "$work/err" 2>/dev/null)" -ge 2 ] && break
        sleep 0.1
      done
      touch "$work/release"
    ) &
    releaser=$!
  fi
  case_env=(WINEDEBUG=-all,+relay) case_report=$held
  case_after_run='touch "$work/release"; wait "$holder" || true'
  cli "$name" "$status" --json --report 'C:\reports\held.csv'
  [ -z "$releaser" ] || wait "$releaser" || true
  attempts=$(grep -ac 'Call KERNEL32.CreateFileW(.*held\.csv' "$work/err" || true)
  # What is left on standard error besides the trace is the program's own.
  sed -i '/^[0-9a-f]\{4,\}:/d' "$work/err"
  case_env=() case_report=""
}

held_before=$(sha256sum <"$held")
held_case "a held report is waited for, then written" 1 yes
quiet_stderr
expect_json 'answer="cd-release"' exitCode=1
[ "$attempts" -ge 2 ] || fail "$attempts attempts to open the report"
rows=$(readout csv "$held") || fail "report: $rows"
[ "$(grep -c . <<<"$rows")" = 1 ] || fail "rows: $rows"
case_end

held_before=$(sha256sum <"$held")
held_case "a report held past a minute is given up" 3 no
expect_err "stayed in use by another program for 60 seconds"
expect_json 'answer="cd-release"' exitCode=3
[ "$case_seconds" -ge 60 ] || fail "gave up after ${case_seconds}s"
[ "$(sha256sum <"$held")" = "$held_before" ] || fail "the held report changed"
case_end

# --- Many computers, one report on a share ------------------------------------
# Each computer is a copy of the prefix whose server runs in a UTS namespace
# of its own, so that Wine takes its own name; \\fileserver\reports is one
# folder for all. Share modes do not cross Wine's prefixes, byte-range locks
# do, as between the clients of a file server. 32-bit processes of several
# prefixes contending for one lock are killed under qemu-i386 for a reason
# outside the program, so the x86 build is run on one computer.
share="$work/share"
mkdir -p "$share"
computers=(PC-01 PC-02)
[ "$arch" = x64 ] || computers=(PC-01)
per_computer=$((20 / ${#computers[@]}))
wineserver -w
for name in "${computers[@]}"; do
  prefix="$work/$name"
  # Hard links: the prefix's own files are written anew, never in place.
  cp -al "$WINEPREFIX" "$prefix"
  rm -f "$prefix"/*.reg && cp "$WINEPREFIX"/*.reg "$prefix/"
  mkdir -p "$prefix/dosdevices/unc/fileserver"
  ln -s "$share" "$prefix/dosdevices/unc/fileserver/reports"
  # Wine's services, started by the first process, set the computer's name.
  WINEPREFIX=$prefix "${ns[@]}" sh -c "hostname $name && wineserver -p && wine cmd /c exit" \
    >/dev/null 2>&1
  prefixes+=("$prefix")
done
case_name="20 processes on ${computers[*]} append to one report on a share"
case_ok=1
started=$SECONDS
pids=()
for i in $(seq "$per_computer"); do
  for name in "${computers[@]}"; do
    # Each process on its computer, whichever of them Wine asks for the name.
    (
      status=0
      WINEPREFIX="$work/$name" "${ns[@]}" sh -c 'hostname "$0" && exec "$@"' "$name" \
        "$run" "$cli" --json --report '\\fileserver\reports\cd.csv' \
        >"$work/out.$name.$i" 2>"$work/err.$name.$i" || status=$?
      echo "$status" >"$work/status.$name.$i"
    ) &
    pids+=($!)
  done
done
wait "${pids[@]}"
case_seconds=$((SECONDS - started))
for name in "${computers[@]}"; do
  for i in $(seq "$per_computer"); do
    [ "$(cat "$work/status.$name.$i")" = 1 ] || fail "$name #$i: exit status $(cat "$work/status.$name.$i")"
    [ ! -s "$work/err.$name.$i" ] || fail "$name #$i: standard error: $(cat "$work/err.$name.$i")"
    readout json <"$work/out.$name.$i" | grep -qxF "computer=\"$name\"" ||
      fail "$name #$i: output: $(cat "$work/out.$name.$i")"
  done
done
rows=$(readout csv "$share/cd.csv") || fail "report: $rows"
[ "$(grep -c . <<<"$rows")" = 20 ] ||
  fail "$(grep -c . <<<"$rows") rows, by computer: $(cut -d'"' -f2 <<<"$rows" | sort | uniq -c | paste -sd' ')"
timeless=$(sed -E 's/^\["([^"]*)","[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z",/["\1","TIME",/' <<<"$rows")
for name in "${computers[@]}"; do
  count=$(grep -cxF "[\"$name\",\"TIME\",\"$version\",\"cd-release\",\"true\",$engine_json,$layout_json,\"wcaivnl\\tCD\",\"\"]" <<<"$timeless" || true)
  [ "$count" = "$per_computer" ] ||
    fail "$count complete rows of $name; the rows not complete:"$'\n'"$(grep -vxF "[\"$name\",\"TIME\",\"$version\",\"cd-release\",\"true\",$engine_json,$layout_json,\"wcaivnl\\tCD\",\"\"]" <<<"$timeless" | grep -F "\"$name\"")"
done
[ "$(ls "$share")" = cd.csv ] || fail "the share holds: $(ls "$share")"
case_end

echo "console program end to end, $arch: $passed passed, $failures failed"
[ "$failures" = 0 ]
