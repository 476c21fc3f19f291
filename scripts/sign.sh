#!/usr/bin/env bash
# Authenticode signing with osslsigncode, from the certificate the environment names:
#   LUMATIDE_SIGN_PFX            a PKCS#12 file with the code-signing certificate and its key
#   LUMATIDE_SIGN_PASSWORD       its password (never passed on a command line)
#   LUMATIDE_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp service
#
# usage: scripts/sign.sh check          the certificate is usable for code signing now
#        scripts/sign.sh FILE...        signs each DLL or MSI in place (checks first)
# A file is replaced only by its complete signed copy; any failure exits non-zero.
set -euo pipefail

die() {
  echo "sign: $*" >&2
  exit 1
}

if (($# == 0)); then
  echo "usage: scripts/sign.sh check | scripts/sign.sh FILE..." >&2
  exit 2
fi

pfx=${LUMATIDE_SIGN_PFX:-}
[[ -n $pfx ]] || die "LUMATIDE_SIGN_PFX is not set"
[[ -f $pfx && -r $pfx ]] || die "certificate file $pfx: not found or not readable"
[[ -v LUMATIDE_SIGN_PASSWORD ]] || die "LUMATIDE_SIGN_PASSWORD is not set"

# The password reaches openssl and osslsigncode only through a private file.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
(
  umask 077
  printf '%s' "$LUMATIDE_SIGN_PASSWORD" >"$work/password"
)

# OpenSSL 3 reads older PKCS#12 files (RC2, 3DES) only with its legacy provider.
pkcs12() {
  openssl pkcs12 -in "$pfx" -passin "file:$work/password" "$@" 2>/dev/null ||
    openssl pkcs12 -legacy -in "$pfx" -passin "file:$work/password" "$@" 2>/dev/null
}

check_certificate() {
  pkcs12 -nokeys -clcerts -out "$work/certificate.pem" ||
    die "$pfx: cannot be opened (wrong password, or not a PKCS#12 file)"
  # The key only passes through a pipe.
  (($(pkcs12 -nocerts -nodes | grep -c 'PRIVATE KEY') > 0)) || die "$pfx: holds no private key"
  grep -q 'BEGIN CERTIFICATE' "$work/certificate.pem" || die "$pfx: holds no certificate for its key"
  local subject usage
  subject=$(openssl x509 -in "$work/certificate.pem" -noout -subject -nameopt oneline)
  subject="certificate \"${subject#subject=}\""
  usage=$(openssl x509 -in "$work/certificate.pem" -noout -ext extendedKeyUsage 2>/dev/null | tail -n +2 | xargs)
  [[ $usage == *"Code Signing"* ]] || die "$subject: not for code signing (extended key usage: ${usage:-none})"
  openssl x509 -in "$work/certificate.pem" -noout -checkend 0 >/dev/null ||
    die "$subject: expired ($(openssl x509 -in "$work/certificate.pem" -noout -enddate))"
  local not_before
  not_before=$(openssl x509 -in "$work/certificate.pem" -noout -startdate)
  (($(date -d "${not_before#notBefore=}" +%s) <= $(date +%s))) || die "$subject: not valid yet ($not_before)"
  echo "sign: $subject"
}

check_certificate
[[ $1 == check ]] && exit 0

timestamp=()
[[ -z ${LUMATIDE_SIGN_TIMESTAMP_URL:-} ]] || timestamp=(-ts "$LUMATIDE_SIGN_TIMESTAMP_URL")

for file in "$@"; do
  [[ -f $file ]] || die "$file: not found"
  # Beside the file, so the move that replaces it is atomic.
  signed="$file.signing"
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$pfx" -readpass "$work/password" -h sha256 -n "Lumatide" \
    "${timestamp[@]}" -in "$file" -out "$signed" >"$work/log" 2>&1; then
    rm -f "$signed"
    cat "$work/log" >&2
    die "$file: signing failed"
  fi
  mv -f "$signed" "$file"
  echo "sign: signed $file"
done
