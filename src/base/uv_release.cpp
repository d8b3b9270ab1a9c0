/*
 * Exposes the pinned uv version held in the build settings.
 */
#include "base/uv_release.h"

#include "base/settings.h"

namespace vm {

std::string_view uv_version() { return build_settings().uv_version; }

}  // namespace vm
