/*
 * Reads the marker names out of the client's INI text. IniText turns the bytes into UTF-8,
 * ParseIniSection collects the keys of one section, and ParseMarkerNames looks up Flag01, Flag02,
 * … in [MarkFlags] until one is missing.
 */
#include "david/DvMarkerFile.h"

#include "common/TextCase.h"
#include "common/U_misc.h"
#include "david/DvText.h"

namespace qv {

namespace {

const std::string kMarkerSection = "MarkFlags";
// Given for a missing key and then ending the list, as the default of a profile lookup would. A
// key whose value is this very text ends the list as well.
const std::string kNoMarkerDefault = "qvGibtsNichtMarker";

// Key names of the marker file: Flag01 .. Flag09, then Flag10, Flag11, ...
std::string MarkerKey(std::int32_t number) {
    return "Flag" + IntToStrZeroPad(number, 2);
}

// The text as UTF-8: a byte order mark is dropped, and what is no valid UTF-8
// is read as Windows-1252.
std::string IniText(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.starts_with(kBom))
        bytes.remove_prefix(kBom.size());
    return EnsureUtf8(bytes);
}

} // namespace

std::map<std::string, std::string> ParseIniSection(std::string_view bytes,
                                                    const std::string& section) {
    std::map<std::string, std::string> keys;
    bool inSection = false;
    for (std::string line : SplitString(IniText(bytes), "\n")) {
        // This also drops the carriage return of a CRLF line, since TrimText removes every code up
        // to 32.
        line = TrimText(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // A header without ']' leaves inSection false, so its keys are skipped up to the next
            // valid header.
            inSection = close != std::string::npos &&
                        SameTextNoCase(TrimText(line.substr(1, close - 1)), section);
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string::npos)
            continue;
        std::string value = TrimText(line.substr(equals + 1));
        // One pair of like quotes is taken off: "a b" gives a b, while "a b' and a lone " stay as
        // they are.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        keys.emplace(FoldCase(TrimText(line.substr(0, equals))), value);
    }
    return keys;
}

std::vector<std::string> ParseMarkerNames(std::string_view bytes) {
    const auto keys = ParseIniSection(bytes, kMarkerSection);
    std::vector<std::string> names;
    // There is no upper bound: the loop ends only at the first number whose key is absent or holds
    // the sentinel.
    for (std::int32_t number = 1;; ++number) {
        const auto it = keys.find(FoldCase(MarkerKey(number)));
        std::string value = it == keys.end() ? kNoMarkerDefault : it->second;
        if (value == kNoMarkerDefault)
            break;
        if (number == 1 && value == "(Ohne)")
            value.clear();
        names.push_back(std::move(value));
    }
    return names;
}

} // namespace qv
