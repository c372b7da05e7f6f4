// SHA-256 against the published test vectors, fed whole and in pieces that
// cross the block boundaries, and over a file.

#include "common/Sha256.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct Vector {
    std::string input;
    std::string digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1'000'000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

// Whole and in pieces that cross the block boundaries.
TEST(Sha256, PublishedVectorsWholeAndInPieces) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(Sha256Hex(v.input), v.digest) << v.input.size() << " bytes";
        for (const std::size_t piece : {1u, 55u, 63u, 64u, 65u, 1000u, 4096u}) {
            Sha256 hash;
            for (std::size_t at = 0; at < v.input.size(); at += piece)
                hash.Update(std::string_view(v.input).substr(at, piece));
            EXPECT_EQ(ToHex(hash.Final()), v.digest) << v.input.size() << " bytes by " << piece;
        }
    }
}

// One object, used again after each Final, agrees with a fresh one on every
// length: Final starts afresh.
TEST(Sha256, AfterFinalTheObjectStartsAfresh) {
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += static_cast<char>((i * 131 + 7) % 256);
    Sha256 reused;
    for (std::size_t length = 0; length <= data.size(); length += 37) {
        reused.Update(std::string_view(data).substr(0, length / 2));
        reused.Update(std::string_view(data).substr(length / 2, length - length / 2));
        EXPECT_EQ(ToHex(reused.Final()), Sha256Hex(std::string_view(data).substr(0, length)))
            << length;
    }
}

TEST(Sha256, FileContentAndUnreadableFile) {
    test::TempFolder folder;
    test::WriteFile(folder.Path() / "abc.txt", "abc");
    EXPECT_EQ(Sha256OfFile(folder.File("abc.txt")), kVectors[1].digest);
    // More than one read of the file.
    test::WriteFile(folder.Path() / "a.txt", kVectors[3].input);
    EXPECT_EQ(Sha256OfFile(folder.File("a.txt")), kVectors[3].digest);
    EXPECT_THROW(Sha256OfFile(folder.File("fehlt.txt")), std::runtime_error);
}

} // namespace
} // namespace qv
