#include "common/U_misc.h"

#include "common/platform/Platform.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qv {

std::string IntToStrZeroPad(std::int32_t value, std::uint8_t width) {
    const std::int64_t wide = value;
    std::string digits = std::to_string(wide < 0 ? -wide : wide);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
    std::vector<std::string> list;
    if (separator.empty()) {
        if (!text.empty())
            list.emplace_back(text);
        return list;
    }
    for (auto pos = text.find(separator); pos != std::string_view::npos;
         pos = text.find(separator)) {
        list.emplace_back(text.substr(0, pos));
        text.remove_prefix(pos + separator.size());
    }
    if (!text.empty())
        list.emplace_back(text);
    return list;
}

std::string ReplaceInvalidFileChars(std::string_view text, bool keepDots) {
    constexpr std::string_view invalid = "\"*/:<>?\\|";
    std::string result(text);
    for (char& c : result) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || invalid.find(c) != std::string_view::npos || (!keepDots && c == '.'))
            c = '_';
    }
    return result;
}

std::int64_t GetFileSizeByName(const std::string& fileName) {
    std::error_code ec;
    const auto status = std::filesystem::status(fileName, ec);
    if (ec || !std::filesystem::exists(status))
        return -1;
    if (!std::filesystem::is_regular_file(status))
        return 0;
    const auto size = std::filesystem::file_size(fileName, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

std::int32_t ExtractNumber(std::string_view text) {
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.empty())
        return -1;
    const auto first = digits.find_first_not_of('0');
    const std::string_view significant =
        first == std::string::npos ? std::string_view("0") : std::string_view(digits).substr(first);
    if (significant.size() > 10 || (significant.size() == 10 && significant > "2147483647"))
        throw std::out_of_range("'" + digits + "' ist kein gültiger Integerwert");
    return static_cast<std::int32_t>(std::stoll(std::string(significant)));
}

void WriteEventLog(const std::string& source, const std::string& message, EventKind kind,
                   std::int32_t eventId) {
    try {
        platform::eventLog().write(source, message, kind, eventId);
    } catch (...) {
        // An event-log entry that cannot be written is dropped.
    }
}

DateTime GetFileCreationTime(const std::string& fileName) {
    try {
        return platform::fileTimes().creationTime(fileName).value_or(DateTime{});
    } catch (...) {
        return DateTime{};
    }
}

} // namespace qv
