// A uv network step run with the chosen edition and, after a non-zero exit, once more with
// the other edition.
#pragma once

#include <functional>
#include <string_view>

#include "base/error.h"
#include "start/command.h"
#include "start/edition_profile.h"

namespace vm {

using CommandBuilder = std::function<Command(const EditionProfile&)>;

Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles);

// The same, with uv's standard error read on its way to the console: a failed attempt whose
// output gives `reason` a line ends the step with it ("<action>失败: <reason>"), and the other
// edition is not tried, since what failed was no network.
Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles,
                              const FailureReason& reason);

}  // namespace vm
