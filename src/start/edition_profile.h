// The shape of a network edition as every step of a start sees it: which edition, and the
// constant record of its download sources. Which editions exist and what they hold is
// decided by the network edition's own folder.
#pragma once

#include <string>
#include <vector>

namespace vm {

enum class Edition { Domestic, International };

struct EditionProfile {
    std::string label;                    // "国内" or "国际"
    std::vector<std::string> uv_mirrors;  // download bases of the uv release, tried in order
    std::string package_index;            // UV_DEFAULT_INDEX
    std::string python_mirror;            // UV_PYTHON_INSTALL_MIRROR
};

// The resolved edition's profile and the other edition's, for the whole start. Both refer
// to constants that outlive it.
struct EditionProfiles {
    const EditionProfile* chosen = nullptr;
    const EditionProfile* other = nullptr;
};

}  // namespace vm
