/*
 * Turns sidecar text into a map of values keyed by the folded field name, and records the first
 * problem as an error text rather than throwing. ParseSidecar drops a UTF-8 byte order mark and
 * passes the rest through EnsureUtf8. It then reads the text line by line: blank lines and lines
 * starting with '#', ';' or '[' are skipped, "name[]=" lines collect into arrays, and the names in
 * kTypedFields become integers or dates. ReadSidecar does the same for a file and puts its path in
 * front of any error. A malformed line leaves the sidecar with no fields at all.
 */
#include "david/store/DvStoreSidecar.h"

#include "common/ParseInteger.h"
#include "common/TextCase.h"
#include "common/U_misc.h"
#include "common/platform/RegularFile.h"
#include "david/DvText.h"

#include <array>
#include <cstdio>

namespace qv::dvstore {

namespace {

enum class FieldKind { Text, Integer, DateTime };

// Fields whose values are not text.
struct TypedField {
    std::string_view name;
    FieldKind kind;
};
// Lookups compare against FoldCase output, so these names are lower case; any name not listed here
// keeps its value as text.
constexpr std::array<TypedField, 4> kTypedFields = {{
    {"type", FieldKind::Integer},
    {"symnumber", FieldKind::Integer},
    {"errorno", FieldKind::Integer},
    {"statustime", FieldKind::DateTime},
}};

FieldKind KindOf(const std::string& foldedName) {
    for (const auto& field : kTypedFields)
        if (field.name == foldedName)
            return field.kind;
    return FieldKind::Text;
}

std::string Unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[i + 1]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // A backslash before any other character stays as it is.
            out += value[i];
            continue;
        }
        // Steps over the escaped character that was just translated.
        ++i;
    }
    return out;
}

// "yyyy-mm-dd hh:nn:ss" (also with "T"), or "dd.mm.yyyy hh:nn:ss"; the time may be left out.
std::optional<LocalDateTime> ParseDateTime(const std::string& text) {
    LocalDateTime t;
    t.year = t.month = t.day = 0;
    char sep = 0;
    int consumed = 0;
    const char* s = text.c_str();
    // %n stores how many characters the date took, so that the time is read from right after it;
    // the second form is tried only when the first does not match.
    bool ok = std::sscanf(s, "%4d-%2d-%2d%n", &t.year, &t.month, &t.day, &consumed) == 3;
    if (!ok) {
        consumed = 0;
        ok = std::sscanf(s, "%2d.%2d.%4d%n", &t.day, &t.month, &t.year, &consumed) == 3;
    }
    if (!ok || !IsValidDate(t.year, t.month, t.day))
        return std::nullopt;
    // A date with nothing after it is accepted without a time.
    std::string_view rest = std::string_view(text).substr(static_cast<std::size_t>(consumed));
    if (rest.empty())
        return t;
    int timeConsumed = 0;
    const std::string restText(rest);
    // The time needs a ' ' or 'T' followed by hh:nn:ss that ends exactly at the end of the text,
    // so any trailing character rejects the value; %2d also reads a sign, which is why negative
    // fields are checked.
    if (std::sscanf(restText.c_str(), "%c%2d:%2d:%2d%n", &sep, &t.hour, &t.minute, &t.second,
                    &timeConsumed) != 4 ||
        (sep != ' ' && sep != 'T') || static_cast<std::size_t>(timeConsumed) != rest.size() ||
        t.hour > 23 || t.minute > 59 || t.second > 59 || t.hour < 0 || t.minute < 0 || t.second < 0)
        return std::nullopt;
    return t;
}

} // namespace

std::optional<DvVariant> Sidecar::Find(std::string_view name) const {
    const auto it = fields.find(FoldCase(name));
    if (it == fields.end())
        return std::nullopt;
    return it->second;
}

Sidecar ParseSidecar(std::string_view bytes) {
    const std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(bom))
        bytes.remove_prefix(bom.size());
    const std::string text = EnsureUtf8(bytes);

    Sidecar sidecar;
    std::map<std::string, DvVariant::Array> arrays;
    int lineNo = 0;
    // Clears all fields gathered so far and returns at once, so a caller gets either every field
    // or none, together with the number of the bad line.
    const auto fail = [&](const std::string& what) {
        sidecar.fields.clear();
        sidecar.error = "Zeile " + std::to_string(lineNo) + ": " + what;
        return sidecar;
    };
    for (std::string line : SplitString(text, "\n")) {
        ++lineNo;
        if (line.ends_with('\r'))
            line.pop_back();
        const std::string trimmed = TrimText(line);
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';' ||
            trimmed.front() == '[')
            continue;
        // Comment tests use the trimmed line, but the split uses the untrimmed one; the value
        // after '=' is not trimmed, so spaces stay in text values.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            return fail("es fehlt das Zeichen \"=\".");
        std::string key = TrimText(line.substr(0, equals));
        // "name[]" lines are gathered apart from the others and added after the last line, as one
        // array per name in the order of the lines.
        const bool isArray = key.ends_with("[]");
        if (isArray)
            key = TrimText(key.substr(0, key.size() - 2));
        if (key.empty())
            return fail("der Feldname fehlt.");
        const std::string folded = FoldCase(key);
        const std::string value = Unescape(std::string_view(line).substr(equals + 1));
        if (isArray) {
            // An array name that already has a single value is a duplicate; the opposite case is
            // checked below.
            if (sidecar.fields.contains(folded))
                return fail("das Feld \"" + key + "\" ist doppelt angegeben.");
            arrays[folded].push_back(value);
            continue;
        }
        if (sidecar.fields.contains(folded) || arrays.contains(folded))
            return fail("das Feld \"" + key + "\" ist doppelt angegeben.");
        switch (KindOf(folded)) {
        case FieldKind::Integer: {
            const auto number = ParseInteger<std::int64_t>(TrimText(value));
            if (!number)
                return fail("\"" + value + "\" ist keine Zahl (Feld \"" + key + "\").");
            sidecar.fields.emplace(folded, *number);
            break;
        }
        case FieldKind::DateTime: {
            const auto date = ParseDateTime(TrimText(value));
            if (!date)
                return fail("\"" + value +
                            "\" ist kein Datum der Form jjjj-mm-tt hh:mm:ss (Feld \"" + key +
                            "\").");
            sidecar.fields.emplace(folded, *date);
            break;
        }
        case FieldKind::Text:
            sidecar.fields.emplace(folded, value);
            break;
        }
    }
    // emplace never overwrites, and clashes with single fields were already rejected, so each
    // array lands under its own name.
    for (auto& [name, members] : arrays)
        sidecar.fields.emplace(name, std::move(members));
    return sidecar;
}

Sidecar ReadSidecar(const std::string& path) {
    platform::RegularFile file(path);
    std::string bytes;
    Sidecar sidecar;
    // A file that cannot be read gives a sidecar with no fields and only the error.
    if (!file.ReadAll(bytes)) {
        sidecar.error = "Die Zusatzdatei " + path + " kann nicht gelesen werden: " + file.Error();
        return sidecar;
    }
    sidecar = ParseSidecar(bytes);
    if (sidecar.Malformed())
        sidecar.error = "Die Zusatzdatei " + path + " ist fehlerhaft: " + sidecar.error;
    return sidecar;
}

} // namespace qv::dvstore
