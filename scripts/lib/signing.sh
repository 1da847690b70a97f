# Authenticode signing with the vendor's certificate. Source this file.
# The password is read from KESTRUM_SIGN_PASSWORD and handed to openssl and
# osslsigncode through the environment or a pipe, never on a command line; the
# private key never leaves the .pfx file.

signing_pfx=""

# signing_openssl_pkcs12 PFX ARG...: openssl pkcs12 on PFX with the password,
# also for files protected with the older ciphers that openssl 3 calls legacy.
signing_openssl_pkcs12() {
  local pfx=$1
  shift
  openssl pkcs12 -in "$pfx" -passin env:KESTRUM_SIGN_PASSWORD "$@" 2>/dev/null ||
    openssl pkcs12 -legacy -in "$pfx" -passin env:KESTRUM_SIGN_PASSWORD "$@" 2>/dev/null
}

# signing_check PFX DIR: whether PFX can sign code: it opens with the
# password, holds a private key and the certificate of that key, and the
# certificate is valid now and made for code signing. Says why not in one line.
signing_check() {
  local pfx=$1 dir=$2 cert
  mkdir -p "$dir"
  cert="$dir/certificate.pem"
  export KESTRUM_SIGN_PASSWORD="${KESTRUM_SIGN_PASSWORD-}"
  if [ ! -f "$pfx" ] || [ ! -r "$pfx" ]; then
    echo "scripts/package: cannot read the certificate file $pfx" >&2
    return 2
  fi
  if ! signing_openssl_pkcs12 "$pfx" -nokeys -clcerts -out "$cert" || ! [ -s "$cert" ]; then
    echo "scripts/package: cannot open $pfx: wrong password in KESTRUM_SIGN_PASSWORD, or not a PKCS#12 file with a certificate" >&2
    return 2
  fi
  local key_public cert_public
  key_public=$(signing_openssl_pkcs12 "$pfx" -nocerts -nodes | openssl pkey -pubout 2>/dev/null) || true
  cert_public=$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null) || true
  if [ -z "$key_public" ] || [ "$key_public" != "$cert_public" ]; then
    echo "scripts/package: $pfx holds no private key for its certificate" >&2
    return 2
  fi
  local not_before
  not_before=$(openssl x509 -in "$cert" -noout -startdate | sed 's/^notBefore=//')
  if ! openssl x509 -in "$cert" -noout -checkend 0 >/dev/null ||
     [ "$(date -d "$not_before" +%s)" -gt "$(date +%s)" ]; then
    echo "scripts/package: the certificate in $pfx is not valid now" >&2
    return 2
  fi
  local usage extended
  usage=$(openssl x509 -in "$cert" -noout -ext keyUsage 2>/dev/null) || true
  extended=$(openssl x509 -in "$cert" -noout -ext extendedKeyUsage 2>/dev/null) || true
  if [[ $extended != *"Code Signing"* ]] || { [ -n "$usage" ] && [[ $usage != *"Digital Signature"* ]]; }; then
    echo "scripts/package: the certificate in $pfx is not for code signing" >&2
    return 2
  fi
  signing_pfx=$pfx
}

# signing_sign EXE [TIMESTAMP_URL]: signs EXE in place (SHA-256), with an
# RFC 3161 time stamp when a server is given. Needs signing_check first.
signing_sign() {
  local exe=$1 timestamp=${2:-} output
  local stamp=()
  [ -z "$timestamp" ] || stamp=(-ts "$timestamp")
  if ! output=$(osslsigncode sign -pkcs12 "$signing_pfx" -readpass /dev/fd/3 -h sha256 \
      -n "Varnelle Basic CD version check" "${stamp[@]}" -in "$exe" -out "$exe.signed" \
      3< <(printf '%s' "$KESTRUM_SIGN_PASSWORD") 2>&1); then
    echo "scripts/package: signing $(basename "$exe") failed: $(grep -v '^$' <<<"$output" | tail -1)" >&2
    rm -f "$exe.signed"
    return 2
  fi
  mv "$exe.signed" "$exe"
}
