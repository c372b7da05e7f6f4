#pragma once
// Internal to qv_david_store: the sidecar of a store element,
// "<element file>.dvinfo", lines "Key=Value" with David's own fields. A
// malformed sidecar is kept as such: the element is still listed, and
// reading its fields reports the error.

#include "david/DvVariant.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::dvstore {

inline constexpr std::string_view kSidecarSuffix = ".dvinfo";

struct Sidecar {
    // Values by field name folded to lower case.
    std::map<std::string, DvVariant> fields;
    // Empty for a well-formed sidecar, else what is wrong with it.
    std::string error;

    bool Malformed() const { return !error.empty(); }
    // The value of `name`, nothing when the sidecar does not set it.
    std::optional<DvVariant> Find(std::string_view name) const;
};

// Parses sidecar text (UTF-8, or Windows-1252 when it is not valid UTF-8).
Sidecar ParseSidecar(std::string_view bytes);

// Reads and parses the sidecar file; a file that cannot be read counts as malformed.
Sidecar ReadSidecar(const std::string& path);

} // namespace qv::dvstore
