// A uv network step run with the chosen edition and, after a non-zero exit, once more with
// the other edition.
#pragma once

#include <functional>
#include <string_view>

#include "base/error.h"
#include "mirrors/network_edition.h"
#include "start/command.h"
#include "start/edition_profile.h"

namespace vm {

using CommandBuilder = std::function<Command(const EditionProfile&)>;

// With a `reason`, uv's standard error is read on its way to the console: a failed attempt
// whose output gives `reason` a line ends the step with it ("<action>失败: <reason>"), and
// no second attempt is made, since what failed was no network.
Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles,
                              const FailureReason& reason = {});

// The step that fetches `source`: through the company's source when the configuration names
// it (no edition is chosen for it; after a non-zero exit it runs once more with the same
// source, since there is no other to fall back to), else through the editions.
Result<void> run_download_step(std::string_view action, const CommandBuilder& build, NetworkEdition& network, DownloadSource source,
                               const FailureReason& reason = {});

}  // namespace vm
