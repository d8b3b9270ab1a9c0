# cmake -P script, run at build time: the settings header of a test launcher whose pinned
# uv archive digest is that of an archive made earlier in the same build.
#   -DOUT=<dir> -DARCHIVE=<zip> -DTEMPLATE=<build_settings.h.in> -DHOSTS=<five hosts, ";"-separated>
file(SHA256 "${ARCHIVE}" KESTRUNE_UV_ARCHIVE_SHA256)
list(GET HOSTS 0 KESTRUNE_CODE_HOSTING_HOST)
list(GET HOSTS 1 KESTRUNE_DOWNLOAD_PROXY_A_HOST)
list(GET HOSTS 2 KESTRUNE_DOWNLOAD_PROXY_B_HOST)
list(GET HOSTS 3 KESTRUNE_DOMESTIC_INDEX_HOST)
list(GET HOSTS 4 KESTRUNE_PUBLIC_INDEX_HOST)
configure_file("${TEMPLATE}" "${OUT}/build_settings.h" @ONLY)
