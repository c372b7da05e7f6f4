/*
 * Encrypts and decrypts stored passwords with a modular-exponent key pair, and reads that key from
 * a key file. EncryptText pads the UTF-16 text to even length and packs each two characters into
 * one number. It raises that number to e modulo n and writes it in a base-34 alphabet, joining the
 * pieces with "-". DecryptText reverses this with d. LoadPasswordKey uses the built-in key when
 * the key file is absent; otherwise KeyFileReader parses it and checks that e and d undo each
 * other modulo n.
 */
#include "config/U_Secure.h"

#include "common/PathText.h"
#include "common/Utf.h"
#include "config/ConfigError.h"
#include "config/FileAccess.h"
#include "config/XmlPlace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qv {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
// This is the smallest n that Check accepts, so every pair value below 2^24 is below n and can
// come back unchanged.
constexpr std::int64_t kMinModulus = std::int64_t{1} << 24;

// 64-bit product that wraps instead of overflowing; products of reduced
// values never come near the limit.
std::int64_t WrappingProduct(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

std::int32_t DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'H')
        return c - u'A' + 10;
    if (c >= u'J' && c <= u'N')
        return c - u'J' + 18;
    return static_cast<std::uint8_t>(c - 57); // "P" to "Z" give 23 to 33
}

bool IsPieceSeparator(char16_t c) {
    // CR and LF also separate pieces, so a stored value broken across lines decodes the same.
    return c == u'-' || c == u'\r' || c == u'\n';
}

void AppendPair(std::u16string& out, std::int64_t value) {
    // Example: 16706 gives 'A' (65) and then 'B' (66), undoing the packing in EncryptText.
    out += static_cast<char16_t>((value / 256) % 65536);
    out += static_cast<char16_t>(value % 256);
}

// --- key file ---

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // Example: "  n = 5\r" gives "n = 5", and an all-blank line gives an empty view.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

class KeyFileReader {
public:
    explicit KeyFileReader(const std::string& fileName) : fileName_(fileName) {}

    // Splits on "\n" and trims each line, so CRLF files work too. Blank lines and lines starting
    // with "#" are skipped, while the line count still advances for the messages. Then n, e and d
    // must each have appeared, and the key is checked.
    PasswordKey Read(std::string_view text) {
        int lineNumber = 0;
        while (!text.empty()) {
            const auto end = text.find('\n');
            const std::string_view line = Trim(text.substr(0, end));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ++lineNumber;
            if (!line.empty() && line.front() != '#')
                ReadLine(line, lineNumber);
        }
        const PasswordKey key{Required(fn_, "n"), Required(fe_, "e"), Required(fd_, "d")};
        Check(key);
        return key;
    }

private:
    [[noreturn]] void Fail(const std::string& reason) const {
        throw ConfigError("Die Schlüsseldatei: " + fileName_ + " ist fehlerhaft: " + reason + ".");
    }

    std::string LineText(int lineNumber) const { return "Zeile " + std::to_string(lineNumber); }

    void ReadLine(std::string_view line, int lineNumber) {
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            Fail(LineText(lineNumber) + " hat nicht die Form \"Name = Zahl\"");
        const std::string name(Trim(line.substr(0, equals)));
        const std::string_view value = Trim(line.substr(equals + 1));
        // Names are matched exactly and in lower case, so "N" is rejected as unknown.
        std::optional<std::int64_t>* slot = name == "n"   ? &fn_
                                            : name == "e" ? &fe_
                                            : name == "d" ? &fd_
                                                          : nullptr;
        if (!slot)
            Fail(LineText(lineNumber) + " nennt den unbekannten Wert \"" + name +
                 "\" (erlaubt sind n, e und d)");
        if (slot->has_value())
            Fail(LineText(lineNumber) + " nennt \"" + name + "\" ein zweites Mal");
        const auto number = detail::ParseDecimal(value);
        if (!number || *number <= 0)
            Fail(LineText(lineNumber) + ": \"" + std::string(value) +
                 "\" ist keine positive ganze Zahl mit höchstens 31 Bit");
        *slot = *number;
    }

    std::int64_t Required(const std::optional<std::int64_t>& value, const char* name) const {
        if (!value)
            Fail(std::string("der Wert \"") + name + "\" fehlt");
        return *value;
    }

    // Every pair whose second character is Latin-1 must come back, and a
    // sample of the other values below 2^24 as well.
    void Check(const PasswordKey& key) const {
        if (key.n < kMinModulus)
            Fail("n muss mindestens " + std::to_string(kMinModulus) + " sein");
        const auto roundTrips = [&](std::int64_t x) {
            return PowMod(PowMod(x, key.e, key.n), key.d, key.n) == x;
        };
        // Checks all 65536 values below 2^16, then every 251st value up to 2^24, and finally n −
        // 1, the largest residue.
        for (std::int64_t x = 0; x < 65536; ++x)
            if (!roundTrips(x))
                Fail("e und d bilden mit n kein gültiges Schlüsselpaar");
        for (std::int64_t x = 65536; x < kMinModulus; x += 251)
            if (!roundTrips(x))
                Fail("e und d bilden mit n kein gültiges Schlüsselpaar");
        if (!roundTrips(key.n - 1))
            Fail("e und d bilden mit n kein gültiges Schlüsselpaar");
    }

    std::string fileName_;
    std::optional<std::int64_t> fn_;
    std::optional<std::int64_t> fe_;
    std::optional<std::int64_t> fd_;
};

} // namespace

// The most significant digit comes first, and the do-while gives "0" for zero. Example: 35 is 1·34
// + 1, so it becomes "11".
std::string IntToBase34(std::uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value % 34]);
        value /= 34;
    } while (value > 0);
    return digits;
}

std::int32_t Base34ToInt(std::u16string_view digits) {
    // Unsigned accumulation wraps on long pieces instead of overflowing, and the result is cast
    // back to int32. Example: "11" gives 1·34 + 1 = 35.
    std::uint32_t value = 0;
    for (const char16_t c : digits)
        value = value * 34 + static_cast<std::uint32_t>(DigitValue(c));
    return static_cast<std::int32_t>(value);
}

std::int32_t Base34ToInt(std::string_view digits) {
    return Base34ToInt(Utf8ToUtf16(digits));
}

std::int64_t MulMod(std::int64_t value, std::int64_t modulus) {
    // A value already below the modulus comes back unchanged. A modulus of zero or less also
    // leaves the value as it is instead of dividing.
    if (value < modulus || modulus <= 0)
        return value;
    return value - (value / modulus) * modulus;
}

// Square-and-multiply over the exponent's bits. Example, PowMod(3, 5, 7): the odd 5 makes result
// 3, then base becomes 2 with exponent 2, then base 4 with exponent 1, and result becomes 3·4 =
// 12, reduced to 5. That equals 243 mod 7. An exponent of 0 returns 1.
std::int64_t PowMod(std::int64_t base, std::int64_t exponent, std::int64_t modulus) {
    std::int64_t result = 1;
    for (;;) {
        if (exponent % 2 != 0)
            result = MulMod(WrappingProduct(result, base), modulus);
        if (exponent < 2)
            return result;
        base = MulMod(WrappingProduct(base, base), modulus);
        exponent /= 2;
    }
}

std::u16string EncryptText(std::u16string_view plain, std::int64_t e, std::int64_t n) {
    std::u16string padded(plain);
    // An odd length gets a space, so every piece encodes two characters. DecryptText drops one
    // trailing space again.
    if (padded.size() % 2 != 0)
        padded += u' ';
    std::u16string result;
    for (std::size_t i = 0; i < padded.size(); i += 2) {
        if (!result.empty())
            result += u'-';
        // Example: "AB" becomes 65·256 + 66 = 16706 before it is raised to e modulo n.
        const std::int64_t pair = std::int64_t{padded[i]} * 256 + padded[i + 1];
        for (const char digit : IntToBase34(static_cast<std::uint64_t>(PowMod(pair, e, n))))
            result += static_cast<char16_t>(digit);
    }
    return result;
}

std::string EncryptText(std::string_view plain, std::int64_t e, std::int64_t n) {
    return Utf16ToUtf8(EncryptText(Utf8ToUtf16(plain), e, n));
}

std::u16string DecryptText(std::u16string_view stored, std::int64_t d, std::int64_t n) {
    std::u16string result;
    while (!stored.empty()) {
        const auto end = std::find_if(stored.begin(), stored.end(), IsPieceSeparator);
        const std::u16string_view piece = stored.substr(0, end - stored.begin());
        stored.remove_prefix(end == stored.end() ? stored.size() : piece.size() + 1);
        if (!piece.empty())
            AppendPair(result, PowMod(Base34ToInt(piece), d, n));
    }
    if (!result.empty() && result.back() == u' ')
        result.pop_back();
    return result;
}

std::string DecryptText(std::string_view stored, std::int64_t d, std::int64_t n) {
    return Utf16ToUtf8(DecryptText(Utf8ToUtf16(stored), d, n));
}

PasswordKey ParsePasswordKey(std::string_view text, const std::string& fileName) {
    return KeyFileReader(fileName).Read(text);
}

PasswordKey LoadPasswordKey(const std::string& configDir) {
    // An empty folder stands for the working folder.
    const std::string fileName =
        TextOfPath(PathFromText(configDir.empty() ? "." : configDir) / kPasswordKeyFileName);
    std::error_code ec;
    const auto status = std::filesystem::status(PathFromText(fileName), ec);
    // Only a file reported as not found falls back to the built-in key. Any other status goes on
    // to ReadWholeFile and the errors it reports.
    if (status.type() == std::filesystem::file_type::not_found)
        return kBuiltInPasswordKey;
    return ParsePasswordKey(detail::ReadWholeFile(fileName), fileName);
}

} // namespace qv
