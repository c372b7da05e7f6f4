#pragma once
// Internal to qv_reports: how both JSON readers (the test run's
// report, the status of the last pass) read a text the service wrote.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

// Why a text is not what the service writes: a German reason without a
// heading ("es ist kein gültiges JSON: …"); each reader puts its own before it.
class ServiceJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// More than the service ever writes; a larger text is refused unread.
constexpr std::size_t kMaxServiceJsonBytes = 32 * 1024 * 1024;
// The service's documents nest about ten levels deep.
constexpr int kMaxServiceJsonDepth = 32;

// Parses `text`; throws ServiceJsonError when it is too large, nests too
// deep, is no JSON, or holds a number that is not whole (the service writes
// whole numbers only; the conversion of a fraction or of a number beyond 64
// bits to an integer member is undefined).
nlohmann::json ParseServiceJson(std::string_view text);

// The JSON library's exception in German.
std::string JsonErrorText(const nlohmann::json::exception& error, std::string_view text);

// Parses `text` and converts it to T; throws ServiceJsonError. Other
// exceptions of the conversion (a reader's own) pass through.
template <typename T> T ReadServiceJson(std::string_view text) {
    const nlohmann::json parsed = ParseServiceJson(text);
    try {
        return parsed.get<T>();
    } catch (const nlohmann::json::exception& e) {
        throw ServiceJsonError(JsonErrorText(e, text));
    }
}

} // namespace qv
