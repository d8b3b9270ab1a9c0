#!/bin/bash
# Throwaway certificates for the signing tests, made at test time and never kept:
#   make_test_certificates.sh <folder>
# writes into <folder>
#   signing.p12 / signing.pem   a self-signed code-signing certificate with its key, the
#                               PKCS#12 file locked with $KESTRUNE_SIGN_PASSWORD
#   tsa.pem / tsa.key / tsa.cnf a self-signed time-stamping authority for `openssl ts`
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
: "${KESTRUNE_SIGN_PASSWORD:?the password of the test certificate}"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vellumorph test signing (throwaway)" \
    -addext "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=codeSigning" -keyout signing.key -out signing.pem 2>/dev/null
openssl pkcs12 -export -inkey signing.key -in signing.pem -out signing.p12 -passout env:KESTRUNE_SIGN_PASSWORD
rm -f signing.key

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vellumorph test time stamps (throwaway)" \
    -addext "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=critical,timeStamping" -keyout tsa.key -out tsa.pem 2>/dev/null
cat > tsa.cnf <<CNF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $PWD/tsa.serial
signer_cert = $PWD/tsa.pem
signer_key = $PWD/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
