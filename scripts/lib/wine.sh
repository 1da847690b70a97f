# Helpers for running the Windows program under Wine. Source this file.

KESTRUM_CAPTION="Varnelle Basic CD version check"

# wine_prefix_init DIR: a new 64-bit Wine prefix in DIR, without the Mono and
# Gecko installers that a fresh prefix would otherwise ask for.
wine_prefix_init() {
  export WINEPREFIX="$1" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG="${WINEDEBUG:--all}"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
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
