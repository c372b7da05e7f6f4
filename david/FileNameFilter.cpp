/*
 * Compiles a regular expression in PCRE2's UTF mode and tests file names against it. The
 * constructor compiles the pattern through Compile and throws DvError with a German reason and a
 * character position when that fails, so a constructed filter holds code. It then makes match data
 * sized for that pattern, which each Matches call reuses. FileNameFilterError runs the same
 * Compile to check a pattern without keeping it, and counts an empty pattern as no error. Compile
 * errors are looked up by code in a German table; other errors keep PCRE2's own message.
 */
#include "david/FileNameFilter.h"

#include "david/DvError.h"

// This must come before pcre2.h: it picks the 8-bit code unit, to which the unsuffixed pcre2_
// names and types such as PCRE2_UCHAR then refer.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <array>
#include <pcre2.h>
#include <string_view>
#include <utility>

namespace qv {

namespace {

// PCRE2's reasons for refusing an expression (its compile errors 101 to 199),
// in German. A reason a newer PCRE2 adds is given as PCRE2 words it.
constexpr int kFirstCompileError = 101;
// Entry i holds the reason for error code 101 + i, so the order must follow PCRE2's numbering; the
// 99 entries cover 101 to 199.
constexpr std::array<std::string_view, 99> kCompileErrors = {
    "\\ am Ende des Ausdrucks",                                                    // 101
    "\\c am Ende des Ausdrucks",                                                   // 102
    "unbekanntes Zeichen nach \\",                                                 // 103
    "Zahlen in falscher Reihenfolge im Quantor {}",                                // 104
    "Zahl im Quantor {} zu groß",                                                  // 105
    "die schließende ] der Zeichenklasse fehlt",                                   // 106
    "ungültige Escape-Sequenz in einer Zeichenklasse",                             // 107
    "Bereich in falscher Reihenfolge in einer Zeichenklasse",                      // 108
    "der Quantor folgt auf nichts, was sich wiederholen lässt",                    // 109
    "interner Fehler: unerwartete Wiederholung",                                   // 110
    "unbekanntes Zeichen nach (? oder (?-",                                        // 111
    "POSIX-Klassen mit Namen gibt es nur innerhalb einer Zeichenklasse",           // 112
    "POSIX-Sortierelemente werden nicht unterstützt",                              // 113
    "die schließende Klammer fehlt",                                               // 114
    "Verweis auf eine Gruppe, die es nicht gibt",                                  // 115
    "kein Ausdruck übergeben",                                                     // 116
    "unbekannte Optionen beim Übersetzen",                                         // 117
    "die ) nach dem Kommentar (?# fehlt",                                          // 118
    "die Klammern sind zu tief verschachtelt",                                     // 119
    "der Ausdruck ist zu groß",                                                    // 120
    "nicht genügend Arbeitsspeicher",                                              // 121
    "schließende Klammer ohne öffnende",                                           // 122
    "interner Fehler: Überlauf des übersetzten Ausdrucks",                         // 123
    "die schließende Klammer der Bedingung fehlt",                                 // 124
    "die Rückschau (lookbehind) hat keine feste Länge",                            // 125
    "ein relativer Verweis darf nicht 0 sein",                                     // 126
    "die bedingte Gruppe hat mehr als zwei Zweige",                                // 127
    "nach (?( oder (?(?C wird eine Bedingung erwartet",                            // 128
    "nach (?+ oder (?- wird eine Ziffer erwartet",                                 // 129
    "unbekannter Name einer POSIX-Klasse",                                         // 130
    "interner Fehler in pcre2_study()",                                            // 131
    "diese PCRE2-Version kann kein Unicode",                                       // 132
    "die Klammern sind zu tief verschachtelt (Stapelprüfung)",                     // 133
    "der Zeichencode in \\x{} oder \\o{} ist zu groß",                             // 134
    "die Rückschau (lookbehind) ist zu kompliziert",                               // 135
    "\\C ist in einer Rückschau (lookbehind) im UTF-8-Modus nicht erlaubt",        // 136
    "\\F, \\L, \\l, \\N{Name}, \\U und \\u werden nicht unterstützt",              // 137
    "die Zahl nach (?C ist größer als 255",                                        // 138
    "die schließende Klammer nach (?C fehlt",                                      // 139
    "ungültige Escape-Sequenz im Namen eines (*VERB)",                             // 140
    "unbekanntes Zeichen nach (?P",                                                // 141
    "Syntaxfehler im Namen einer Gruppe (fehlt das Ende?)",                        // 142
    "zwei Gruppen haben denselben Namen",                                          // 143
    "der Name einer Gruppe darf nicht mit einer Ziffer beginnen",                  // 144
    "diese PCRE2-Version kann \\P, \\p und \\X nicht",                             // 145
    "fehlerhaftes \\P oder \\p",                                                   // 146
    "unbekannte Eigenschaft nach \\P oder \\p",                                    // 147
    "der Name einer Gruppe ist zu lang (höchstens 32 Zeichen)",                    // 148
    "zu viele Gruppen mit Namen (höchstens 10000)",                                // 149
    "ungültiger Bereich in einer Zeichenklasse",                                   // 150
    "der Oktalwert ist größer als \\377",                                          // 151
    "interner Fehler: Überlauf des Arbeitsbereichs",                               // 152
    "interner Fehler: eine geprüfte Gruppe fehlt",                                 // 153
    "eine DEFINE-Gruppe hat mehr als einen Zweig",                                 // 154
    "nach \\o fehlt die öffnende geschweifte Klammer",                             // 155
    "interner Fehler: unbekannte Zeilenende-Einstellung",                          // 156
    "nach \\g muss ein Name oder eine Zahl folgen",                                // 157
    "nach (?R muss eine schließende Klammer folgen",                               // 158
    "veralteter Fehler",                                                           // 159
    "(*VERB) unbekannt oder fehlerhaft",                                           // 160
    "die Nummer der Gruppe ist zu groß",                                           // 161
    "der Name einer Gruppe wird erwartet",                                         // 162
    "interner Fehler: Überlauf des zerlegten Ausdrucks",                           // 163
    "ein Zeichen in \\o{} ist keine Oktalziffer (fehlt die schließende Klammer?)", // 164
    "Gruppen derselben Nummer dürfen nicht verschiedene Namen haben",              // 165
    "(*MARK) braucht ein Argument",                                                // 166
    "ein Zeichen in \\x{} ist keine Hexadezimalziffer (fehlt die schließende "
    "Klammer?)",                                                             // 167
    "nach \\c muss ein druckbares ASCII-Zeichen folgen",                     // 168
    "nach \\k muss ein Name in Klammern oder Anführungszeichen folgen",      // 169
    "interner Fehler: unbekannter Code in check_lookbehinds()",              // 170
    "\\N ist in einer Zeichenklasse nicht erlaubt",                          // 171
    "die Zeichenkette des Callouts ist zu lang",                             // 172
    "unzulässiger Unicode-Code (0xd800 bis 0xdfff)",                         // 173
    "UTF ist von der Anwendung abgeschaltet",                                // 174
    "UCP ist von der Anwendung abgeschaltet",                                // 175
    "der Name in (*MARK), (*PRUNE), (*SKIP) oder (*THEN) ist zu lang",       // 176
    "der Zeichencode in \\u.... ist zu groß",                                // 177
    "in \\x{}, \\o{} oder \\N{U+} fehlen die Ziffern",                       // 178
    "Syntaxfehler oder zu große Zahl in der Bedingung (?(VERSION",           // 179
    "interner Fehler: unbekannter Code in auto_possessify()",                // 180
    "das Ende der Zeichenkette eines Callouts fehlt",                        // 181
    "unbekanntes Begrenzungszeichen nach (?C",                               // 182
    "\\C ist von der Anwendung abgeschaltet",                                // 183
    "(?| oder (?J: oder (?x: sind zu tief verschachtelt",                    // 184
    "\\C ist in dieser PCRE2-Bibliothek abgeschaltet",                       // 185
    "der Ausdruck ist zu kompliziert",                                       // 186
    "die Rückschau (lookbehind) ist zu lang",                                // 187
    "der Ausdruck ist länger als erlaubt",                                   // 188
    "interner Fehler: unbekannter Code im zerlegten Ausdruck",               // 189
    "interner Fehler: falscher Code in parsed_skip()",                       // 190
    "PCRE2_EXTRA_ALLOW_SURROGATE_ESCAPES ist im UTF-16-Modus nicht erlaubt", // 191
    "ungültige Optionen zu PCRE2_LITERAL",                                   // 192
    "\\N{U+dddd} gibt es nur im UTF-Modus",                                  // 193
    "ungültiger Bindestrich in einer Option",                                // 194
    "(*alpha_assertion) unbekannt",                                          // 195
    "diese PCRE2-Version kann keine Skriptläufe (script runs)",              // 196
    "zu viele Gruppen (höchstens 65535)",                                    // 197
    "nach (?( oder (?(?C wird eine atomare Bedingung erwartet",              // 198
    "\\K ist in Vorschau und Rückschau (lookaround) nicht erlaubt",          // 199
};

// PCRE2's English text for any error code, from compiling or from matching.
std::string PcreMessage(int errorCode) {
    PCRE2_UCHAR buffer[256];
    // pcre2_get_error_message returns the length without the closing zero, or a negative code for
    // an unknown number or too small a buffer. In that case only "Fehler " and the number are
    // given.
    const int length = pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    return length < 0 ? "Fehler " + std::to_string(errorCode)
                      : std::string(reinterpret_cast<const char*>(buffer),
                                    static_cast<std::size_t>(length));
}

// The German reason of a compile error; an error this table does not know
// (and a fault in the pattern's UTF-8) in PCRE2's words.
std::string CompileErrorText(int errorCode) {
    // For example, code 114 gives entry 13, the missing closing parenthesis. Code 200 or a
    // negative code, which PCRE2 uses for faults in UTF-8, lies outside the table and gets PCRE2's
    // words.
    const int entry = errorCode - kFirstCompileError;
    if (entry >= 0 && entry < static_cast<int>(kCompileErrors.size()))
        return std::string(kCompileErrors[static_cast<std::size_t>(entry)]);
    return "PCRE2 meldet: " + PcreMessage(errorCode);
}

// The characters (not bytes) of `text` before byte `offset`.
std::size_t CharactersBefore(const std::string& text, std::size_t offset) {
    std::size_t characters = 0;
    // Counts each byte that is not a continuation byte (10xxxxxx), so a character of several bytes
    // counts once: in "ä(", with ä taking two bytes, offset 2 gives 1. The bound on text.size()
    // keeps an offset past the end from reading beyond the text.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++characters;
    return characters;
}

// Deleters that let unique_ptr free PCRE2's objects with the library's own free functions.
struct CodeFree {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchFree {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

// The compiled `pattern`, or the reason why it is none.
Code Compile(const std::string& pattern, std::string& error) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // PCRE2_UTF reads the pattern and the subjects as UTF-8 code points, so . and classes match
    // whole characters. No compile context is passed, so PCRE2's defaults apply.
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF,
                            &errorCode, &errorOffset, nullptr));
    // errorOffset is a byte offset into the pattern; CharactersBefore turns it into the character
    // position a user sees.
    if (!code)
        error = "Der reguläre Ausdruck ist ungültig: " + CompileErrorText(errorCode) +
                " (Position " + std::to_string(CharactersBefore(pattern, errorOffset)) + ")";
    // Null when compiling failed. error is written only then, and is otherwise left as the caller
    // passed it.
    return code;
}

} // namespace

// Holds the compiled pattern and the match data made for it; both are freed by their deleters when
// the filter goes.
struct FileNameFilter::Compiled {
    Code code;
    std::unique_ptr<pcre2_match_data, MatchFree> match;
};

// Compiled is allocated first so the code has a place to go. If the pattern fails, the constructor
// throws, and compiled_'s unique_ptr frees the object it already holds.
FileNameFilter::FileNameFilter(const std::string& pattern)
    : compiled_(std::make_unique<Compiled>()) {
    std::string error;
    compiled_->code = Compile(pattern, error);
    if (!compiled_->code)
        throw DvError(error);
    // pcre2_match_data_create_from_pattern sizes the data for the pattern's groups, so each match
    // has room for all of them.
    compiled_->match.reset(pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
}

// Defaulted in this file, where Compiled is complete, as destroying or reassigning a
// unique_ptr<Compiled> requires.
FileNameFilter::~FileNameFilter() = default;
FileNameFilter::FileNameFilter(FileNameFilter&&) noexcept = default;
FileNameFilter& FileNameFilter::operator=(FileNameFilter&&) noexcept = default;

bool FileNameFilter::Matches(const std::string& name) const {
    // Start offset 0 and no options make the search unanchored: a pattern matches when it occurs
    // anywhere in the name, unless it brings its own ^ or $. The shared match data is overwritten
    // on each call.
    const int rc = pcre2_match(compiled_->code.get(), reinterpret_cast<PCRE2_SPTR>(name.data()),
                               name.size(), 0, 0, compiled_->match.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    // Any other negative code, such as for a name that is no valid UTF-8 in UTF mode, is a failure
    // and not a mismatch. The message quotes the name together with PCRE2's English text.
    if (rc < 0)
        throw DvError("Der reguläre Ausdruck kann nicht auf \"" + name +
                      "\" angewandt werden: " + PcreMessage(rc));
    // A result of 0 or more is a match; the captured groups are not used.
    return true;
}

std::optional<std::string> FileNameFilterError(const std::string& pattern) {
    // An empty pattern counts as no filter, and so as no error, without being compiled.
    if (pattern.empty())
        return std::nullopt;
    std::string error;
    // The compiled code is only tested and then freed at once; only the message is kept.
    if (Compile(pattern, error))
        return std::nullopt;
    return error;
}

} // namespace qv
