// Slots of steps that this build does not have yet.
#include "mirrors/fallback.h"
#include "mirrors/resolution.h"

namespace vm {

EditionChoice resolve_edition(const std::wstring&, const std::wstring&) { return {}; }

Result<void> run_network_step(std::string_view action, const CommandBuilder&, const LauncherContext&) {
    return fail("此构建尚未包含步骤: " + std::string(action));
}

}  // namespace vm
