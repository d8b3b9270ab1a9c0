#!/bin/bash
# Signs a Windows executable in place with Authenticode (osslsigncode, SHA-256):
#   sign.sh <exe> <PKCS#12 file> [<RFC 3161 time-stamping URL> [<program name>]]
# The password of the PKCS#12 file comes from the environment variable
# KESTRUNE_SIGN_PASSWORD (unset: no password). It never appears on a command line, in
# the build files or in the output: osslsigncode reads it from a pipe.
# On any failure the executable is removed, so that an unsigned file is never taken for
# the signed one, and the build stops with the reason.
set -euo pipefail
set +x

exe=$1
pkcs12=$2
timestamp_url=${3-}
program_name=${4:-Vellumorph}
password_variable=KESTRUNE_SIGN_PASSWORD

fail() {
    rm -f "$exe" "$exe.signing"
    printf 'error: %s\n' "$@" >&2
    printf 'error: %s was removed: it is not signed.\n' "$exe" >&2
    exit 1
}

command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (Debian package osslsigncode)."
[ -f "$pkcs12" ] || fail "the signing certificate $pkcs12 does not exist (KESTRUNE_SIGN_PKCS12)."
# The variable's earlier name: signing without the password it holds would fail later with a
# less helpful message.
if [ -z "${!password_variable+set}" ] && [ -n "${VELLUMORPH_SIGN_PASSWORD+set}" ]; then
    fail "the password is now read from $password_variable; VELLUMORPH_SIGN_PASSWORD is no longer used."
fi
[ -r "$pkcs12" ] || fail "the signing certificate $pkcs12 cannot be read."

# Open the file once with OpenSSL first: osslsigncode's own message for a wrong password is
# a library error trace. OpenSSL takes the password from the environment by name.
if [ -n "${!password_variable+set}" ]; then
    passin=env:$password_variable
else
    passin=pass:
fi
if ! check=$(openssl pkcs12 -in "$pkcs12" -noout -passin "$passin" 2>&1) &&
   ! openssl pkcs12 -legacy -in "$pkcs12" -noout -passin "$passin" >/dev/null 2>&1; then
    if [ -n "${!password_variable+set}" ]; then
        why="the password in $password_variable is wrong, or the file is not PKCS#12"
    else
        why="it needs a password: set the environment variable $password_variable"
    fi
    fail "cannot open the signing certificate $pkcs12: $why (openssl: $(printf '%s' "$check" | head -n 1))."
fi

options=(sign -pkcs12 "$pkcs12" -h sha256 -n "$program_name" -in "$exe" -out "$exe.signing")
[ -z "$timestamp_url" ] || options+=(-ts "$timestamp_url")
rm -f "$exe.signing"
# osslsigncode cannot read an empty password from a file; without -readpass it tries none.
if [ -n "${!password_variable:-}" ]; then
    output=$(osslsigncode "${options[@]}" -readpass <(printf '%s' "${!password_variable}") 2>&1 </dev/null) || status=$?
else
    output=$(osslsigncode "${options[@]}" 2>&1 </dev/null) || status=$?
fi
if [ "${status:-0}" -ne 0 ] || [ ! -s "$exe.signing" ]; then
    printf '%s\n' "$output" | sed 's/^/  osslsigncode: /' >&2
    if [ -n "$timestamp_url" ] && printf '%s' "$output" | grep -qi timestamp; then
        fail "the time-stamping server $timestamp_url did not answer with a time stamp (KESTRUNE_SIGN_TIMESTAMP_URL)."
    fi
    fail "osslsigncode could not sign $exe."
fi
chmod --reference="$exe" "$exe.signing"
mv -f "$exe.signing" "$exe"
echo "Signed $exe${timestamp_url:+ (time stamp from $timestamp_url)}"
