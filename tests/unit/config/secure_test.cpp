// The encrypted password form and the password key.

#include "config/U_Secure.h"
#include "config/config.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <bit>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace qv {
namespace {

using ::testing::HasSubstr;

// Every helper and expected value below uses the built-in key unless a test passes another key.
constexpr PasswordKey kKey = kBuiltInPasswordKey;

// Encryption raises each pair value to e modulo n, so the helper takes e and n from the key.
std::string Encrypt(std::string_view plain, const PasswordKey& key = kKey) {
    return EncryptText(plain, key.e, key.n);
}

// Decryption uses d and n, and inverts Encrypt only when both come from the same key.
std::string Decrypt(std::string_view stored, const PasswordKey& key = kKey) {
    return DecryptText(stored, key.d, key.n);
}

// Expected stored forms computed outside this code (Python's pow with the
// built-in key).
TEST(Password, MatchesIndependentlyComputedVectors) {
    // Each pair is checked both ways. The empty text maps to an empty stored form with no groups,
    // and "Grüße!" shows that multi-byte UTF-8 is taken as characters.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"elo", "6RPQV8-9BF6VE"},
        {"a", "43DQZ8"},
        {"ab", "1L0030"},
        {"Passwort", "PVVSP-AL56LQ-9HY2VW-728YAH"},
        {"Grüße!", "7WT69X-2JCSXJ-3REQFS"},
    };
    for (const auto& [plain, stored] : vectors) {
        EXPECT_EQ(Encrypt(plain), stored) << plain;
        EXPECT_EQ(Decrypt(stored), plain) << stored;
    }
    // The UTF-16 overloads must give the same stored form as the UTF-8 ones for the same
    // characters.
    EXPECT_EQ(EncryptText(std::u16string_view(u"Grüße!"), kKey.e, kKey.n), u"7WT69X-2JCSXJ-3REQFS");
    EXPECT_EQ(DecryptText(std::u16string_view(u"7WT69X-2JCSXJ-3REQFS"), kKey.d, kKey.n), u"Grüße!");
}

TEST(Password, PaddingAndTrailingBlanks) {
    struct Case {
        std::string plain;
        std::string back;
        std::size_t groups;
    };
    // An odd length gets a blank appended before pairing, and decryption drops one final blank. So
    // "x" goes in as "x " and comes back as "x", while "abc " loses its own blank. "äöüß" has four
    // characters but eight UTF-8 bytes, and its two groups show that pairs are formed from
    // characters.
    const Case cases[] = {
        {"", "", 0},        {"x", "x", 1}, // padded to two characters, the padding is dropped
        {"ab ", "ab ", 2},                 // odd length ending in a blank: unchanged
        {"abc ", "abc", 2},                // even length ending in a blank: that blank is lost
        {" ", " ", 1},      {"  ", " ", 1}, {"äöüß", "äöüß", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const std::string stored = Encrypt(c.plain);
        // Groups are joined by '-', so a non-empty form has one more group than it has dashes. The
        // empty form has none.
        const auto groups = stored.empty() ? 0 : std::count(stored.begin(), stored.end(), '-') + 1;
        EXPECT_EQ(static_cast<std::size_t>(groups), c.groups);
        EXPECT_EQ(Decrypt(stored), c.back);
    }
}

TEST(Password, OnlyTheSecondCharacterOfAPairMustBeLatin1) {
    // '€' as the first character of a pair survives, because the first character of a pair may use
    // all 16 bits.
    EXPECT_EQ(Decrypt(Encrypt("€a")), "€a");
    // "x€" gives the pair value 0x78 * 256 + 0x20AC, which splits into U+0098 U+00AC.
    EXPECT_EQ(Decrypt(Encrypt("x€a")), "\xC2\x98\xC2\xAC"
                                       "a");
    // In UTF-16 the pair 0xD834 0xDD1E gives 0xD834 * 256 + 0xDD1E = 0xD9111E. That value splits
    // into 0xD911, a lone surrogate written as U+FFFD in UTF-8, and 0x1E. The padded pair of 'ä'
    // and a blank comes back unchanged.
    EXPECT_EQ(Decrypt(Encrypt("𝄞ä")), "\xEF\xBF\xBD"
                                      "\x1E"
                                      "ä"); // lone surrogates
    // With no UTF-8 step, the first unit of a pair may be anything, even a lone surrogate or
    // U+FFFF, as long as the second is below 256.
    const std::u16string wide = u"\xD834x\xFFFFy";
    EXPECT_EQ(DecryptText(EncryptText(wide, kKey.e, kKey.n), kKey.d, kKey.n), wide);
}

TEST(Password, StoredFormInvariants) {
    // A fixed seed keeps the 500 rounds the same on every run. Even rounds draw Latin-1 units
    // only, and odd rounds draw any 16-bit unit.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 21);
    std::uniform_int_distribution<int> code(0, 0xFFFF);
    const std::string alphabet = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    for (int round = 0; round < 500; ++round) {
        std::u16string plain(static_cast<std::size_t>(length(random)), u' ');
        for (auto& c : plain)
            c = static_cast<char16_t>(round % 2 ? code(random) : code(random) % 256);
        const std::u16string stored = EncryptText(plain, kKey.e, kKey.n);
        SCOPED_TRACE(round);
        std::size_t groups = 0;
        std::size_t start = 0;
        // Setting start to end + 1 leaves it at size + 1 after the last group, which ends the
        // loop. An empty stored form has no groups and is skipped.
        while (start <= stored.size() && !stored.empty()) {
            auto end = stored.find(u'-', start);
            if (end == std::u16string::npos)
                end = stored.size();
            const std::u16string group = stored.substr(start, end - start);
            ASSERT_GE(group.size(), 1u);
            // Each group is one pair value below n, and n < 2^29 < 34^6, so six base-34 digits are
            // enough.
            ASSERT_LE(group.size(), 6u);
            // A group has no leading zero unless it is the value zero itself.
            EXPECT_TRUE(group == u"0" || group.front() != u'0');
            for (const char16_t c : group)
                ASSERT_NE(alphabet.find(static_cast<char>(c)), std::string::npos);
            ++groups;
            start = end + 1;
        }
        // There is one group per pair, with an odd last character padded, so 21 characters give 11
        // groups.
        EXPECT_EQ(groups, (plain.size() + 1) / 2);
        if (round % 2 == 0) { // Latin-1 only: comes back, bar a final blank of even length
            std::u16string expected = plain;
            if (!expected.empty() && expected.size() % 2 == 0 && expected.back() == u' ')
                expected.pop_back();
            EXPECT_EQ(DecryptText(stored, kKey.d, kKey.n), expected);
        }
    }
}

TEST(Password, DecryptionSkipsEmptyPiecesAndTakesLineBreaksAsSeparators) {
    // Doubled or outer dashes and CR, LF or CRLF breaks yield empty pieces, which are passed over.
    // So all three forms read as the same two groups.
    for (const char* stored : {"-6RPQV8--9BF6VE-", "6RPQV8\r\n9BF6VE\n", "6RPQV8\r9BF6VE"})
        EXPECT_EQ(Decrypt(stored), "elo") << stored;
    EXPECT_EQ(Decrypt("-"), "");
    EXPECT_EQ(Decrypt("\r\n"), "");
}

TEST(Password, AnyStoredTextGivesSomeOutput) {
    // Foreign characters, overlong groups, lower case and 32-bit wrap-around
    // decrypt to something (and run clean under the sanitizers).
    for (const char* stored :
         {"zzzzzzzzzzzzzz", "ÄÖÜ-ß", "IO", "1D8ZSTS", "ZZZZZZZZ-!!", "\xFF\xFE"})
        EXPECT_NO_THROW(Decrypt(stored)) << stored;
    // The stored form of "elo" under the built-in key must not decrypt to "elo" under another key.
    EXPECT_NE(Decrypt("6RPQV8-9BF6VE", PasswordKey{1476055631, 65537, 228242057}), "elo");
}

TEST(Secure, Base34Digits) {
    const std::pair<std::uint64_t, std::string> numbers[] = {{0, "0"},
                                                             {9, "9"},
                                                             {10, "A"},
                                                             {17, "H"},
                                                             {18, "J"},
                                                             {22, "N"},
                                                             {23, "P"},
                                                             {33, "Z"},
                                                             {34, "10"},
                                                             {1155, "ZZ"},
                                                             {2147483648u, "1D8ZSTS"},
                                                             {484599286, "ANMHJ6"}};
    for (const auto& [value, digits] : numbers) {
        EXPECT_EQ(IntToBase34(value), digits);
        // Only values that fit a signed 32-bit result are checked on the way back, since 2^31
        // would wrap.
        if (value < 2147483648u) {
            EXPECT_EQ(Base34ToInt(digits), static_cast<std::int32_t>(value)) << digits;
        }
    }
    // Outside the alphabet: (code - 57) mod 256, 32-bit wrap-around.
    EXPECT_EQ(Base34ToInt("I"), 16);
    EXPECT_EQ(Base34ToInt("O"), 22);
    EXPECT_EQ(Base34ToInt("a"), 40);
    // '-' decodes as (45 - 57) mod 256 = 244, so a stray separator still gives a number rather
    // than an error.
    EXPECT_EQ(Base34ToInt("-"), 244);
    EXPECT_EQ(Base34ToInt(""), 0);
    // Seven Z digits still fit in 32 bits, while eight wrap to a negative value.
    EXPECT_EQ(Base34ToInt("ZZZZZZZ"), 983742591);
    EXPECT_EQ(Base34ToInt("ZZZZZZZZ"), -912490241);
    EXPECT_EQ(Base34ToInt(std::u16string_view(u"\u0141")), (0x141 - 57) % 256);
}

TEST(Secure, MulModAndPowMod) {
    // With two arguments, the result is the first taken modulo the second: 50 gives 1 and 7 gives
    // 0 for modulus 7.
    EXPECT_EQ(MulMod(5, 7), 5);
    EXPECT_EQ(MulMod(7, 7), 0);
    EXPECT_EQ(MulMod(50, 7), 1);
    EXPECT_EQ(MulMod(-3, 7), -3); // below the modulus: unchanged
    EXPECT_EQ(PowMod(123, 0, 1000), 1);
    // 2^10 = 1024 leaves 24 modulo 1000. A zero exponent gives 1 whatever the base.
    EXPECT_EQ(PowMod(2, 10, 1000), 24);
    EXPECT_EQ(PowMod(3, 200, 1000003), 333986);
    EXPECT_EQ(PowMod(123456789, 987654321, 484599287), 219118919);
    EXPECT_EQ(PowMod(0, 5, 484599287), 0);
}

// --- the key ---

bool IsPrime(std::int64_t x) {
    // This is plain trial division up to the square root. Since n is below 2^31, no factor to try
    // exceeds 46341.
    if (x < 2)
        return false;
    for (std::int64_t f = 2; f * f <= x; ++f)
        if (x % f == 0)
            return false;
    return true;
}

int BitWidth(std::int64_t x) {
    // Because of the cast to unsigned, a negative value would count all 64 bits.
    return static_cast<int>(std::bit_width(static_cast<std::uint64_t>(x)));
}

TEST(PasswordKey, BuiltInKeyIsAnRsaKeyWithinTheBounds) {
    EXPECT_EQ(BitWidth(kKey.n), 29);
    EXPECT_EQ(BitWidth(kKey.d), 29);
    EXPECT_EQ(BitWidth(kKey.e), 15);
    // This lower bound of 2^24 is the same one the key file check enforces as 16777216.
    EXPECT_GE(kKey.n, std::int64_t{1} << 24);
    EXPECT_LT(kKey.n, std::int64_t{1} << 31);

    // Proof for every x < n: n is the product of two distinct primes and
    // e * d = 1 modulo lcm(p - 1, q - 1).
    std::int64_t p = 2;
    // The first divisor found is the smallest prime factor p.
    while (kKey.n % p != 0)
        ++p;
    const std::int64_t q = kKey.n / p;
    ASSERT_TRUE(IsPrime(p));
    ASSERT_TRUE(IsPrime(q));
    ASSERT_NE(p, q);
    const std::int64_t lambda = std::lcm(p - 1, q - 1);
    // Both factors are reduced below lambda first, so their product stays below 2^62 and fits in
    // 64 bits.
    EXPECT_EQ((kKey.e % lambda) * (kKey.d % lambda) % lambda, 1);

    // And by example: every Latin-1 pair, the ends and a spread of others.
    const auto roundTrips = [](std::int64_t x) {
        return PowMod(PowMod(x, kKey.e, kKey.n), kKey.d, kKey.n) == x;
    };
    // A pair value is first * 256 + second, so every Latin-1 pair lies below 65536 and is checked
    // here exhaustively.
    for (std::int64_t x = 0; x < 65536; ++x)
        ASSERT_TRUE(roundTrips(x)) << x;
    // p and q are not coprime to n, yet the lambda relation makes them round-trip as well.
    for (const std::int64_t x : {std::int64_t{0}, std::int64_t{1}, kKey.n - 1, kKey.n - 2, p, q})
        EXPECT_TRUE(roundTrips(x)) << x;
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> any(0, kKey.n - 1);
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t x = any(random);
        ASSERT_TRUE(roundTrips(x)) << x;
    }
}

const PasswordKey kOtherKey{1476055631, 65537, 228242057};

TEST(PasswordKey, KeyFileBesideConfigReplacesTheBuiltInKey) {
    const test::TempFolder folder;
    // With no key file in the folder, the built-in key is returned.
    EXPECT_EQ(LoadPasswordKey(folder.Path().string()), kBuiltInPasswordKey);

    // Comment lines, blank lines, CRLF breaks and blanks around '=' must all be accepted.
    test::WriteFile(folder.Path() / "Config.key",
                    "# qv_Inbridge password key\r\n\r\n  n = 1476055631\r\ne=65537\r\n"
                    "d =228242057 \r\n# end");
    // A trailing slash on the folder must lead to the same file.
    for (const std::string& dir : {folder.Path().string(), folder.Path().string() + "/"})
        EXPECT_EQ(LoadPasswordKey(dir), kOtherKey);
    EXPECT_EQ(Encrypt("elo", kOtherKey), "M908HW-2ZC9JF");
    EXPECT_EQ(Decrypt("M908HW-2ZC9JF", kOtherKey), "elo");
}

TEST(PasswordKey, MalformedOrUnreadableKeyFileIsAnError) {
    const test::TempFolder folder;
    const std::string keyFile = folder.File("Config.key");
    // Each file must fail with the common prefix naming the file, plus a part naming the problem,
    // with lines counted from 1. The problems are a missing value, a non-number, a negative or too
    // large number, a repeated or unknown name, a line without '=', n below 2^24, and a d that
    // does not invert e.
    const std::pair<std::string, std::string> cases[] = {
        {"n = 1476055631\ne = 65537\n", "der Wert \"d\" fehlt"},
        {"", "der Wert \"n\" fehlt"},
        {"n = 1476055631\ne = 65537\nd = abc\n", "Zeile 3: \"abc\" ist keine positive ganze Zahl"},
        {"n = 1476055631\ne = -65537\nd = 228242057\n", "Zeile 2: \"-65537\""},
        {"n = 4294967296\ne = 65537\nd = 228242057\n", "Zeile 1: \"4294967296\""},
        {"n = 1476055631\nn = 1476055631\n", "Zeile 2 nennt \"n\" ein zweites Mal"},
        {"n = 1476055631\nx = 1\n", "Zeile 2 nennt den unbekannten Wert \"x\""},
        {"n 1476055631\n", "Zeile 1 hat nicht die Form \"Name = Zahl\""},
        {"n = 1000\ne = 3\nd = 7\n", "n muss mindestens 16777216 sein"},
        {"n = 1476055631\ne = 65537\nd = 228242058\n", "kein gültiges Schlüsselpaar"},
        {"n = 484599287\ne = 29147\nd = 228242057\n", "kein gültiges Schlüsselpaar"},
    };
    for (const auto& [content, part] : cases) {
        SCOPED_TRACE(content);
        test::WriteFile(keyFile, content);
        try {
            LoadPasswordKey(folder.Path().string());
            ADD_FAILURE() << "no error";
        } catch (const ConfigError& error) {
            EXPECT_THAT(error.what(),
                        HasSubstr("Die Schlüsseldatei: " + keyFile + " ist fehlerhaft: "));
            EXPECT_THAT(error.what(), HasSubstr(part));
        }
    }

    std::filesystem::remove(keyFile);
    // A folder under the key file's name makes the key file unreadable, and that must also throw
    // ConfigError.
    std::filesystem::create_directory(keyFile);
    EXPECT_THROW(LoadPasswordKey(folder.Path().string()), ConfigError);
}

} // namespace
} // namespace qv
