#include "launcher/sequence.h"

#include "bootstrap/dependency_sync.h"
#include "bootstrap/managed_python.h"
#include "bootstrap/uv_acquisition.h"
#include "bootstrap/uv_settings.h"
#include "bootstrap/venv.h"
#include "launcher/app_launch.h"
#include "launcher/context.h"
#include "launcher/layout.h"
#include "mirrors/resolution.h"

namespace vm {

Result<std::uint32_t> run_launcher() {
    LauncherContext context;

    if (auto located = locate_folders(context); !located) return fail(std::move(located.error()));

    const EditionChoice choice = resolve_edition(context.exe_dir, context.data_dir);
    context.edition = choice.edition;
    context.profiles = {&profile_of(choice.edition), &profile_of(other_edition(choice.edition))};

    // Returns at once, printing nothing, when uv is already in place.
    auto uv = ensure_uv(context.data_dir, *context.profiles[0], *context.profiles[1]);
    if (!uv) return fail(std::move(uv.error()));
    context.uv_exe = std::move(*uv);

    context.cache_dir = choose_cache_dir(context.data_dir);

    // Interpreter and environment are made together, only when the environment's
    // interpreter is missing.
    if (!venv_ready(context.venv_python)) {
        auto python = ensure_managed_python(context);
        if (!python) return fail(std::move(python.error()));
        if (auto made = create_venv(context, *python); !made) return fail(std::move(made.error()));
    }

    if (auto synced = sync_dependencies(context); !synced) return fail(std::move(synced.error()));

    return launch_app(context);
}

}  // namespace vm
