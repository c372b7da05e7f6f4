#pragma once
// The stored form of the Indexserver password in Config.xml: pairs of UTF-16
// code units encrypted with a small RSA key and written as base-34 groups
// joined by "-". The configuration program encrypts with (e, n), both programs
// decrypt with (d, n). None of these functions fails: any input gives some
// output.
//
// The key is a setting: an optional key file beside Config.xml replaces the
// built-in key (see docs/password-key.md).

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct PasswordKey {
    std::int64_t n = 0; // modulus, 2^24 <= n < 2^31
    std::int64_t e = 0; // encryption exponent
    std::int64_t d = 0; // decryption exponent

    friend bool operator==(const PasswordKey&, const PasswordKey&) = default;
};

// The key both programs use when no key file is present: n = 23201 * 20887
// (29 bits), e 15 bits, d 29 bits.
inline constexpr PasswordKey kBuiltInPasswordKey{484599287, 29147, 397459283};

// Name of the key file in the folder of Config.xml.
inline constexpr const char* kPasswordKeyFileName = "Config.key";

// The key from the key file in `configDir`, or the built-in key when there is
// no such file. Throws ConfigError when the file exists but cannot be read, is
// malformed or does not hold a working key pair: decrypting with a wrong key
// would only produce a wrong password.
PasswordKey LoadPasswordKey(const std::string& configDir);

// Parses the text of a key file; `fileName` is used in messages. Throws
// ConfigError as LoadPasswordKey does.
PasswordKey ParsePasswordKey(std::string_view text, const std::string& fileName);

// Plain text -> stored text form, on UTF-16 code units (call with e and n).
std::u16string EncryptText(std::u16string_view plain, std::int64_t e, std::int64_t n);
// The same for UTF-8 text; the stored form is ASCII.
std::string EncryptText(std::string_view plain, std::int64_t e, std::int64_t n);

// Stored text form -> plain text (call with d and n).
std::u16string DecryptText(std::u16string_view stored, std::int64_t d, std::int64_t n);
// The same for UTF-8 text; code units that do not form valid UTF-16 come back
// as U+FFFD.
std::string DecryptText(std::string_view stored, std::int64_t d, std::int64_t n);

// Digits of a non-negative number in base 34 ("0"-"9", "A"-"Z" without "I"
// and "O"), most significant first; 0 gives "0".
std::string IntToBase34(std::uint64_t value);
// Digits back to a number, in wrapping 32-bit arithmetic; characters outside
// the alphabet are not rejected but read as (code - 57) mod 256.
std::int32_t Base34ToInt(std::u16string_view digits);
std::int32_t Base34ToInt(std::string_view digits);

// `value` reduced modulo `modulus`: unchanged when below it, else
// value - (value div modulus) * modulus (truncating division).
std::int64_t MulMod(std::int64_t value, std::int64_t modulus);
// base^exponent mod modulus by right-to-left binary exponentiation; an
// exponent of 0 gives 1.
std::int64_t PowMod(std::int64_t base, std::int64_t exponent, std::int64_t modulus);

} // namespace qv
