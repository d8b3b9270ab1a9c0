// The decisions of the edition resolution: what a setting's value means, the probe table,
// what is remembered, and the texts of the summary line and the hint.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "start/edition_profile.h"

namespace vm {

enum class EditionReason { EnvVar, ConfigFile, Cache, Proxy, Probe };

struct EditionChoice {
    Edition edition = Edition::Domestic;
    EditionReason reason = EditionReason::Probe;
    bool domestic_reachable = false;       // meaningful for Probe
    bool international_reachable = false;  // meaningful for Probe
};

// KESTRUNE_NET's value: an edition, nothing (auto), or nothing with the warning to print.
struct EnvEdition {
    std::optional<Edition> edition;
    std::optional<std::string> warning;
};
EnvEdition parse_env_edition(std::string_view value);

// A proxy variable counts when its value holds more than whitespace; nothing else of it is
// looked at.
bool proxy_value_counts(std::string_view value);

// The probe table: Domestic unless only the international endpoint answered.
EditionChoice choice_from_probe(bool domestic_reachable, bool international_reachable);

// Whether the choice is to be remembered in the cache: a probe that reached something.
bool cache_worthy(const EditionChoice& choice);

// "网络偏好: {label}（{reason}）", printed with the prefix.
std::string summary_text(const EditionChoice& choice);

// The hint after a probe that reached nothing, or nothing.
std::optional<std::string_view> hint_text(const EditionChoice& choice);

}  // namespace vm
