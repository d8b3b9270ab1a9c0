# Shared by the demo and the benchmarks (sourced, bash): the Windows build tree and its Wine
# prefix, drives of that prefix for folders of the build tree, the local mirror world, and
# one cleanup at exit that stops everything started here.
#   vm_configure              configures the Windows build once; its test ports in $VM_*_PORT
#   vm_map_drive X <folder>   drive X: of the prefix is <folder> (created) until exit
#   vm_start_mirror_world     the local HTTPS mirror world on the test ports, trusted in the prefix
#   vm_at_exit <command>      runs <command> at exit, before Wine is stopped
#   vm_listen_on_env_ports    accepts connections on the Python-environment launcher's five
#                             ports (what makes the stand-in uv's mirrors alive); $vm_listener

vm_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vm_build=$vm_root/build/windows
VM_WINEPREFIX=$vm_build/wine/prefix
# Wine's settings, and none of the host's proxy variables or KESTRUNE_NET: they would leak
# into the Windows processes (one list, kept with the Wine settings).
. "$vm_root/cmake/wine-env.sh"

vm_exit_commands=()
vm_mapped_drives=()
vm_at_exit() { vm_exit_commands+=("$1"); }

vm_map_drive() {
    mkdir -p "$2"
    mkdir -p "$WINEPREFIX/dosdevices"
    ln -sfn "$2" "$WINEPREFIX/dosdevices/${1,,}:"
    vm_mapped_drives+=("${1,,}")
}

vm_configure() {
    [ -f "$vm_build/build.ninja" ] || cmake --preset windows >/dev/null
    . "$vm_build/test-ports.sh"
}

vm_start_mirror_world() {
    local world=$vm_build/mirror-world
    "$vm_build/wine-run" "$vm_build/bin/trust_test_ca.exe" "Z:$(printf '%s' "$world/tls/test-ca.der" | tr / '\\')" >/dev/null
    python3 "$vm_root/tests/support/mirror_server.py" start "$world" "$VM_MIRROR_PORT"
    vm_at_exit "python3 '$vm_root/tests/support/mirror_server.py' stop '$world' >/dev/null 2>&1"
}

vm_listen_on_env_ports() {
    python3 - "$VM_ENV_PORT" <<'PY' &
import selectors, socket, sys
selector = selectors.DefaultSelector()
first = int(sys.argv[1])
for port in range(first, first + 5):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(64)
    selector.register(s, selectors.EVENT_READ)
while True:
    for key, _ in selector.select():
        connection, _ = key.fileobj.accept()
        connection.close()
PY
    vm_listener=$!
    vm_at_exit "kill $vm_listener 2>/dev/null"
    sleep 0.5
}

vm_stop_all() {
    local command drive
    for command in "${vm_exit_commands[@]}"; do eval "$command" || true; done
    [ -d "$WINEPREFIX" ] && "$vm_root/cmake/wine-server.sh" stop
    for drive in "${vm_mapped_drives[@]}"; do rm -f "$WINEPREFIX/dosdevices/$drive:"; done
}
trap vm_stop_all EXIT
