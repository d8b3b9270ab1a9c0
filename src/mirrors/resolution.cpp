/*
 * Decides the edition from sources in a fixed order: KESTRUNE_NET, the configuration's net, the
 * cache, then any proxy variable that holds more than whitespace. Only when none of these decides
 * does it take the preparation lock, read the cache again and probe both networks. A probe that
 * reached anything is cached. resolve_edition wraps this decision and prints the summary line on
 * every call, plus the hint after a probe that reached neither network.
 */
#include "mirrors/resolution.h"

#include "download/proxy_variables.h"
#include "mirrors/edition.h"
#include "mirrors/edition_cache.h"
#include "mirrors/probe.h"
#include "platform/process_env.h"
#include "start/output.h"

namespace vm {
namespace {

// Values of proxy variables are never printed: they may hold credentials.
bool proxy_variable_set() {
    for (const std::string_view name : kProxyVariables) {
        const auto value = platform::environment_text(name);
        if (value && proxy_value_counts(*value)) return true;
    }
    return false;
}

EditionChoice decide(const ConfigEdition& configured, const std::wstring& data_dir, PreparationLock& preparation) {
    // An unrecognised value prints its warning and falls through, and "auto" falls through
    // silently, so the later sources still decide.
    if (const auto value = platform::environment_text("KESTRUNE_NET")) {
        const EnvEdition env = parse_env_edition(*value);
        if (env.edition) return {*env.edition, EditionReason::EnvVar};
        if (env.warning) print_plain_line(*env.warning);
    }
    if (configured.warning) print_plain_line(*configured.warning);
    if (configured.edition) return {*configured.edition, EditionReason::ConfigFile};
    if (const auto edition = read_cached_edition(data_dir)) return {*edition, EditionReason::Cache};
    if (proxy_variable_set()) return {Edition::Domestic, EditionReason::Proxy};

    preparation.hold();
    // Reading the cache again under the lock lets a cache written by another start while this one
    // waited decide. That start's probe then serves this one.
    if (const auto edition = read_cached_edition(data_dir)) return {*edition, EditionReason::Cache};
    const ProbeOutcome outcome = probe_networks();
    const EditionChoice choice = choice_from_probe(outcome.domestic_reachable, outcome.international_reachable);
    // Only a probe that reached something is remembered; nothing found means probe again
    // next time.
    if (cache_worthy(choice)) write_cached_edition(data_dir, choice.edition);
    return choice;
}

}  // namespace

EditionChoice resolve_edition(const ConfigEdition& configured, const std::wstring& data_dir, PreparationLock& preparation) {
    const EditionChoice choice = decide(configured, data_dir, preparation);
    print_line(summary_text(choice));
    if (const auto hint = hint_text(choice)) print_line(*hint);
    return choice;
}

}  // namespace vm
