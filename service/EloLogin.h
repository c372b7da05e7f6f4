#pragma once
// The Indexserver session of the service as Config.xml describes it: address,
// user, the decrypted password, certificates and timeouts.

#include "config/U_Secure.h"
#include "config/config.h"
#include "elo/U_ELO.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// Sets up `elo` for a login; a stop ends a transfer in flight instead of
// waiting for it. Relative settings (the CA file) are taken below `configDir`.
void ConfigureElo(TElo& elo, const IXMLIXType& ix, const PasswordKey& key,
                  const std::filesystem::path& configDir);

// Sets `elo` up (ConfigureElo) and logs in, as a pass does; what the login
// warns of (no certificate check) goes to `warnings`. The Indexserver's
// message when the login fails (a pass logs it and ends: no profile is
// touched); none when it succeeds.
std::optional<std::string> LoginToIndexserver(TElo& elo, const IXMLIXType& ix,
                                              const PasswordKey& key,
                                              const std::filesystem::path& configDir,
                                              TElo::WarningSink warnings);

} // namespace qv
