#!/usr/bin/env bash
# Reads the PE headers of a packaged program and says what hardening is
# missing: ASLR (dynamic base) with its relocations kept, DEP (NX), on x64
# high-entropy ASLR, the stack protector linked in, no time stamp, imports
# from system DLLs only, and the resources Windows shows: an icon, a version
# resource naming this program, a manifest that declares DPI awareness.
# Usage: check_pe.sh x64|x86 EXE
set -euo pipefail
arch=$1 exe=$2
case "$arch" in
  x64) objdump=x86_64-w64-mingw32-objdump magic=020b ;;
  x86) objdump=i686-w64-mingw32-objdump magic=010b ;;
  *) echo "check_pe.sh: x64 or x86" >&2; exit 2 ;;
esac
headers=$("$objdump" -p "$exe")
field() { sed -n "s/^$1[[:space:]]\+\([0-9a-fA-F]\+\).*/\1/p" <<<"$headers" | head -1; }
missing=()
[ "$(field Magic)" = "$magic" ] || missing+=("a $arch program (magic $(field Magic))")
dll=$((16#$(field DllCharacteristics)))
(( dll & 0x40 )) || missing+=("ASLR (DYNAMIC_BASE)")
(( dll & 0x100 )) || missing+=("DEP (NX_COMPAT)")
if [ "$arch" = x64 ]; then (( dll & 0x20 )) || missing+=("high-entropy ASLR (HIGH_ENTROPY_VA)"); fi
characteristics=$((16#$(field Characteristics)))
(( characteristics & 0x1 )) && missing+=("relocations (stripped)")
relocations=$(sed -n 's/^Entry 5 [0-9a-f]\+ \([0-9a-f]\+\) Base Relocation Directory.*/\1/p' <<<"$headers")
(( 16#${relocations:-0} > 0 )) || missing+=("a base relocation table")
grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' <<<"$headers" ||
  missing+=("a zero time stamp ($(grep '^Time/Date' <<<"$headers"))")
grep -aq 'stack smashing detected' "$exe" || missing+=("the stack protector")
system_dlls=" advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll shell32.dll user32.dll version.dll "
while read -r dll_name; do
  [[ $system_dlls == *" ${dll_name,,} "* ]] || missing+=("system DLLs only (imports $dll_name)")
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
resources=$(wrestool -l "$exe")
grep -q -- '--type=14 ' <<<"$resources" || missing+=("an icon")
wrestool -x --raw --type=16 "$exe" | tr -d '\0' | grep -aq "OriginalFilename$(basename "$exe")" ||
  missing+=("a version resource naming $(basename "$exe")")
manifest=$(wrestool -x --raw --type=24 "$exe")
grep -q '<dpiAwareness[^>]*>PerMonitorV2' <<<"$manifest" && grep -q '<dpiAware[^>]*>true/pm' <<<"$manifest" ||
  missing+=("DPI awareness in the manifest")
if [ ${#missing[@]} -gt 0 ]; then
  echo "$exe lacks: $(IFS=';'; echo "${missing[*]}" | sed 's/;/; /g')"
  exit 1
fi
