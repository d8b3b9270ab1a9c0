// Slot of a step that this build does not have yet.
#include "launcher/app_launch.h"

namespace vm {

Result<std::uint32_t> launch_app(const LauncherContext&) { return fail("此构建尚未包含步骤: 启动应用"); }

}  // namespace vm
