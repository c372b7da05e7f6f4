#pragma once
// The filter of attachment file names of a profile (Tobit/Filter): a
// Perl-compatible regular expression (PCRE2) in UTF mode, matched anywhere in
// the name. The import and the configuration program compile it here, so that
// both take and refuse the same expressions for the same reason.

#include <memory>
#include <optional>
#include <string>

namespace qv {

class FileNameFilter {
public:
    // Compiles `pattern`; throws DvError with FileNameFilterError's text when
    // it is no valid expression.
    explicit FileNameFilter(const std::string& pattern);
    ~FileNameFilter();
    FileNameFilter(FileNameFilter&&) noexcept;
    FileNameFilter& operator=(FileNameFilter&&) noexcept;

    // True when the expression matches anywhere in `name`; throws DvError
    // when it cannot be applied to it.
    bool Matches(const std::string& name) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

// Why `pattern` is no valid filter, in German: "Der reguläre Ausdruck ist
// ungültig: <reason> (Position <characters before the fault>)"; nothing for a
// valid one. The empty pattern (no filter) is valid.
std::optional<std::string> FileNameFilterError(const std::string& pattern);

} // namespace qv
