#include <gtest/gtest.h>

#include "mirrors/probe_rules.h"
#include "mirrors/resolution_rules.h"
#include "test_ports.h"

namespace vm {
namespace {

TEST(Resolution, EnvironmentValue) {
    const std::string warning = "警告: 无法识别 KESTRUNE_NET={}（可选 auto|cn|en），已忽略";
    const auto warned = [&](std::string_view v) {
        std::string w = warning;
        w.replace(w.find("{}"), 2, v);
        return w;
    };
    EXPECT_EQ(parse_env_edition(" EN ").edition, Edition::International);
    EXPECT_EQ(parse_env_edition(" EN ").warning, std::nullopt);
    EXPECT_EQ(parse_env_edition("cn").edition, Edition::Domestic);
    for (const char* quiet : {"auto", "AUTO", "Auto", " aUtO\t"}) {
        EXPECT_EQ(parse_env_edition(quiet).edition, std::nullopt) << quiet;
        EXPECT_EQ(parse_env_edition(quiet).warning, std::nullopt) << quiet;
    }
    EXPECT_EQ(parse_env_edition("Global").warning, warned("global"));
    EXPECT_EQ(parse_env_edition("").warning, warned(""));
    EXPECT_EQ(parse_env_edition("   ").warning, warned(""));
    EXPECT_EQ(parse_env_edition("Global").edition, std::nullopt);
}

TEST(Resolution, ProxyValueCountsWhenMoreThanWhitespace) {
    EXPECT_TRUE(proxy_value_counts("http://user:secret@proxy:8080"));
    EXPECT_TRUE(proxy_value_counts(" x "));
    EXPECT_FALSE(proxy_value_counts(""));
    EXPECT_FALSE(proxy_value_counts("   "));
    EXPECT_FALSE(proxy_value_counts("\t\u3000\u00a0"));
}

TEST(Resolution, ProbeTableSummaryAndHint) {
    struct Case {
        bool domestic, international;
        Edition edition;
        bool cached;
        std::string summary;
        bool hint;
    };
    const Case cases[] = {
        {true, true, Edition::Domestic, true, "网络偏好: 国内（自动探测（两网均可达，默认国内））", false},
        {true, false, Edition::Domestic, true, "网络偏好: 国内（自动探测（仅国内可达））", false},
        {false, true, Edition::International, true, "网络偏好: 国际（自动探测（仅国际可达））", false},
        {false, false, Edition::Domestic, false, "网络偏好: 国内（自动探测（均不可达，默认国内））", true},
    };
    for (const auto& c : cases) {
        const auto choice = choice_from_probe(c.domestic, c.international);
        EXPECT_EQ(choice.edition, c.edition);
        EXPECT_EQ(choice.reason, EditionReason::Probe);
        EXPECT_EQ(cache_worthy(choice), c.cached);
        EXPECT_EQ(summary_text(choice), c.summary);
        EXPECT_EQ(hint_text(choice).has_value(), c.hint);
    }
    EXPECT_EQ(*hint_text(choice_from_probe(false, false)),
              "提示: 网络探测失败（阿里云 / PyPI 均不可达），默认尝试国内网络。\n"
              "若仍无法安装，请设置环境变量 KESTRUNE_NET=cn 或 KESTRUNE_NET=en 强制指定。");
}

TEST(Resolution, OtherReasonsAreNeverCachedAndGiveNoHint) {
    struct Case {
        EditionChoice choice;
        std::string summary;
    };
    const Case cases[] = {
        {{Edition::International, EditionReason::EnvVar}, "网络偏好: 国际（环境变量 KESTRUNE_NET）"},
        {{Edition::Domestic, EditionReason::ConfigFile}, "网络偏好: 国内（配置文件 kestrune.config.toml）"},
        {{Edition::International, EditionReason::Cache}, "网络偏好: 国际（自动探测缓存 net.edition）"},
        {{Edition::Domestic, EditionReason::Proxy}, "网络偏好: 国内（检测到 HTTP 代理，默认国内（运行期仍可回退））"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summary_text(c.choice), c.summary);
        EXPECT_FALSE(cache_worthy(c.choice));
        EXPECT_FALSE(hint_text(c.choice).has_value());
    }
}

TEST(ProbeTarget, PortFromTheHostSettingElse443) {
    struct Case {
        std::string setting, host, port;
    };
    const Case cases[] = {
        {"pypi.org", "pypi.org", "443"},
        {"localhost:8443", "localhost", "8443"},
        {"mirrors.aliyun.com", "mirrors.aliyun.com", "443"},
    };
    for (const auto& c : cases) {
        const auto target = probe_target(Edition::International, c.setting);
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.edition, Edition::International);
    }
    // The test build's hosts: the domestic index, then the public index.
    const auto targets = default_probe_targets();
    EXPECT_EQ(targets[0].edition, Edition::Domestic);
    EXPECT_EQ(targets[0].port, std::to_string(test::kMirrorWorldPorts.domestic_index));
    EXPECT_EQ(targets[1].edition, Edition::International);
    EXPECT_EQ(targets[1].port, std::to_string(test::kMirrorWorldPorts.public_index));
}

}  // namespace
}  // namespace vm
