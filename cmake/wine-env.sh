# Sourced by the Wine helpers: one private prefix per build tree, Wine's noise silenced,
# nothing of the host's proxy settings or display leaking into Windows processes.
export WINEPREFIX="$VM_WINEPREFIX"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
unset http_proxy https_proxy no_proxy all_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY ALL_PROXY ftp_proxy FTP_PROXY
unset KESTRUNE_NET
