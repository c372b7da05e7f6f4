// The stored password form of Config.xml and the key file beside it. The
// first byte chooses what the rest feeds.

#include "FuzzCheck.h"
#include "config/ConfigError.h"
#include "config/U_Secure.h"

#include <cstring>
#include <string>

// Reads data[0] as soon as size is not 0, so an empty input returns first; with a single byte the
// rest is empty and is still fed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text = qv::fuzz::Bytes(data + 1, size - 1);
    const qv::PasswordKey& key = qv::kBuiltInPasswordKey;
    // The first byte only picks the case: for example 7 gives 7 % 3 = 1, the UTF-16 path, and 8
    // gives 2, the key file.
    switch (data[0] % 3) {
    case 0: {
        const std::string plain = qv::DecryptText(text, key.d, key.n);
        qv::fuzz::Require(qv::fuzz::IsUtf8(plain), "decrypted text is no UTF-8", plain);
        break;
    }
    case 1: {
        // An odd trailing byte is dropped: 5 bytes give 2 units, and memcpy copies 4 bytes into
        // them in the host's byte order.
        std::u16string units(text.size() / sizeof(char16_t), u'\0');
        std::memcpy(units.data(), text.data(), units.size() * sizeof(char16_t));
        qv::DecryptText(units, key.d, key.n);
        qv::Base34ToInt(units);
        break;
    }
    default:
        try {
            const qv::PasswordKey parsed = qv::ParsePasswordKey(text, "Config.key");
            // Encrypts a fixed word with the parsed key and decrypts it again; the result is not
            // checked, only that the round trip runs.
            qv::DecryptText(qv::EncryptText("Passwort", parsed.e, parsed.n), parsed.d, parsed.n);
        } catch (const qv::ConfigError&) {
        }
        break;
    }
    return 0;
}
