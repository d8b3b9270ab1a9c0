// Making sure DataDir\uv\uv.exe exists: downloaded through the mirrors of both editions.
#pragma once

#include <string>

#include "base/error.h"
#include "start/edition_profile.h"
#include "start/preparation.h"

namespace vm {

// The chosen edition's download bases first, then the other's. The download runs under
// `preparation`; a uv.exe that another start installed meanwhile is taken as it is.
Result<std::wstring> ensure_uv(const std::wstring& data_dir, const EditionProfiles& profiles, PreparationLock& preparation);

}  // namespace vm
