#include "mirrors/network_edition.h"

#include "mirrors/edition.h"
#include "mirrors/resolution.h"

namespace vm {

const EditionProfiles& NetworkEdition::profiles() {
    if (!profiles_) profiles_ = choose_();
    return *profiles_;
}

const EditionProfile& NetworkEdition::profile_without_network() const {
    return profiles_ ? *profiles_->chosen : profile_of(Edition::Domestic);
}

NetworkEdition resolve_when_needed(const std::wstring& exe_dir, const std::wstring& data_dir, PreparationLock& preparation) {
    return NetworkEdition(
        [exe_dir, data_dir, &preparation] { return profiles_for(resolve_edition(exe_dir, data_dir, preparation).edition); });
}

}  // namespace vm
