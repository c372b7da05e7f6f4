// SHA-256 from CNG (bcrypt): one algorithm provider for the process, one hash
// object per hash.

#include "common/platform/Sha256.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

namespace qv::platform {

namespace {

[[noreturn]] void Fail(const char* call, NTSTATUS status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    throw std::runtime_error(std::string("Die SHA-256-Prüfsumme kann nicht berechnet werden (") +
                             call + ": " + code + ").");
}

// The SHA-256 provider, opened at the first use and kept open.
BCRYPT_ALG_HANDLE Provider() {
    static const BCRYPT_ALG_HANDLE kProvider = [] {
        BCRYPT_ALG_HANDLE provider = nullptr;
        if (const NTSTATUS status =
                ::BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
            !BCRYPT_SUCCESS(status))
            Fail("BCryptOpenAlgorithmProvider", status);
        return provider;
    }();
    return kProvider;
}

} // namespace

class Sha256::Context {
public:
    Context() { Start(); }
    ~Context() {
        if (hash_)
            ::BCryptDestroyHash(hash_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void Update(std::string_view bytes) {
        // CNG takes a ULONG count: large input goes in pieces.
        constexpr std::size_t kMostBytes = 1U << 30;
        while (!bytes.empty()) {
            const std::size_t count = std::min(bytes.size(), kMostBytes);
            // CNG does not write the input; its parameter is not const.
            auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
            if (const NTSTATUS status =
                    ::BCryptHashData(hash_, data, static_cast<ULONG>(count), 0);
                !BCRYPT_SUCCESS(status))
                Fail("BCryptHashData", status);
            bytes.remove_prefix(count);
        }
    }
    Digest Final() {
        Digest digest{};
        if (const NTSTATUS status =
                ::BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0);
            !BCRYPT_SUCCESS(status))
            Fail("BCryptFinishHash", status);
        // A finished hash object cannot take more: a new one starts afresh.
        ::BCryptDestroyHash(hash_);
        hash_ = nullptr;
        Start();
        return digest;
    }

private:
    void Start() {
        if (const NTSTATUS status =
                ::BCryptCreateHash(Provider(), &hash_, nullptr, 0, nullptr, 0, 0);
            !BCRYPT_SUCCESS(status))
            Fail("BCryptCreateHash", status);
    }

    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view bytes) {
    context_->Update(bytes);
}

Sha256::Digest Sha256::Final() {
    return context_->Final();
}

} // namespace qv::platform
