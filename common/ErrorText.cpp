#include "common/ErrorText.h"

#include "common/PathText.h"
#include "common/platform/AtomicFile.h"

#include <any>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace qv {

namespace {

std::string Paths(const std::filesystem::filesystem_error& error) {
    std::string paths = "\"" + TextOfPath(error.path1()) + "\"";
    if (!error.path2().empty())
        paths += " und \"" + TextOfPath(error.path2()) + "\"";
    return paths;
}

std::string FileSystemText(const std::filesystem::filesystem_error& error) {
    const std::string reason = ErrorText(error.code());
    if (error.path1().empty())
        return "Dateisystemfehler: " + reason;
    return "Dateisystemfehler bei " + Paths(error) + ": " + reason;
}

template <typename Kind> bool Is(const std::exception& error) {
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

// Exceptions of the standard library whose own texts are English: a fault
// of the program, named for whoever looks into it.
struct ProgramFault {
    bool (*matches)(const std::exception&);
    const char* name;
};
constexpr ProgramFault kProgramFaults[] = {
    {Is<std::bad_optional_access>, "std::bad_optional_access"},
    {Is<std::bad_variant_access>, "std::bad_variant_access"},
    {Is<std::bad_function_call>, "std::bad_function_call"},
    {Is<std::bad_weak_ptr>, "std::bad_weak_ptr"},
    {Is<std::bad_any_cast>, "std::bad_any_cast"},
    {Is<std::bad_cast>, "std::bad_cast"},
    {Is<std::bad_typeid>, "std::bad_typeid"},
    {Is<std::bad_exception>, "std::bad_exception"},
    {Is<std::future_error>, "std::future_error"},
};

} // namespace

std::string ErrorText(const std::exception& error) {
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return FileSystemText(*fileSystem);
    // A thread, a lock or a stream the system refused.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return "Systemfehler: " + ErrorText(system->code());
    if (Is<std::bad_alloc>(error))
        return "Nicht genügend Arbeitsspeicher.";
    for (const ProgramFault& fault : kProgramFaults)
        if (fault.matches(error))
            return std::string("Interner Fehler des Programms (") + fault.name + ").";
    return error.what();
}

std::string ErrorText(const std::error_code& code) {
    // Errors of the system carry an error number, or on Windows the system's
    // own code, which the library maps to one; the rest keep their text.
    const std::error_condition condition = code.default_error_condition();
    if (condition.category() == std::generic_category())
        return platform::SystemErrorText(condition.value());
    if (code.category() == std::system_category())
        return code.message();
    // The library's own categories (streams, futures) have English texts only.
    return "Fehler " + std::to_string(code.value()) + " (" + code.category().name() + ")";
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
