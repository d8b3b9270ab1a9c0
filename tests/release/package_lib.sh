# Shared by the package tests (sourced, bash): a fresh work folder on drive T: of the build's
# Wine prefix, failure with a log, and the mirror world's world file.
#   package_work <build dir> <name>   cd into T:\<name> (build/drives/t/<name>), emptied first
#   fail <what> [<log>]               prints FAILED and the log, exits 1
#   set_world [<JSON members>]        a new world for the mirror world, applied when it returns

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
