#pragma once
// The value of a David field: empty, integer, text, date-time or array of
// texts, with the conversions the session applies to it ("as text", "as
// integer", "as date-time") and the comparison used by the marker filter.

#include "common/DateTime.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qv {

class DvVariant {
public:
    using Array = std::vector<std::string>;

    DvVariant() = default;
    DvVariant(std::int64_t value) : value_(value) {}
    DvVariant(int value) : value_(static_cast<std::int64_t>(value)) {}
    DvVariant(std::string value) : value_(std::move(value)) {}
    DvVariant(const char* value) : value_(std::string(value)) {}
    DvVariant(LocalDateTime value) : value_(value) {}
    DvVariant(Array value) : value_(std::move(value)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool IsText() const { return std::holds_alternative<std::string>(value_); }
    bool IsDateTime() const { return std::holds_alternative<LocalDateTime>(value_); }
    bool IsArray() const { return std::holds_alternative<Array>(value_); }

    // Empty gives "", an integer its decimal digits, a date-time the short
    // date and the long time (the time left out at midnight). Throws DvError
    // for an array.
    std::string AsText() const;
    // Empty gives 0, a text must hold a decimal integer. Throws DvError otherwise.
    std::int64_t AsInteger() const;
    // Empty gives the zero date 30.12.1899 00:00:00. Throws DvError for
    // anything but a date-time.
    LocalDateTime AsDateTime() const;
    // The array's members; throws DvError for any other value.
    const Array& AsArray() const;

    // Variant comparison with a number: an integer or a text holding the same
    // number is equal; empty equals 0; nothing else is equal.
    bool Equals(std::int64_t number) const;

    bool operator==(const DvVariant&) const = default;

private:
    std::variant<std::monostate, std::int64_t, std::string, LocalDateTime, Array> value_;
};

} // namespace qv
