#pragma once
// Internal to qv_config: reading a whole file, and replacing one without ever
// leaving it half-written.

#include <string>
#include <string_view>

namespace qv::detail {

// Writes `content` to a temporary file beside `fileName`, flushes it to disk
// and renames it over `fileName`, so readers see either the old or the new
// file. An existing file keeps its permissions (and owner, where allowed); a
// new one is readable and writable by its owner only. A symbolic link is
// followed and stays a link. A read-only file is not replaced. Throws
// ConfigError with a German message; on failure `fileName` is unchanged and no
// temporary file remains.
void WriteFileAtomically(const std::string& fileName, std::string_view content);

// Reads a whole file; throws ConfigError ("Die Datei: ... wurde nicht
// gefunden!" when it does not exist; AccessDenied() when the user may not
// read it).
std::string ReadWholeFile(const std::string& fileName);

} // namespace qv::detail
