// The network edition of one start, chosen when it is first asked for, and the download
// sources that the configuration files set in its place. Without an offline folder or a
// configured source every start asks at once, so that it prints its summary line as always.
// Otherwise a step asks only right before its first network attempt that needs an edition: a
// start that the folder or the configured sources serve, or that has nothing left to prepare,
// then never probes, prints no summary line and leaves the edition cache alone.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "mirrors/config_file.h"
#include "start/edition_profile.h"
#include "start/preparation.h"

namespace vm {

// What a network step fetches, and so which configured source replaces the edition's.
enum class DownloadSource { python_mirror, index };

class NetworkEdition {
public:
    using Choose = std::function<EditionProfiles()>;

    // `choose` runs at most once, when the profiles are first asked for.
    explicit NetworkEdition(Choose choose, ConfiguredSources sources = {});
    // The profiles it hands out may be its own: it stays where it was made.
    NetworkEdition(const NetworkEdition&) = delete;
    NetworkEdition& operator=(const NetworkEdition&) = delete;

    // The chosen edition's profile and the other's, each with the configured sources in place
    // of its own: chosen now if not yet.
    const EditionProfiles& profiles();

    // For a uv command that needs no network (the environment's creation): the chosen
    // edition's profile once there is one, else the default edition's, the one that
    // resolution falls back to when nothing decides; the configured sources in place.
    const EditionProfile& profile_without_network() const;

    // Whether the configuration names the source of such a step: the step then runs with it
    // whatever the edition, and no edition is chosen for it.
    bool configures(DownloadSource source) const;
    // The configured base of the uv release, tried before the editions' bases.
    const std::optional<std::string>& configured_uv_mirror() const { return sources_.uv_mirror; }
    // For a step whose source is configured, right before its first attempt: the line that
    // says where the sources come from (once per start), and the profile to run with.
    const EditionProfile& configured_profile();
    void announce_configured_sources();

private:
    Choose choose_;
    ConfiguredSources sources_;
    std::optional<EditionProfiles> profiles_;
    // The profiles with the configured sources in place, when any is configured.
    EditionProfile default_profile_, chosen_profile_, other_profile_;
    bool announced_ = false;
};

// The edition resolution of this start (settings, cache, proxy variables, probe, and the
// summary line), run when first needed, with the sources that `settings` configure.
NetworkEdition resolve_when_needed(const LauncherSettings& settings, const std::wstring& data_dir, PreparationLock& preparation);

}  // namespace vm
