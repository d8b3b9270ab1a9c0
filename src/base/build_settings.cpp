// Compiled once per launcher with the generated header of that launcher's settings.
#include "base/settings.h"

#include "build_settings.h"

namespace vm {

const BuildSettings& build_settings() {
    static constexpr BuildSettings settings{
        KESTRUNE_CODE_HOSTING_HOST,       KESTRUNE_DOWNLOAD_PROXY_A_HOST, KESTRUNE_DOWNLOAD_PROXY_B_HOST,
        KESTRUNE_DOMESTIC_INDEX_HOST,     KESTRUNE_PUBLIC_INDEX_HOST,     KESTRUNE_UV_ARCHIVE_SHA256,
        KESTRUNE_APP_NAME,                KESTRUNE_APP_FOLDER,            KESTRUNE_APP_MODULE,
        KESTRUNE_PYTHON_VERSION,          KESTRUNE_UV_VERSION,
    };
    return settings;
}

}  // namespace vm
