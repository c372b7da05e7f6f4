/*
 * Hex-encodes digests of the platform's Sha256 and hashes either a byte string in one Update or a
 * file read in 64 KiB chunks.
 */
#include "common/Sha256.h"

#include "common/PathText.h"

#include <fstream>
#include <memory>
#include <stdexcept>

namespace qv {

std::string ToHex(const Sha256::Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High nibble first, so each byte gives two characters in reading order.
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return ToHex(hash.Final());
}

std::string Sha256OfFile(const std::string& fileName) {
    std::ifstream in(PathFromText(fileName), std::ios::binary);
    if (!in)
        throw std::runtime_error("Die Datei \"" + fileName + "\" lässt sich nicht lesen.");
    Sha256 hash;
    constexpr std::size_t kBufferBytes = 64 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    // The last read comes up short and fails the stream, but gcount still counts what it got, so
    // those bytes are hashed before the loop ends; an empty file hashes an empty view.
    while (in) {
        in.read(buffer.get(), static_cast<std::streamsize>(kBufferBytes));
        hash.Update(std::string_view(buffer.get(), static_cast<std::size_t>(in.gcount())));
    }
    // The loop ends on end of file or on a read error; only end of file means the whole file was
    // hashed.
    if (!in.eof())
        throw std::runtime_error("Die Datei \"" + fileName + "\" lässt sich nicht ganz lesen.");
    return ToHex(hash.Final());
}

} // namespace qv
