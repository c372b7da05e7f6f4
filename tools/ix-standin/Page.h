#pragma once
// The HTML page at "/": the archive as a person would look at it (the
// folder tree, the entries), the open searches and the recorded Automation
// Services calls.

#include "tools/ix-standin/Archive.h"
#include "tools/ix-standin/Setup.h"

#include <cstddef>
#include <string>

namespace qv::standin {

std::string EscapeHtml(const std::string& text);
// `ixBase` is the path prefix of the stored files' links.
std::string BuildPage(const Archive& archive, const Setup& setup, std::size_t openSearches,
                      const std::string& ixBase);

} // namespace qv::standin
