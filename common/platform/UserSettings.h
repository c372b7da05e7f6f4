#pragma once
// Per-user settings of other programs (the current user's registry on
// Windows; Linux has none of the values asked for).

#include "common/platform/Override.h"

#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

class UserSettings {
public:
    virtual ~UserSettings() = default;
    // A text value of `key`; nothing when the key or the value is missing,
    // is not text, or cannot be read.
    virtual std::optional<std::string> ReadString(const std::string& key,
                                                  const std::string& valueName) = 0;
};

UserSettings& CurrentUserSettings();
std::unique_ptr<UserSettings>& InstanceSlot(InstanceOf<UserSettings>);

} // namespace qv::platform
