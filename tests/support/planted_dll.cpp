// A DLL that nothing but a search of the program's own folder finds: planted beside a
// program, as a file in a downloads folder lies beside the launcher.
#include <windows.h>

extern "C" __declspec(dllexport) int vm_planted() { return 42; }
