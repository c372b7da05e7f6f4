// The Indexserver session as Config.xml describes it.

#include "service/EloLogin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace qv {
namespace {

using ::testing::EndsWith;
using ::testing::Not;
using ::testing::StartsWith;

TEST(EloLogin, TheSessionSendsTheConfiguredUserAgentOrTheProductsOwn) {
    // Builds a Config.xml around the given IX content, configures a TElo from it and returns the
    // user agent it will send. It also checks that saving the document gives the same text as
    // before, so configuring writes nothing back.
    const auto userAgentOf = [](const std::string& ix) {
        const auto document = TQvInbridgeDocument::LoadFromText(
            "<qvInbridge><Global><ELO><IX>" + ix + "</IX></ELO></Global></qvInbridge>",
            "Config.xml");
        const std::string before = document.SaveToText();
        TElo elo;
        ConfigureElo(elo, *document.Root()->Global()->ELO()->IX(), kBuiltInPasswordKey, ".");
        EXPECT_EQ(document.SaveToText(), before) << "reading writes nothing";
        return elo.HttpSettings().userAgent;
    };
    // An empty IX or an empty UserAgent element gives the built-in agent: it starts with
    // "qv_Inbridge/" and must not end with the slash. Any non-empty value is passed through
    // unchanged.
    EXPECT_THAT(userAgentOf(""), StartsWith("qv_Inbridge/"));
    EXPECT_THAT(userAgentOf(""), Not(EndsWith("/")));
    EXPECT_EQ(userAgentOf("<UserAgent></UserAgent>"), userAgentOf(""));
    EXPECT_EQ(userAgentOf("<UserAgent>Archivimport Nord/2</UserAgent>"), "Archivimport Nord/2");
}

} // namespace
} // namespace qv
