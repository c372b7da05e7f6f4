#include "service/EloLogin.h"

#include "config/ConfigFolder.h"
#include "service/StopRequest.h"

namespace qv {
namespace {

elo::HttpSettings HttpSettingsOf(const IXMLIXType& ix, const std::filesystem::path& configDir) {
    elo::HttpSettings settings;
    settings.caFile = ResolveSetting(configDir, ix.CAFile());
    settings.acceptInvalidCertificates = IsYes(ix.AcceptInvalidCertificates());
    settings.connectTimeoutSec = ix.ConnectTimeoutSec();
    settings.timeoutSec = ix.TimeoutSec();
    settings.userAgent = ix.UserAgent();
    settings.abortRequested = [] { return StopRequested.load(); };
    return settings;
}

} // namespace

void ConfigureElo(TElo& elo, const IXMLIXType& ix, const PasswordKey& key,
                  const std::filesystem::path& configDir) {
    elo.SetUsername(ix.User());
    elo.SetIXUrl(ix.WSDL());
    elo.SetPassword(DecryptText(ix.Password(), key.d, key.n));
    elo.SetHttpSettings(HttpSettingsOf(ix, configDir));
}

} // namespace qv
