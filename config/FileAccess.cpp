/*
 * Turns the platform layer's error codes into ConfigError. Reading and atomic replacing go to
 * platform functions that return zero on success and an error number otherwise, and the two
 * helpers below build the German messages from that number.
 */
#include "config/FileAccess.h"

#include "common/platform/AtomicFile.h"
#include "config/config.h"

#include <cerrno>

namespace qv::detail {

namespace {

[[noreturn]] void FailToRead(const std::string& fileName, int error) {
    // A missing file gets its own message without the system's error text; every other error also
    // passes on whether access was refused.
    if (error == ENOENT)
        throw ConfigError("Die Datei: " + fileName + " wurde nicht gefunden!");
    throw ConfigError("Die Datei: " + fileName + " konnte nicht gelesen werden: " +
                          platform::SystemErrorText(error) + ".",
                      platform::IsAccessDenied(error));
}

[[noreturn]] void FailToWrite(const std::string& fileName, int error) {
    throw ConfigError("Die Datei: " + fileName + " konnte nicht gespeichert werden: " +
                      platform::SystemErrorText(error) + ".");
}

} // namespace

std::string ReadWholeFile(const std::string& fileName) {
    std::string content;
    if (const int error = platform::ReadWholeFile(fileName, content))
        FailToRead(fileName, error);
    return content;
}

void WriteFileAtomically(const std::string& fileName, std::string_view content) {
    // The file holds the Indexserver password: a new one is for its owner only.
    if (const int error =
            platform::ReplaceFileAtomically(fileName, content, platform::NewFileAccess::OwnerOnly))
        FailToWrite(fileName, error);
}

} // namespace qv::detail
