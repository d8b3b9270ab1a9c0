// The decisions of the app launch: the mode, the console, and the two commands.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "start/command.h"

namespace vm {

enum class LaunchMode { gui, console };

// GUI with no arguments or a first argument of exactly "gui"; console otherwise.
LaunchMode choose_launch_mode(std::span<const std::wstring> args);

// The console window is let go only when the launcher is alone on it (started from the file
// manager); with 0 there is none, with 2 or more a shell shares it and must keep it.
bool should_release_console(std::uint32_t attached_processes);

// The windowless interpreter beside ManagedPython, pointed at the environment through
// __PYVENV_LAUNCHER__, with no console and the null device for every stream (its output
// and error go to the log when one can be kept); a windowed app.
Command gui_command(const std::wstring& pythonw, const std::wstring& venv_dir, std::span<const std::wstring> args);

// The environment's console interpreter in the launcher's own console; a console app.
Command console_command(const std::wstring& venv_python, std::span<const std::wstring> args);

}  // namespace vm
