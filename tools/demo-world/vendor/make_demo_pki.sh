#!/usr/bin/env bash
# The demo world's keys and certificates, made with the openssl CLI.
#
#   make_demo_pki.sh OUTDIR
#
# OUTDIR/ca.pem, ca.key              "Durorir Demo Root CA" (CA:TRUE, 10 years)
# OUTDIR/server.pem, server.key      TLS server certificate for the vendor's host names
# OUTDIR/publisher.pem, publisher.key code-signing certificate "Durorir Demo Publisher"
#
# Only what is missing is made, so repeated runs keep the same root and the
# packages signed earlier stay valid. A leaf that no longer chains to the root
# in OUTDIR (the root was made anew) is issued again. Private keys are 0600.
set -euo pipefail

if [[ $# -ne 1 || -z "$1" ]]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
umask 077
mkdir -p -- "$out"
chmod 0755 -- "$out"

readonly server_names="DNS:support.durorir.example,DNS:www.durorir.example,DNS:downloads.durorir.example"

new_key() {
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null
  chmod 0600 -- "$1"
}

# A leaf is usable when both halves exist, it chains to the root in OUTDIR
# and its key matches its certificate.
leaf_ok() {
  local name=$1
  [[ -s "$out/$name.pem" && -s "$out/$name.key" ]] || return 1
  openssl verify -CAfile "$out/ca.pem" -purpose any "$out/$name.pem" >/dev/null 2>&1 || return 1
  [[ "$(openssl x509 -in "$out/$name.pem" -noout -pubkey)" == "$(openssl pkey -in "$out/$name.key" -pubout)" ]]
}

# issue NAME SUBJECT DAYS EXTENSION-LINES...
issue() {
  local name=$1 subject=$2 days=$3
  shift 3
  local work
  work=$(mktemp -d)
  new_key "$work/$name.key"
  openssl req -new -key "$work/$name.key" -subj "$subject" -out "$work/$name.csr"
  printf '%s\n' "$@" > "$work/ext.cnf"
  openssl x509 -req -in "$work/$name.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" \
    -CAserial "$out/ca.srl" -CAcreateserial -days "$days" -sha256 \
    -extfile "$work/ext.cnf" -out "$work/$name.pem" 2>/dev/null
  chmod 0644 -- "$work/$name.pem"
  # The key is moved in first: a certificate is never left beside a key
  # that does not belong to it.
  mv -f -- "$work/$name.key" "$out/$name.key"
  mv -f -- "$work/$name.pem" "$out/$name.pem"
  rm -rf -- "$work"
  echo "made $out/$name.pem"
}

if [[ ! -s "$out/ca.pem" || ! -s "$out/ca.key" ]]; then
  new_key "$out/ca.key"
  openssl req -x509 -new -key "$out/ca.key" -sha256 -days 3650 \
    -subj "/O=Durorir Demo/CN=Durorir Demo Root CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" \
    -out "$out/ca.pem"
  chmod 0644 -- "$out/ca.pem"
  echo "made $out/ca.pem"
fi

if ! leaf_ok server; then
  issue server "/O=Durorir Demo/CN=support.durorir.example" 825 \
    "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" \
    "subjectAltName=$server_names" \
    "subjectKeyIdentifier=hash" \
    "authorityKeyIdentifier=keyid"
fi

# The verifier wants the extended key usage extension naming code signing
# and, when key usage is present, digital signatures allowed.
if ! leaf_ok publisher; then
  issue publisher "/O=Durorir Demo/CN=Durorir Demo Publisher" 1825 \
    "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" \
    "subjectKeyIdentifier=hash" \
    "authorityKeyIdentifier=keyid"
fi

chmod 0600 -- "$out/ca.key" "$out/server.key" "$out/publisher.key"
exit 0
