#pragma once
// Reading a whole text as one decimal integer.

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace qv {

// `text` as a decimal integer of type T: digits, for a signed T with an
// optional leading "-", and nothing else (no "+", no blanks); nothing when
// the text is anything else or the value does not fit.
template <std::integral T> std::optional<T> ParseInteger(std::string_view text) {
    T value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace qv
