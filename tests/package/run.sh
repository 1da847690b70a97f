#!/usr/bin/env bash
# The release packages: the same sources built twice, in two folders of other
# names, at other times, with another time zone and umask, give the same bytes;
# the packaged programs carry their hardening; the administrator's scripts
# follow them, as Windows text, the start-up script stamped with the SHA-256 of
# its own zip's kestrum-cli.exe (signed too), and a start-up script whose
# placeholder is missing or doubled fails before anything is built; signing with a throwaway
# certificate and a time stamp from a throwaway authority on 127.0.0.1 gives
# signatures that verify and programs that still answer the same; and a bad
# certificate or password fails at once with dist/ kept.
# Usage: run.sh BOXREADER_X64_EXE
set -euo pipefail
# Always on a display of its own: another suite running beside it shows a
# box of the same caption.
if [ -z "${KESTRUM_OWN_DISPLAY:-}" ]; then
  KESTRUM_OWN_DISPLAY=1 exec "$(dirname "$0")/../../scripts/lib/with-xvfb" bash "$0" "$@"
fi
boxreader=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/wine.sh"
source "$root/scripts/lib/sample.sh"
source "$root/scripts/lib/ship_scripts.sh"

work=$(mktemp -d)
tsa=""
cleanup() {
  [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
  [ -z "$tsa" ] || kill "$tsa" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL $case_name: $*"; failures=$((failures + 1)); }
ok() { echo "ok   $case_name"; }

# The sources as they stand, committed or not, without build output.
# The copies are no git checkouts: they get the commit's time from here.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
copy_sources() {
  mkdir -p "$1"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar -cf - -- 2>/dev/null) | tar -xf - -C "$1"
}
first="$work/a/kestrum"
second="$work/elsewhere/with a space/kestrum-2"
copy_sources "$first"
copy_sources "$second"

case_name="two folders, two times, the same bytes"
(cd "$first" && TZ=UTC scripts/package >"$work/first.log")
sleep 2
(cd "$second" && umask 077 && TZ=Pacific/Auckland scripts/package >"$work/second.log")
version=$(sed -n 's/^== wrote dist\/ (version \([^,)]*\).*/\1/p' "$work/first.log")
expected="SHA256SUMS kestrum-$version-windows-x64.zip kestrum-$version-windows-x86.zip"
before=$failures
for dist in "$first/dist" "$second/dist"; do
  [ "$(ls "$dist" | sort | paste -sd' ')" = "$expected" ] || fail "$dist holds $(ls "$dist")"
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c in $dist"
done
for file in $expected; do
  cmp "$first/dist/$file" "$second/dist/$file" || fail "$file differs"
done
[ "$failures" = "$before" ] && ok
echo "     SHA256SUMS:"
sed 's/^/       /' "$first/dist/SHA256SUMS"

# What each zip holds, and what its program is made of.
unpack() {  # unpack ARCH DIR: the zip of ARCH in the first folder's dist/ into DIR
  mkdir -p "$2"
  (cd "$2" && unzip -q "$first/dist/kestrum-$version-windows-$1.zip")
}
scripts=$(ship_scripts_list "$first/package/scripts" | paste -sd' ')
# check_scripts ARCH DIR: the scripts of the zip of ARCH unpacked in DIR are
# the sources with CRLF line ends, ASCII only, the start-up script stamped
# with the SHA-256 of DIR/kestrum-cli.exe in place of its placeholder, and
# nothing left unstamped.
check_scripts() {
  local arch=$1 dir=$2 name source shipped hash before=$failures
  hash=$(sha256sum "$dir/kestrum-cli.exe" | cut -d' ' -f1)
  for name in $scripts; do
    source="$first/package/scripts/$name"
    shipped="$dir/$name"
    LC_ALL=C grep -q '[^[:print:][:space:]]' "$shipped" && fail "$name: not ASCII"
    [ "$(grep -c $'\r$' "$shipped")" = "$(wc -l <"$shipped")" ] &&
      [ "$(tail -c 2 "$shipped" | od -An -c | tr -d ' ')" = '\r\n' ] ||
      fail "$name: a line without CRLF"
    if [ "$name" = "$SHIP_STAMPED" ]; then
      [ "$(grep -cx "set \"SHA256=$hash\""$'\r' "$shipped")" = 1 ] ||
        fail "$name: not stamped with the SHA-256 of its kestrum-cli.exe, $hash"
      sed "s/^set \"SHA256=$hash\"/$SHIP_PLACEHOLDER/" "$shipped" | tr -d '\r' | cmp -s - "$source" ||
        fail "$name: more changed than the line ends and the stamp"
    else
      tr -d '\r' <"$shipped" | cmp -s - "$source" || fail "$name: more changed than the line ends"
    fi
    grep -q UNSTAMPED "$shipped" && fail "$name: a placeholder left unstamped"
  done
  [ "$failures" = "$before" ]
}
for arch in x64 x86; do
  dir="$work/unpacked-$arch"
  unpack "$arch" "$dir"
  zip_file="$first/dist/kestrum-$version-windows-$arch.zip"
  case_name="$arch zip: kestrum.exe, kestrum-cli.exe, README.txt, then the scripts by name"
  listing=$(unzip -Z1 "$zip_file" | paste -sd' ')
  [ "$listing" = "kestrum.exe kestrum-cli.exe README.txt $scripts" ] && ok || fail "holds: $listing"

  case_name="$arch zip: the scripts as Windows text, the start-up script stamped for its program"
  # Each script's entry has README.txt's permissions and time.
  entry() { zipinfo -s "$zip_file" "$1" | awk -v name="$1" '$NF == name { print $1, $7, $8 }'; }
  readme_entry=$(entry README.txt)
  before=$failures
  for name in $scripts; do
    [ -n "$readme_entry" ] && [ "$(entry "$name")" = "$readme_entry" ] ||
      fail "$name: entry $(entry "$name"), README.txt's $readme_entry"
  done
  check_scripts "$arch" "$dir" && [ "$failures" = "$before" ] && ok

  case_name="$arch README.txt: Windows line ends, the version"
  readme="$dir/README.txt"
  if grep -qv $'\r$' "$readme" || ! head -1 "$readme" | grep -q "version $version"$'\r$'; then
    fail "$(head -1 "$readme")"
  else
    ok
  fi

  # README.txt says when to use each script the zip holds, in its table of
  # them: a script it does not name is one nobody knows when to run.
  case_name="$arch README.txt: names every script the zip holds"
  before=$failures
  for name in $scripts; do
    grep -q "^    $name " "$readme" || fail "README.txt's table does not name $name"
  done
  [ "$failures" = "$before" ] && ok

  for program in kestrum.exe kestrum-cli.exe; do
    case_name="$arch $program: ASLR with relocations, DEP, stack protector, system DLLs only"
    bash "$root/tests/package/check_pe.sh" "$arch" "$dir/$program" && ok || fail "see above"
  done
done

# Signing, with a certificate made here and now, and thrown away.
need_cert() {  # need_cert NAME EXTENDED_KEY_USAGE PASSWORD
  local dir="$work/certs/$1"
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/key.pem" -out "$dir/cert.pem" \
    -days 2 -subj "/CN=Kestrum test $1" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=$2" 2>/dev/null
  KESTRUM_TEST_PASSWORD=$3 openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/cert.pem" \
    -passout env:KESTRUM_TEST_PASSWORD -out "$dir/cert.pfx"
  rm -f "$dir/key.pem"
}
need_cert signer codeSigning "correct horse"
need_cert server serverAuth "correct horse"

# A time-stamp authority of our own: openssl ts answers, behind a small HTTP server.
tsa_dir="$work/tsa"
mkdir -p "$tsa_dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tsa_dir/key.pem" -out "$tsa_dir/cert.pem" \
  -days 2 -subj "/CN=Kestrum test time stamps" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=critical,timeStamping" 2>/dev/null
echo 01 >"$tsa_dir/serial"
cat >"$tsa_dir/tsa.cnf" <<EOF
[ tsa ]
default_tsa = here
[ here ]
serial = $tsa_dir/serial
crypto_device = builtin
signer_cert = $tsa_dir/cert.pem
signer_key = $tsa_dir/key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
python3 "$root/tests/package/tsa.py" "$tsa_dir/tsa.cnf" >"$tsa_dir/port" &
tsa=$!
for _ in $(seq 100); do [ -s "$tsa_dir/port" ] && break; sleep 0.1; done

case_name="signed and time-stamped packages verify against both certificates"
# The first folder's build, proven above, is signed as it stands.
(cd "$first" && KESTRUM_PACKAGE_REUSE_BUILD=1 KESTRUM_SIGN_PASSWORD="correct horse" scripts/package \
  --sign "$work/certs/signer/cert.pfx" --timestamp "http://127.0.0.1:$(cat "$tsa_dir/port")" \
  >"$work/signed.log")
before=$failures
(cd "$first/dist" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c"
cmp -s "$first/dist/SHA256SUMS" "$second/dist/SHA256SUMS" && fail "signing changed nothing"
for arch in x64 x86; do
  dir="$work/signed-$arch"
  unpack "$arch" "$dir"
  for program in kestrum.exe kestrum-cli.exe; do
    log="$work/verify-$arch-$program.log"
    osslsigncode verify -CAfile "$work/certs/signer/cert.pem" -TSA-CAfile "$tsa_dir/cert.pem" \
      -in "$dir/$program" >"$log" 2>&1 || { cat "$log"; fail "$arch $program does not verify"; }
    grep -q 'Message digest algorithm *: SHA256' "$log" || fail "$arch $program: not SHA-256"
    grep -q '^Timestamp Server Signature verification: ok' "$log" ||
      fail "$arch $program: no time stamp that verifies"
    bash "$root/tests/package/check_pe.sh" "$arch" "$dir/$program" || fail "$arch $program hardening"
  done
  # Signing changed the program's bytes: the stamp follows them.
  check_scripts "$arch" "$dir" || true
  cmp -s "$dir/$SHIP_STAMPED" "$work/unpacked-$arch/$SHIP_STAMPED" &&
    fail "$arch: the start-up script kept the unsigned program's SHA-256"
done
[ "$failures" = "$before" ] && ok

case_name="the signed x64 program gives the same answer under Wine"
export HOME="$work/home"
mkdir -p "$HOME"
wine_prefix_init "$work/prefix"
sample_install cd
answer=$(wine_read_box x64 "$work/signed-x64/kestrum.exe" "$boxreader") && status=0 || status=$?
expected_answer='Test performed successfully!\n\nBasic Edition CD1 2008 Release 1 was installed.'
[ "$status" = 0 ] && [[ $answer == "$expected_answer"* ]] && ok || fail "status $status: $answer"

case_name="the signed x64 console program gives the same answer under Wine"
status=0
answer=$(wine "$work/signed-x64/kestrum-cli.exe" --json 2>&1) || status=$?
[ "$status" = 1 ] && [[ $answer == *'"answer":"cd-release"'* ]] && ok || fail "status $status: $answer"

# A bad signing input: exit status 2, one line, and dist/ as it was.
bad_signing() {  # bad_signing NAME PASSWORD PFX
  case_name=$1
  local state errors status=0
  state=$(cd "$first/dist" && sha256sum ./* && stat -c '%n %Y' ./*)
  (cd "$first" && KESTRUM_SIGN_PASSWORD=$2 scripts/package --sign "$3" >/dev/null \
    2>"$work/error.log") || status=$?
  errors=$(cat "$work/error.log")
  if [ "$status" != 2 ] || [ "$(grep -c . <<<"$errors")" != 1 ] ||
     [ "$(cd "$first/dist" && sha256sum ./* && stat -c '%n %Y' ./*)" != "$state" ]; then
    fail "status $status, said: $errors"
  else
    ok
    echo "     $errors"
  fi
}
# A start-up script whose placeholder line is missing or there twice: exit
# status 2, what is wrong said, and dist/ as it was.
bad_placeholder() {  # bad_placeholder NAME SED_SCRIPT
  case_name=$1
  local script="$first/package/scripts/$SHIP_STAMPED" state status=0
  cp "$script" "$work/script.saved"
  sed -i "$2" "$script"
  state=$(cd "$first/dist" && sha256sum ./* && stat -c '%n %Y' ./*)
  (cd "$first" && scripts/package >/dev/null 2>"$work/error.log") || status=$?
  cp "$work/script.saved" "$script"
  if [ "$status" != 2 ] || [ "$(grep -c . "$work/error.log")" != 1 ] ||
     ! grep -q "UNSTAMPED" "$work/error.log" ||
     [ "$(cd "$first/dist" && sha256sum ./* && stat -c '%n %Y' ./*)" != "$state" ]; then
    fail "status $status, said: $(cat "$work/error.log")"
  else
    ok
  fi
}
bad_placeholder "a start-up script without its placeholder" 's/^set "SHA256=UNSTAMPED"$/set "SHA256="/'
bad_placeholder "a start-up script with its placeholder twice" '/^set "SHA256=UNSTAMPED"$/p'
bad_placeholder "a start-up script with the placeholder's word in a comment" \
  '1a rem SHA256 UNSTAMPED'

bad_signing "wrong password" "wrong horse" "$work/certs/signer/cert.pfx"
bad_signing "missing certificate file" "correct horse" "$work/certs/none.pfx"
bad_signing "certificate not for code signing" "correct horse" "$work/certs/server/cert.pfx"

echo "packages: $failures failed"
[ "$failures" = 0 ]
