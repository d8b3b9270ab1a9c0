# cmake -P script, run at build time: the digest header of a test launcher whose pinned uv
# archive is one made earlier in the same build (the rest of its settings header is written
# at configure time). The file changes only when the digest does.
#   -DOUT=<dir> -DARCHIVE=<zip>
file(SHA256 "${ARCHIVE}" digest)
file(CONFIGURE OUTPUT "${OUT}/uv_archive_digest.h"
     CONTENT "// Generated at build time from the digest of the pinned archive; do not edit.\n#define KESTRUNE_UV_ARCHIVE_SHA256 \"${digest}\"\n")
