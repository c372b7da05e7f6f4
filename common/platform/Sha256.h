#pragma once
// SHA-256 from the system's maintained crypto library: OpenSSL's libcrypto on
// Linux, CNG (bcrypt) on Windows.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::platform {

// An incremental hash. Throws std::runtime_error (German) in the rare case
// that the crypto library fails.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::string_view bytes);
    // The digest of everything added; the object starts afresh afterwards.
    Digest Final();

private:
    class Context;
    std::unique_ptr<Context> context_;
};

} // namespace qv::platform
