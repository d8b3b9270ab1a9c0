#include "mirrors/network_edition.h"

#include "base/text.h"
#include "mirrors/edition.h"
#include "mirrors/resolution.h"
#include "start/output.h"

namespace vm {
namespace {

// A configured source replaces that source for both editions, so that the fallback to the
// other edition never leaves the company's repository.
EditionProfile with_sources(const EditionProfile& profile, const ConfiguredSources& sources) {
    EditionProfile out = profile;
    if (sources.python_mirror) out.python_mirror = *sources.python_mirror;
    if (sources.index) out.package_index = *sources.index;
    return out;
}

}  // namespace

NetworkEdition::NetworkEdition(Choose choose, ConfiguredSources sources)
    : choose_(std::move(choose)),
      sources_(std::move(sources)),
      default_profile_(with_sources(profile_of(Edition::Domestic), sources_)) {}

const EditionProfiles& NetworkEdition::profiles() {
    if (profiles_) return *profiles_;
    profiles_ = choose_();
    if (sources_.python_mirror || sources_.index) {
        chosen_profile_ = with_sources(*profiles_->chosen, sources_);
        other_profile_ = with_sources(*profiles_->other, sources_);
        profiles_ = EditionProfiles{&chosen_profile_, &other_profile_};
    }
    return *profiles_;
}

const EditionProfile& NetworkEdition::profile_without_network() const {
    if (!profiles_) return default_profile_;
    return *profiles_->chosen;
}

bool NetworkEdition::configures(DownloadSource source) const {
    return source == DownloadSource::python_mirror ? sources_.python_mirror.has_value() : sources_.index.has_value();
}

void NetworkEdition::announce_configured_sources() {
    if (announced_) return;
    announced_ = true;
    std::string files;
    for (const auto& file : sources_.files) {
        if (!files.empty()) files += " 和 ";
        files += file;
    }
    print_line(fill("下载源来自配置文件 {}", {files}));
}

const EditionProfile& NetworkEdition::configured_profile() {
    announce_configured_sources();
    return profile_without_network();
}

NetworkEdition resolve_when_needed(const LauncherSettings& settings, const std::wstring& data_dir, PreparationLock& preparation) {
    return NetworkEdition(
        [configured = settings.net, data_dir, &preparation] {
            return profiles_for(resolve_edition(configured, data_dir, preparation).edition);
        },
        settings.sources);
}

}  // namespace vm
