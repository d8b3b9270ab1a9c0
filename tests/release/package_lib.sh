# Shared by the package tests (sourced, bash): a fresh work folder on drive T: of the build's
# Wine prefix, failure with a log, and the mirror world's world file.
#   package_work <build dir> <name>   cd into T:\<name> (build/drives/t/<name>), emptied first
#   fail <what> [<log>]               prints FAILED and the log, exits 1
#   set_world [<JSON members>]        a new world for the mirror world, applied when it returns
#   offline_pack <src> <build> <first port> <exe> <app dir> <name> <out dir> [<make-dist.py options>]
#                                     the dist step with its offline folder, fetched from the
#                                     mirror world of <build> on the test launcher's hosts;
#                                     options given after these take their place

package_work() {
    build=$1
    name=$2
    work=$build/drives/t/$name
    world=$build/mirror-world
    rm -rf "$work"
    mkdir -p "$work"
    cd "$work"
}

fail() {
    echo "FAILED: $1" >&2
    [ -z "${2-}" ] || sed 's/^/  | /' "$2" >&2
    exit 1
}

set_world() {
    local generation=$name-$$-$(date +%s%N)
    printf '{"generation": "%s"%s}' "$generation" "${1:+, $1}" >"$world/world.json"
    for _ in $(seq 500); do [ "$(cat "$world/world.ack" 2>/dev/null)" = "$generation" ] && break; sleep 0.02; done
    [ "$(cat "$world/world.ack" 2>/dev/null)" = "$generation" ] || fail "the mirror world did not take the new world file"
}

offline_pack() {
    local src=$1 build=$2 port=$3 exe=$4 app=$5 pack_name=$6 out=$7
    shift 7
    local world=$build/mirror-world
    host() { echo "localhost:$((port + $1))"; }
    # The launcher's own download settings, composed as the dist target composes them.
    local uv_upstream="https://$(host 0)/astral-sh/uv/releases/download"
    local builds_upstream="https://$(host 0)/astral-sh/python-build-standalone/releases/download"
    # The mirror world's CA, trusted by this host's side of the pack only (Python's downloads
    # and pip's requests).
    SSL_CERT_FILE=$world/tls/test-ca.pem REQUESTS_CA_BUNDLE=$world/tls/test-ca.pem \
    python3 "$src/cmake/make-dist.py" --exe "$exe" --app-dir "$app" --name "$pack_name" --out-dir "$out" \
        --offline --uv-version 0.11.28 --uv-sha256 "$(sha256sum "$world/archives/uv.zip" | cut -d' ' -f1)" \
        --uv-base "https://$(host 1)/$uv_upstream" --uv-base "https://$(host 2)/$uv_upstream" --uv-base "$uv_upstream" \
        --python-mirror "https://$(host 1)/$builds_upstream" --python-mirror "$builds_upstream" \
        --python-upstream "$builds_upstream" \
        --index "https://$(host 4)/simple" --wine "$build/wine-run" "$@"
}
