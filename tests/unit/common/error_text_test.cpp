// Library errors in German: a file system error names its paths and the
// reason, the standard library's other exceptions are put in German words;
// the program's own errors keep their text.

#include "common/ErrorText.h"
#include "tests/support/platform/System.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ios>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv {
namespace {

namespace fs = std::filesystem;

// "File name too long" as the system reports it: an errno value, or on
constexpr int kNameTooLong = test::kNameTooLongError;

TEST(ErrorText, FileSystemErrorsNameThePathsAndTheReasonInGerman) {
    const struct {
        const char* label;
        fs::filesystem_error error;
        std::string text;
    } cases[] = {
        {"one path",
         fs::filesystem_error("cannot remove", "/tmp/a",
                              std::make_error_code(std::errc::permission_denied)),
         "Dateisystemfehler bei \"/tmp/a\": Zugriff verweigert"},
        {"two paths",
         fs::filesystem_error("cannot copy", "/a", "/b",
                              std::make_error_code(std::errc::no_space_on_device)),
         "Dateisystemfehler bei \"/a\" und \"/b\": Kein Speicherplatz mehr auf dem Datenträger"},
        {"no path",
         fs::filesystem_error("cannot create directories",
                              std::make_error_code(std::errc::no_such_file_or_directory)),
         "Dateisystemfehler: Datei oder Ordner nicht gefunden"},
        {"system category",
         fs::filesystem_error("x", "/n", std::error_code(kNameTooLong, std::system_category())),
         "Dateisystemfehler bei \"/n\": Der Dateiname ist zu lang"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ErrorText(c.error), c.text);
    }
    EXPECT_EQ(ErrorText(std::runtime_error("Eigener Text")), "Eigener Text");
}

// The text of whatever was thrown, as the catch-all handlers log it.
std::string TextOfThrown(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        return CurrentErrorText();
    }
    return "nothing thrown";
}

// What the standard library throws with an English text reaches the log in
// German: a system's refusal with its reason, a lack of memory, a fault of
// the program by its name, a code of the library's own categories by number.
TEST(ErrorText, StandardLibraryExceptionsAreGerman) {
    std::optional<int> none;
    const struct {
        const char* label;
        std::function<void()> work;
        std::string text;
    } cases[] = {
        {"a thread the system refused",
         [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         "Systemfehler: Die Ressource ist vorübergehend nicht verfügbar"},
        {"no memory", [] { throw std::bad_alloc(); }, "Nicht genügend Arbeitsspeicher."},
        {"an empty optional", [&] { static_cast<void>(none.value()); },
         "Interner Fehler des Programms (std::bad_optional_access)."},
        {"an empty function", [] { std::function<void()>()(); },
         "Interner Fehler des Programms (std::bad_function_call)."},
        {"a stream", [] { throw std::ios_base::failure("basic_ios::clear"); },
         "Systemfehler: Fehler 1 (iostream)"},
        {"an unknown system error number",
         [] { throw std::system_error(9999, std::generic_category()); },
         "Systemfehler: Systemfehler Nummer 9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TextOfThrown(c.work), c.text);
    }
}

TEST(ErrorText, CaughtExceptionsOfAnyKind) {
    EXPECT_EQ(TextOfThrown([] { throw std::runtime_error("Eigener Text"); }), "Eigener Text");
    EXPECT_EQ(TextOfThrown([] { throw 42; }), "Unbekannter Fehler");
    EXPECT_EQ(TextOfThrown([] {
                  throw fs::filesystem_error("x", fs::path("/a"),
                                             std::make_error_code(std::errc::permission_denied));
              }),
              "Dateisystemfehler bei \"/a\": Zugriff verweigert");
    EXPECT_EQ(ErrorText(std::make_exception_ptr(std::logic_error("gespeichert"))), "gespeichert");
}

} // namespace
} // namespace qv
