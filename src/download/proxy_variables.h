// The environment's proxy variables, named once: those whose presence picks the domestic
// edition, and those a download takes its proxy and its exceptions from. Every download
// is HTTPS, so HTTP_PROXY alone never routes one.
#pragma once

#include <array>
#include <string_view>

namespace vm {

// In the order the edition resolution looks at them.
inline constexpr std::array<std::string_view, 6> kProxyVariables = {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                                                                    "http_proxy", "https_proxy", "all_proxy"};

// The download's proxy: the first of these that is set, upper case before lower case.
inline constexpr std::array<std::string_view, 4> kHttpsProxyVariables = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                                                                         "all_proxy"};

// Hosts that the download reaches directly.
inline constexpr std::array<std::string_view, 2> kNoProxyVariables = {"NO_PROXY", "no_proxy"};

}  // namespace vm
