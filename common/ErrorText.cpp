#include "common/ErrorText.h"

#include "common/PathText.h"
#include "common/platform/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace {

std::string Paths(const std::filesystem::filesystem_error& error) {
    std::string paths = "\"" + TextOfPath(error.path1()) + "\"";
    if (!error.path2().empty())
        paths += " und \"" + TextOfPath(error.path2()) + "\"";
    return paths;
}

} // namespace

std::string ErrorText(const std::exception& error) {
    const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error);
    if (!fileSystem)
        return error.what();
    const std::string reason = ErrorText(fileSystem->code());
    if (fileSystem->path1().empty())
        return "Dateisystemfehler: " + reason;
    return "Dateisystemfehler bei " + Paths(*fileSystem) + ": " + reason;
}

std::string ErrorText(const std::error_code& code) {
    // Errors of the system carry an error number, or on Windows the system's
    // own code, which the library maps to one; the rest keep their text.
    const std::error_condition condition = code.default_error_condition();
    return condition.category() == std::generic_category()
               ? platform::SystemErrorText(condition.value())
               : code.message();
}

std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return "Unbekannter Fehler";
    }
}

std::string CurrentErrorText() {
    return ErrorText(std::current_exception());
}

} // namespace qv
