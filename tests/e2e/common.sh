# What the end-to-end scripts share: Wine's loaders, the sample, a prefix of
# their own, the counting of cases and the state that no run may change.
# world_state needs $layout, the sample's layout file on disk.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib/wine.sh"
source "$root/scripts/lib/sample.sh"
wine_loaders

# e2e_prefix WORK: a home and a fresh prefix below WORK, as on a machine where
# Wine has never run.
e2e_prefix() {
  export HOME="$1/home"
  mkdir -p "$HOME"
  wine_prefix_init "$1/prefix"
}

# A case is named by case_name; fail marks it failed and counts it.
failures=0 passed=0 case_ok=1
fail() { echo "FAIL $case_name: $*"; failures=$((failures + 1)); case_ok=0; }
# wanted NAME: whether the case NAME runs. With KESTRUM_E2E_CASES set, only
# cases whose name it matches (an extended regular expression, searched) do:
# for a developer's loop. Counts the others as skipped.
skipped=0
wanted() {
  [ -z "${KESTRUM_E2E_CASES:-}" ] && return 0
  grep -qE -- "$KESTRUM_E2E_CASES" <<<"$1" && return 0
  skipped=$((skipped + 1))
  return 1
}
# case_end: reports the case as passed unless it failed; case_seconds from SECONDS.
case_end() {
  if [ "$case_ok" = 1 ]; then echo "ok   $case_name (${case_seconds:-0}s)"; passed=$((passed + 1)); fi
}

# What the program must leave as it found it: the layout's bytes, size, times,
# mode and DOS attributes (which Wine keeps in an extended attribute), the
# product's keys in both registry views, and the user's software keys, where a
# settings key would appear. Read from the prefix's files once every process of
# it has ended, Wine's own services included, so that the registry is on disk
# and nothing that Wine still does after a run overlaps the reading; no Wine
# program reads it, so Wine's console and language cannot colour the result.
world_state() {
  wineserver -w
  if [ -f "$layout" ]; then sha256sum "$layout"; fi
  if [ -e "$layout" ]; then
    stat -c '%s %Y %Z %a' "$layout"
    echo "DOS attributes: $(getfattr --only-values -n user.DOSATTRIB "$layout" 2>/dev/null)"
  fi
  # A section is [KEY] TIME, then #time= and its values; times are left out.
  awk '/^\[/ { keep = ($0 ~ /^\[Software\\\\(Wow6432Node\\\\)?Oxbrenn(\\\\|\])/) }
       keep && !/^#time=/ { sub(/\] [0-9]+$/, "]"); print }' "$WINEPREFIX/system.reg"
  echo "user's software keys:"
  sed -n 's/^\[Software\\\\\([^]\\]*\).*/\1/p' "$WINEPREFIX/user.reg" | sort -u
}
