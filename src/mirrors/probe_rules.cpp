/*
 * Builds the two probe targets from the build's index host settings, adding port 443 when a
 * setting names no port.
 */
#include "mirrors/probe_rules.h"

#include "base/settings.h"

namespace vm {

ProbeTarget probe_target(Edition edition, std::string_view host_setting) {
    const std::string endpoint = host_setting.find(':') == std::string_view::npos ? std::string(host_setting) + ":443"
                                                                                    : std::string(host_setting);
    // Splitting at the last colon turns "h:8443" into host "h" and port "8443", and "h" into "h"
    // and "443".
    const auto colon = endpoint.rfind(':');
    return {edition, endpoint.substr(0, colon), endpoint.substr(colon + 1)};
}

std::array<ProbeTarget, 2> default_probe_targets() {
    const auto& settings = build_settings();
    return {probe_target(Edition::Domestic, settings.domestic_index_host),
            probe_target(Edition::International, settings.public_index_host)};
}

}  // namespace vm
