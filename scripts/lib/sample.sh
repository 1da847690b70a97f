# A sample installation of Varnelle Basic Edition 2008 in the current Wine
# prefix, written as the product's 32-bit installer would. Source this file
# after wine.sh.

SAMPLE_ENGINE='C:\Program Files (x86)\Oxbrenn\Varnelle Basic Edition 2008\Engine\'
SAMPLE_LAYOUT='C:\Program Files (x86)\Oxbrenn\Varnelle Basic Edition 2008\insttype.lyt'

# sample_install cd|other|none: the registry value, and a layout file whose
# state modules came from the CD release, from another release, or none at all.
sample_install() {
  local kind="$1" reg engine_dir
  engine_dir=$(wine_unix_path "$SAMPLE_ENGINE")
  mkdir -p "$engine_dir"
  reg=$(mktemp --suffix=.reg)
  # A 32-bit installer's HKLM\SOFTWARE is the 64-bit registry's Wow6432Node.
  printf '%s\r\n\r\n[%s]\r\n"Path"="%s"\r\n' 'Windows Registry Editor Version 5.00' \
    'HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Oxbrenn\Varnelle Basic Edition 2008\Engine' \
    "${SAMPLE_ENGINE//\\/\\\\}" >"$reg"
  wine regedit /S "$reg" >/dev/null 2>&1
  rm -f "$reg"
  local layout
  layout=$(wine_unix_path "$SAMPLE_LAYOUT")
  rm -rf "$layout"
  case "$kind" in
    cd) printf 'wfedivnl\tCD\r\nwcaivnl\tCD\r\nwnyivnl\tCD\r\n' >"$layout" ;;
    other) printf 'wfedivnl\tWEB\r\nwcaivnl\tWEB\r\nwnyivnl\tWEB\r\n' >"$layout" ;;
    none) ;;
    *) echo "sample_install: unknown kind '$kind' (cd, other or none)" >&2; return 2 ;;
  esac
}
