/*
 * Turns the Indexserver part of the configuration into a ready TElo and a login attempt.
 * ConfigureElo sets user, address, decrypted password and HTTP settings. LoginToIndexserver runs
 * ConfigureElo, attaches the warning sink and logs in, turning Login's boolean into an optional
 * error text.
 */
#include "service/EloLogin.h"

#include "config/ConfigFolder.h"
#include "service/StopRequest.h"

#include <utility>

namespace qv {
namespace {

elo::HttpSettings HttpSettingsOf(const IXMLIXType& ix, const std::filesystem::path& configDir) {
    elo::HttpSettings settings;
    settings.caFile = ResolveSetting(configDir, ix.CAFile());
    settings.acceptInvalidCertificates = IsYes(ix.AcceptInvalidCertificates());
    settings.connectTimeoutSec = ix.ConnectTimeoutSec();
    settings.timeoutSec = ix.TimeoutSec();
    settings.userAgent = ix.UserAgent();
    // The flag is read each time the callback is asked rather than captured once, so a stop
    // requested while a transfer is running still reaches it.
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

std::optional<std::string> LoginToIndexserver(TElo& elo, const IXMLIXType& ix,
                                              const PasswordKey& key,
                                              const std::filesystem::path& configDir,
                                              TElo::WarningSink warnings) {
    ConfigureElo(elo, ix, key, configDir);
    // The sink is attached after configuration and before Login, so any warning raised during the
    // login itself is delivered to it.
    elo.SetWarningSink(std::move(warnings));
    std::string errorText;
    // Success yields nullopt; on failure the text Login filled in is returned, even if it is
    // empty.
    if (elo.Login(errorText))
        return std::nullopt;
    return errorText;
}

} // namespace qv
