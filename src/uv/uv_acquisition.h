// Making sure DataDir\uv\uv.exe exists and is the pinned release: from an offline folder's
// archive when one holds it, else downloaded from the configured base or through the mirrors
// of both editions.
#pragma once

#include <string>

#include "base/error.h"
#include "mirrors/network_edition.h"
#include "offline/offline_folder.h"
#include "start/preparation.h"

namespace vm {

// An offline folder's archive first; then the configured base; then the chosen edition's
// download bases, then the other's. The edition is asked for only when those are needed. A
// uv.exe of another release than the pinned one (its record beside it says which) is
// replaced, once, with a line that says so; it stays as it was when the new one cannot be
// had. Everything runs under `preparation`; a uv.exe that another start installed meanwhile
// is taken as it is. The check of a warm start: whether uv.exe exists, and one read of its
// small record.
Result<std::wstring> ensure_uv(const std::wstring& data_dir, const OfflineFolder& offline, NetworkEdition& network,
                               PreparationLock& preparation);

}  // namespace vm
