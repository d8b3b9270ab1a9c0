#!/bin/sh
# Makes the throwaway TLS material of the local mirror world in a build tree: a test CA
# (trusted only inside the build's private Wine prefix), a certificate for "localhost"
# signed by it, and a second CA with its own "localhost" certificate that nothing trusts.
# The keys live only in the build tree.
set -eu
OUT="$1"
mkdir -p "$OUT"
cd "$OUT"
umask 077

make_ca() {  # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1-ca.key" -out "$1-ca.pem" -days 3650 -subj "/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_server() {  # ca-name out-name
    openssl req -newkey rsa:2048 -nodes -keyout "$2.key" -out "$2.csr" -subj "/CN=localhost" 2>/dev/null
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
        "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost" > "$2.ext"
    openssl x509 -req -in "$2.csr" -CA "$1-ca.pem" -CAkey "$1-ca.key" -CAcreateserial -out "$2.pem" -days 3650 \
        -extfile "$2.ext" 2>/dev/null
    rm -f "$2.csr" "$2.ext"
}

make_ca test "Vellumorph test CA"
make_server test server
make_ca untrusted "Untrusted test CA"
make_server untrusted untrusted-server
openssl x509 -in test-ca.pem -outform DER -out test-ca.der
chmod 644 test-ca.pem test-ca.der server.pem untrusted-server.pem
