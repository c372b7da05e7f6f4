#pragma once
// SHA-256 (FIPS 180-4): the content hash of the import journal, of bytes and
// of files, as hexadecimal digits. The hashing itself is the system's crypto
// library's (common/platform/Sha256.h).

#include "common/platform/Sha256.h"

#include <string>
#include <string_view>

namespace qv {

using Sha256 = platform::Sha256;

// Lower-case hexadecimal digits of a digest.
std::string ToHex(const Sha256::Digest& digest);

// The SHA-256 of `bytes`, as hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// The SHA-256 of a file's content, as hexadecimal digits. Throws
// std::runtime_error (German) when the file cannot be read whole.
std::string Sha256OfFile(const std::string& fileName);

} // namespace qv
