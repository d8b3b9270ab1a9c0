// Path component order: the order in which interpreter candidates are picked and source
// files are fed to the stamp. Components compare by their UTF-8 bytes, a component that is
// a prefix of the other first, case not folded; so "a\b.py" sorts before "a.py".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vm {

// Strict weak order over UTF-8 paths whose components are separated by '\' or '/'.
bool path_component_less(std::string_view a, std::string_view b);

// Sorts wide paths by that order of their UTF-8 forms (ill-formed UTF-16 as U+FFFD).
void sort_paths(std::vector<std::wstring>& paths);

}  // namespace vm
