/*
 * Takes the data folder's preparation lock, waiting when another start holds it, and then clears
 * what dead starts left behind.
 */
#include "start/preparation.h"

#include "base/text.h"
#include "platform/temporaries.h"
#include "start/layout.h"
#include "start/output.h"

namespace vm {

void PreparationLock::hold() {
    // Once the lock is held or known to be unavailable, later calls return at once.
    if (lock_ || unavailable_) return;
    const std::wstring path = join(data_dir_, L"prepare.lock");
    auto free = platform::FileLock::try_take(path);
    // A failed try_take skips the wait entirely, while a successful one with no lock means another
    // start holds it.
    if (free && *free) {
        lock_ = std::move(**free);
    } else if (free) {
        print_line("另一个启动正在准备运行环境，等待其完成 ...");
        if (auto waited = platform::FileLock::take(path)) lock_ = std::move(*waited);
    }
    if (!lock_) {
        unavailable_ = true;
        return;
    }
    // Cleanup runs only under the lock, after any other preparing start has let it go.
    for (const std::wstring& folder : {data_dir_, uv_dir(data_dir_), venv_dir(data_dir_)}) {
        platform::remove_leftover_temporaries(folder);
    }
    platform::remove_leftover_folders(data_dir_, kSetAsideEnding);
}

}  // namespace vm
