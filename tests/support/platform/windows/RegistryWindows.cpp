/*
 * Writes, reads and deletes values under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER by key path. Each
 * setter opens the key through CreateKey, which creates it when absent, and the UniqueKey closes
 * it when the call returns. Failures to create or set throw runtime_error. A missing or non-DWORD
 * number reads as nullopt, and the deleters ignore their results.
 */
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"
#include "tests/support/platform/Registry.h"

#include <stdexcept>

namespace qv::test {
namespace {

using platform::windows::UniqueKey;
using platform::windows::Wide;

HKEY RootKey(RegistryRoot root) {
    // Every root other than LocalMachine maps to the current user's hive.
    return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

UniqueKey CreateKey(RegistryRoot root, const std::string& key) {
    UniqueKey opened;
    if (RegCreateKeyExW(RootKey(root), Wide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        opened.Receive(), nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("Registrierungsschlüssel nicht anzulegen: " + key);
    return opened;
}

void SetValue(RegistryRoot root, const std::string& key, const std::string& name, DWORD type,
              const void* data, std::size_t size) {
    const UniqueKey opened = CreateKey(root, key);
    if (RegSetValueExW(opened.Get(), Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                       static_cast<DWORD>(size)) != ERROR_SUCCESS)
        throw std::runtime_error("Registrierungswert nicht zu setzen: " + name);
}

} // namespace

void SetRegistryText(RegistryRoot root, const std::string& key, const std::string& name,
                     const std::string& value) {
    const std::wstring text = Wide(value);
    // The size is in bytes and counts the terminating NUL: "ab" gives 3 wide characters, which is
    // 6 bytes.
    SetValue(root, key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void SetRegistryNumber(RegistryRoot root, const std::string& key, const std::string& name,
                       std::uint32_t value) {
    const DWORD number = value;
    SetValue(root, key, name, REG_DWORD, &number, sizeof number);
}

std::optional<std::uint32_t> RegistryNumber(RegistryRoot root, const std::string& key,
                                            const std::string& name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(RootKey(root), Wide(key).c_str(), Wide(name).c_str(), RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void DeleteRegistryValue(RegistryRoot root, const std::string& key, const std::string& name) {
    RegDeleteKeyValueW(RootKey(root), Wide(key).c_str(), Wide(name).c_str());
}

void DeleteRegistryKey(RegistryRoot root, const std::string& key) {
    // RegDeleteTreeW removes the key's subkeys and values but leaves the key itself, which
    // RegDeleteKeyW then removes.
    RegDeleteTreeW(RootKey(root), Wide(key).c_str());
    RegDeleteKeyW(RootKey(root), Wide(key).c_str());
}

} // namespace qv::test
