#pragma once
// The Indexserver session of the service as Config.xml describes it: address,
// user, the decrypted password, certificates and timeouts.

#include "config/U_Secure.h"
#include "config/config.h"
#include "elo/U_ELO.h"

#include <filesystem>

namespace qv {

// Sets up `elo` for a login; a stop ends a transfer in flight instead of
// waiting for it. Relative settings (the CA file) are taken below `configDir`.
void ConfigureElo(TElo& elo, const IXMLIXType& ix, const PasswordKey& key,
                  const std::filesystem::path& configDir);

} // namespace qv
