#pragma once
// The registry values the tests set up and look at (Windows only).

#include <cstdint>
#include <optional>
#include <string>

namespace qv::test {

// Registry roots the tests use.
enum class RegistryRoot { LocalMachine, CurrentUser };

// Sets a text (REG_SZ) or number (REG_DWORD) value, creating the key.
void SetRegistryText(RegistryRoot root, const std::string& key, const std::string& name,
                     const std::string& value);
void SetRegistryNumber(RegistryRoot root, const std::string& key, const std::string& name,
                       std::uint32_t value);
// The REG_DWORD value; nothing when it is missing or of another type.
std::optional<std::uint32_t> RegistryNumber(RegistryRoot root, const std::string& key,
                                            const std::string& name);
// Removes a value, or a key with everything below it; missing ones are fine.
void DeleteRegistryValue(RegistryRoot root, const std::string& key, const std::string& name);
void DeleteRegistryKey(RegistryRoot root, const std::string& key);

} // namespace qv::test
