#pragma once
// The David store of an end-to-end test as the COM double of David serves it
// to the Windows service under Wine, and back: the double's archive is made
// from what the store reports for each element, and what the service did to
// it (moves, deletes) is then done to the store's files, so that a test reads
// the outcome the same way on both systems.

#include <filesystem>
#include <set>
#include <string>

namespace qv::test {

// Where Wine shows a Linux path: the root is drive Z:.
std::string WinePath(const std::filesystem::path& path);

// The folder of the Windows build that holds the stand-in of the David
// client library.
inline constexpr const char* kClientLibraryDoubleFolder = "david-client";

// The export double's identifiers, as Config.xml names them.
extern const char* const kMailExportDoubleClassId;
extern const char* const kMailExportDoubleInterfaceId;

// Writes the double's archive file for the store below `storeRoot`: every
// folder of its archive, every element with its type, subject, fields,
// attachments (copied into `filesFolder`) and, for an e-mail, the text the
// export double writes. Each element's id is "<folder>/<file name>"; the ids
// written are returned.
std::set<std::string> WriteDavidDouble(const std::filesystem::path& storeRoot,
                                       const std::filesystem::path& archiveFile,
                                       const std::filesystem::path& filesFolder);

// Moves the files of each element of `written` into the store folder the
// double's archive now holds it in, and deletes those it no longer holds.
void ApplyDavidDouble(const std::filesystem::path& archiveFile,
                      const std::filesystem::path& storeRoot, const std::set<std::string>& written);

} // namespace qv::test
