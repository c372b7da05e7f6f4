#pragma once
// SHA-256 (FIPS 180-4): the content hash of the import journal.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;
    // How the blocks are compressed: the processor's SHA instructions where
    // there are any (x86-64), else portable code. Both give the same digest.
    enum class Engine { Fastest, Portable };

    explicit Sha256(Engine engine = Engine::Fastest);
    void Update(std::string_view bytes);
    // The digest of everything added; the object starts afresh afterwards.
    Digest Final();

    // True when this processor has the SHA instructions that Fastest uses.
    static bool HasShaInstructions();

private:
    // Compresses `count` consecutive 64-byte blocks into the state.
    void Blocks(const std::uint8_t* data, std::size_t count);

    Engine engine_;
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

// Lower-case hexadecimal digits of a digest.
std::string ToHex(const Sha256::Digest& digest);

// The SHA-256 of `bytes`, as hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// The SHA-256 of a file's content, as hexadecimal digits. Throws
// std::runtime_error (German) when the file cannot be read whole.
std::string Sha256OfFile(const std::string& fileName);

} // namespace qv
