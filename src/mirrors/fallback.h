// A uv network step run with the chosen edition and, after a non-zero exit, once more with
// the other edition.
#pragma once

#include <functional>
#include <string_view>

#include "launcher/command.h"
#include "launcher/context.h"
#include "launcher/error.h"
#include "mirrors/edition.h"

namespace vm {

using CommandBuilder = std::function<Command(const EditionProfile&)>;

Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const LauncherContext& context);

}  // namespace vm
