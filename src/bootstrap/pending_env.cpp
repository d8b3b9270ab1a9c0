// Slots of steps that this build does not have yet.
#include "bootstrap/dependency_sync.h"
#include "bootstrap/managed_python.h"
#include "bootstrap/uv_settings.h"
#include "bootstrap/venv.h"
#include "launcher/text.h"

namespace vm {

std::wstring choose_cache_dir(const std::wstring& data_dir) { return join(data_dir, L"cache"); }
void apply_uv_env(Command&, const std::wstring&, const std::wstring&, const EditionProfile&) {}
Result<std::wstring> ensure_managed_python(const LauncherContext&) { return fail("此构建尚未包含步骤: 安装 Python"); }
Result<std::wstring> find_managed_python(const std::wstring&) { return fail("此构建尚未包含步骤: 查找 Python"); }
bool venv_ready(const std::wstring&) { return false; }
Result<void> create_venv(const LauncherContext&, const std::wstring&) { return fail("此构建尚未包含步骤: 创建环境"); }
Result<void> sync_dependencies(const LauncherContext&) { return fail("此构建尚未包含步骤: 安装依赖"); }

}  // namespace vm
