# The administrator's scripts (package/scripts/) as the zips carry them. Source this file.
# scripts/package uses it for each zip, and the console program's end-to-end
# harness for the build's program, so that the script tested is byte for
# byte the one a zip holds for that program.

# The line in kestrum-cd-check.cmd that the package replaces with the
# SHA-256 of the zip's own kestrum-cli.exe; unreplaced, the script runs
# nothing.
SHIP_PLACEHOLDER='set "SHA256=UNSTAMPED"'
SHIP_STAMPED=kestrum-cd-check.cmd

# ship_scripts_list DIR: the files of DIR, one a line, in the zips' order
# (byte order of their names).
ship_scripts_list() {
  (cd "$1" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
}

# ship_script SOURCE DEST: SOURCE with CRLF line ends, in DEST. Refuses a file
# that is not ASCII (Windows PowerShell 5.1 reads a .ps1 without a byte-order
# mark in the ANSI code page) or holds a carriage return of its own.
ship_script() {
  local source=$1 dest=$2
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$source" || LC_ALL=C grep -q $'\r' "$source"; then
    echo "ship_script: $source is not plain ASCII text with LF line ends" >&2
    return 1
  fi
  # A last line without its line end gets one.
  LC_ALL=C awk '{ printf "%s\r\n", $0 }' "$source" >"$dest"
}

# ship_placeholder_once SCRIPT: whether SCRIPT holds the placeholder exactly
# once, as a whole line, and its word nowhere else.
ship_placeholder_once() {
  local word lines
  word=$(LC_ALL=C grep -o 'UNSTAMPED' "$1" | wc -l)
  lines=$(LC_ALL=C tr -d '\r' <"$1" | grep -cxF "$SHIP_PLACEHOLDER" || true)
  if [ "$word" != 1 ] || [ "$lines" != 1 ]; then
    echo "ship_stamp: $1 must hold the line '$SHIP_PLACEHOLDER' once, and UNSTAMPED nowhere else" \
      "(found the line $lines times, the word $word times)" >&2
    return 1
  fi
}

# ship_stamp SCRIPT PROGRAM: writes PROGRAM's SHA-256 in place of the
# placeholder line of SCRIPT (as ship_script made it).
ship_stamp() {
  local script=$1 program=$2 hash
  ship_placeholder_once "$script" || return 1
  hash=$(sha256sum "$program" | cut -d' ' -f1)
  [[ $hash =~ ^[0-9a-f]{64}$ ]] || { echo "ship_stamp: no SHA-256 of $program" >&2; return 1; }
  LC_ALL=C sed -i -e "s/^set \"SHA256=UNSTAMPED\"\r\$/set \"SHA256=$hash\"\r/" "$script"
  LC_ALL=C grep -qx "set \"SHA256=$hash\""$'\r' "$script" || {
    echo "ship_stamp: $script was not stamped" >&2
    return 1
  }
}

# ship_scripts SOURCE_DIR DEST_DIR PROGRAM: every file of SOURCE_DIR as the
# zips carry it, in DEST_DIR, kestrum-cd-check.cmd stamped with PROGRAM's
# SHA-256; prints the files' names in the zips' order.
ship_scripts() {
  local source=$1 dest=$2 program=$3 name
  [ -f "$source/$SHIP_STAMPED" ] || { echo "ship_scripts: no $source/$SHIP_STAMPED" >&2; return 1; }
  mkdir -p "$dest"
  while IFS= read -r name; do
    ship_script "$source/$name" "$dest/$name" || return 1
  done < <(ship_scripts_list "$source")
  ship_stamp "$dest/$SHIP_STAMPED" "$program" || return 1
  ship_scripts_list "$source"
}
