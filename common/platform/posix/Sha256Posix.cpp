// SHA-256 from OpenSSL's libcrypto (EVP), which picks the processor's SHA
// instructions where there are any.

#include "common/platform/Sha256.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace qv::platform {

class Sha256::Context {
public:
    // Throws when the context cannot be allocated, then readies it for SHA-256 at once.
    Context() : context_(EVP_MD_CTX_new()) {
        if (!context_)
            Fail();
        Start();
    }
    ~Context() { EVP_MD_CTX_free(context_); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void Update(std::string_view bytes) {
        if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1)
            Fail();
    }
    Digest Final() {
        Digest digest{};
        unsigned int size = 0;
        // A digest of any size other than the Digest array's is treated as a failure too.
        if (EVP_DigestFinal_ex(context_, digest.data(), &size) != 1 || size != digest.size())
            Fail();
        // Re-initialising after each digest lets the same object hash the next input without a new
        // context.
        Start();
        return digest;
    }

private:
    void Start() {
        if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
            Fail();
    }
    // Every OpenSSL failure ends up here as an exception; no call reports failure by return value.
    [[noreturn]] static void Fail() {
        throw std::runtime_error("Die SHA-256-Prüfsumme kann nicht berechnet werden "
                                 "(OpenSSL-Fehler).");
    }

    EVP_MD_CTX* context_;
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
