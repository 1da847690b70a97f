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

# A case is named by case_name; fail marks it failed and counts it. While a
# skipped case runs as set-up (set_up), its failure is that of the case it is
# for, setting_up.
failures=0 passed=0 case_ok=1 setting_up=""
fail() {
  if [ -n "$setting_up" ]; then
    echo "FAIL $setting_up: set-up '$case_name' failed: $*"
  else
    echo "FAIL $case_name: $*"
  fi
  failures=$((failures + 1)); case_ok=0
}
# wanted NAME: whether the case NAME runs. With KESTRUM_E2E_CASES set, only
# cases whose name it matches (an extended regular expression, searched) do:
# for a developer's loop. Counts the others as skipped. Every name asked about
# is kept in case_names, for a filter that matches none (filter_matched).
skipped=0 case_names=()
declare -A skipped_case=() set_up_ok=()
wanted() {
  case_names+=("$1")
  [ -z "${KESTRUM_E2E_CASES:-}" ] && return 0
  grep -qE -- "$KESTRUM_E2E_CASES" <<<"$1" && return 0
  skipped=$((skipped + 1))
  skipped_case[$1]=1
  return 1
}
# set_up NAME EARLIER COMMAND...: the case NAME builds on the work of the
# earlier case EARLIER, whose body COMMAND is. When the filter skipped
# EARLIER, COMMAND runs first as NAME's set-up, once in the whole run. Leaves
# case_name as NAME and case_ok as 0 when the set-up failed. A command of its
# own, never a condition: set -e holds in the set-up as in any case.
set_up() {
  local name=$1 earlier=$2
  shift 2
  case_ok=1
  if [ -n "${skipped_case[$earlier]:-}" ]; then
    if [ -z "${set_up_ok[$earlier]:-}" ]; then
      echo "set-up for $name: $earlier"
      setting_up=$name
      "$@"
      setting_up=""
      set_up_ok[$earlier]=$case_ok
    elif [ "${set_up_ok[$earlier]}" = 0 ]; then
      case_name=$name
      fail "set-up '$earlier' failed for an earlier case"
    fi
  fi
  case_name=$name
}
# case_end: reports the case as passed unless it failed; case_seconds from
# SECONDS. A set-up is no case of its own.
case_end() {
  [ -z "$setting_up" ] || return 0
  if [ "$case_ok" = 1 ]; then echo "ok   $case_name (${case_seconds:-0}s)"; passed=$((passed + 1)); fi
}
# filter_matched SUITE: whether the filter matched a case; if not, says so,
# with every case's name, so that the filter can be put right.
filter_matched() {
  if [ -z "${KESTRUM_E2E_CASES:-}" ] || [ "$skipped" -lt "${#case_names[@]}" ]; then return 0; fi
  echo "FAIL $1: KESTRUM_E2E_CASES='$KESTRUM_E2E_CASES' matches none of the ${#case_names[@]} cases:"
  printf '  %s\n' "${case_names[@]}"
  return 1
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
