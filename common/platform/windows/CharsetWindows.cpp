#include "common/platform/Charset.h"

namespace qv::platform {

std::optional<std::string> ToUtf8(std::string_view, const std::string&) {
    return std::nullopt;
}

std::optional<std::string> FromUtf8(std::string_view, const std::string&, std::string*) {
    return std::nullopt;
}

} // namespace qv::platform
