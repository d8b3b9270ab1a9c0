// The record of one start, filled step by step; each field has one writer.
#pragma once

#include <string>

#include "start/edition_profile.h"

namespace vm {

struct LauncherContext {
    std::wstring exe_dir;   // folder layout
    std::wstring app_dir;   // folder layout
    std::wstring data_dir;  // folder layout; exists once that step is done
    Edition edition = Edition::Domestic;  // edition resolution
    EditionProfiles profiles;             // edition resolution
    std::wstring uv_exe;       // uv acquisition
    std::wstring cache_dir;    // cache folder choice
    std::wstring venv_dir;     // folder layout
    std::wstring venv_python;  // folder layout
};

}  // namespace vm
