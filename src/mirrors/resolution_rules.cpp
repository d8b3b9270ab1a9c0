/*
 * Holds the pure rules of edition resolution. It parses KESTRUNE_NET, decides whether a proxy
 * value counts, maps probe results to an edition and decides whether to cache it. It also builds
 * the summary and hint texts from the choice's reason and reachability flags.
 */
#include "mirrors/resolution_rules.h"

#include "base/text.h"
#include "mirrors/edition.h"

namespace vm {
namespace {

std::string_view reason_text(const EditionChoice& choice) {
    switch (choice.reason) {
        case EditionReason::EnvVar: return "环境变量 KESTRUNE_NET";
        case EditionReason::ConfigFile: return "配置文件 kestrune.config.toml";
        case EditionReason::Cache: return "自动探测缓存 net.edition";
        case EditionReason::Proxy: return "检测到 HTTP 代理，默认国内（运行期仍可回退）";
        case EditionReason::Probe: break;
    }
    // A Probe reason leaves the switch and is described by its flags: if both are reachable it
    // says both answered and Domestic was kept, and if only the international flag is set it says
    // only international was reachable.
    if (choice.domestic_reachable && choice.international_reachable) return "自动探测（两网均可达，默认国内）";
    if (choice.domestic_reachable) return "自动探测（仅国内可达）";
    if (choice.international_reachable) return "自动探测（仅国际可达）";
    return "自动探测（均不可达，默认国内）";
}

}  // namespace

EnvEdition parse_env_edition(std::string_view value) {
    const ParsedEdition parsed = parse_edition(value);
    if (parsed.edition) return {parsed.edition, std::nullopt};
    if (parsed.normalized == "auto") return {};
    // The warning shows the normalized value that parse_edition returned, not the raw text.
    return {std::nullopt, fill("警告: 无法识别 KESTRUNE_NET={}（可选 auto|cn|en），已忽略", {parsed.normalized})};
}

bool proxy_value_counts(std::string_view value) { return !trim_white_space(value).empty(); }

EditionChoice choice_from_probe(bool domestic_reachable, bool international_reachable) {
    // Only (false, true) gives International. Both reachable and neither reachable fall to
    // Domestic.
    const Edition edition = international_reachable && !domestic_reachable ? Edition::International : Edition::Domestic;
    return {edition, EditionReason::Probe, domestic_reachable, international_reachable};
}

bool cache_worthy(const EditionChoice& choice) {
    // A probe that reached nothing is not cached, so the next start probes again. Choices for
    // other reasons are never written here.
    return choice.reason == EditionReason::Probe && (choice.domestic_reachable || choice.international_reachable);
}

std::string summary_text(const EditionChoice& choice) {
    return fill("网络偏好: {}（{}）", {profile_of(choice.edition).label, reason_text(choice)});
}

std::optional<std::string_view> hint_text(const EditionChoice& choice) {
    if (choice.reason != EditionReason::Probe || choice.domestic_reachable || choice.international_reachable) return std::nullopt;
    return "提示: 网络探测失败（阿里云 / PyPI 均不可达），默认尝试国内网络。\n"
           "若仍无法安装，请设置环境变量 KESTRUNE_NET=cn 或 KESTRUNE_NET=en 强制指定。";
}

}  // namespace vm
