#include "common/platform/PlatformFactory.h"
#include "common/platform/windows/UniqueHandle.h"

namespace qv::platform {

namespace {

using windows::UniqueKey;

constexpr const wchar_t* kCounterKey = L"Software\\Haldenwerk\\qv_Inbridge";
constexpr const wchar_t* kCounterValue = L"count";

// The counter is the REG_DWORD value "count" of a key under
// HKEY_LOCAL_MACHINE. "Opening the state" means opening that key, created
// when missing, for reading and writing; without the rights for it the
// counter is neither read nor written.
class RegistryCounter final : public StartCounter {
public:
    std::optional<std::uint32_t> Read() override {
        const UniqueKey key = OpenState();
        if (!key)
            return std::nullopt;
        DWORD type = REG_NONE;
        DWORD value = 0;
        DWORD size = sizeof value;
        const LSTATUS status = RegQueryValueExW(key.Get(), kCounterValue, nullptr, &type,
                                                reinterpret_cast<BYTE*>(&value), &size);
        if (status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value)
            return value;
        Store(key, 0);
        return 0;
    }

    void Write(std::uint32_t value) override {
        if (const UniqueKey key = OpenState())
            Store(key, value);
    }

    // Reading the value costs one key opening and one query, as much as any
    // look at the key's write time would; so there is no stamp and the caller
    // always reads.
    std::optional<StartCounterStamp> Stamp() override { return std::nullopt; }

private:
    static UniqueKey OpenState() {
        UniqueKey key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCounterKey, 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Receive(),
                            nullptr) != ERROR_SUCCESS)
            key.Release();
        return key;
    }

    static void Store(const UniqueKey& key, DWORD value) {
        RegSetValueExW(key.Get(), kCounterValue, 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
};

} // namespace

std::unique_ptr<StartCounter> MakeStartCounter() {
    return std::make_unique<RegistryCounter>();
}

} // namespace qv::platform
