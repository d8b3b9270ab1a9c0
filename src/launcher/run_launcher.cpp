#include "launcher/run_launcher.h"

#include "launcher/app_launch.h"
#include "mirrors/config_file.h"
#include "mirrors/network_edition.h"
#include "offline/offline_folder.h"
#include "python/venv.h"
#include "sources/dependency_sync.h"
#include "start/context.h"
#include "start/layout.h"
#include "start/preparation.h"
#include "uv/uv_acquisition.h"
#include "uv/uv_settings.h"

namespace vm {

Result<std::uint32_t> run_launcher(LauncherContext& context) {
    if (auto located = locate_folders(context); !located) return pass(located);
    // Taken by the first step that finds something to prepare; a warm start never takes it.
    PreparationLock preparation(context.data_dir);

    // Without an offline folder or a configured source every start chooses its network
    // edition here and says so. Otherwise the edition is chosen only by a step that neither
    // the folder nor the configuration serves, right before its first network attempt; a
    // start they serve never probes.
    const LauncherSettings settings = read_launcher_settings(context.exe_dir);
    const OfflineFolder offline = find_offline_folder(context.exe_dir, settings.sources.offline);
    NetworkEdition network = resolve_when_needed(settings, context.data_dir, preparation);
    if (!offline.present() && !settings.sources.any()) (void)network.profiles();

    // Returns at once, printing nothing, when uv is already in place.
    auto uv = ensure_uv(context.data_dir, offline, network, preparation);
    if (!uv) return pass(uv);
    context.uv_exe = std::move(*uv);

    // A shared cache folder stays held until the last uv call of this start.
    CacheFolder cache = choose_cache_dir(context.data_dir);
    context.cache_dir = cache.path;

    // Interpreter and environment are made together, only when the environment is not
    // ready (missing, half-made, or made with another Python than this build's), and again
    // only if it is still not ready once this start may prepare.
    if (!venv_ready(context)) {
        preparation.hold();
        if (!venv_ready(context)) {
            if (auto made = make_venv(context, offline, network); !made) return pass(made);
        }
    }

    if (auto synced = sync_dependencies(context, offline, network, preparation); !synced) return pass(synced);

    // The app may run for hours: other starts prepare meanwhile if they have to.
    preparation.release();
    cache.hold.reset();
    return launch_app(context);
}

}  // namespace vm
