// Where the process looks for the DLLs that it, or a system DLL working inside it, loads by
// name.
#pragma once

namespace vm::platform {

// From now on such DLLs come from the system folder only: never from the executable's folder
// (a downloads folder, where anyone's file may lie beside it), the current folder or PATH.
// WinHTTP, SSPI and CNG load further DLLs by name while they run; this covers them too.
// Called first thing in the process. It cannot fail on the Windows versions the launcher
// runs on; where it did, the start would go on with the system's default search.
void load_dlls_from_system_folder_only();

}  // namespace vm::platform
