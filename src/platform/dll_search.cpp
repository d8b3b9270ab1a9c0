/*
 * Restricts DLL loads by name to the system folder, ignoring the result.
 */
#include "platform/dll_search.h"

#include "platform/win.h"

namespace vm::platform {

void load_dlls_from_system_folder_only() { (void)SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace vm::platform
