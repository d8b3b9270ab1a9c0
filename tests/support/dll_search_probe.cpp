// Loads "vm_planted.dll" by its plain name and exits with 0 when that worked, else with the
// error. With the argument "system-only" it first narrows the DLL search as the launcher
// does at its start.
#include <windows.h>

#include <string_view>

#include "platform/dll_search.h"

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wstring_view(argv[1]) == L"system-only") vm::platform::load_dlls_from_system_folder_only();
    if (LoadLibraryW(L"vm_planted.dll") != nullptr) return 0;
    const DWORD code = GetLastError();
    return static_cast<int>(code);
}
