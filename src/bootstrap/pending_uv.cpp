// Slot of a step that this build does not have yet.
#include "bootstrap/uv_acquisition.h"

namespace vm {

Result<std::wstring> ensure_uv(const std::wstring&, const EditionProfile&, const EditionProfile&) {
    return fail("此构建尚未包含步骤: 下载 uv");
}

}  // namespace vm
