// Loading and saving Config.xml.

#include "common/TextCase.h"
#include "common/TreeDepth.h"
#include "common/platform/Charset.h"
#include "config/FileAccess.h"
#include "config/Settings.h"
#include "config/XmlBinding.h"
#include "config/config.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace qv {

namespace {

using detail::kRootElement;

// Everything is kept (comments, declaration, processing instructions), and so
// is a text of blanks only when it is an element's whole content: a short-name
// item " " is a value, the indentation between elements is not.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata_single;

// Pairs a parser status with the German message shown in a ConfigError.
struct StatusText {
    pugi::xml_parse_status status;
    const char* text;
};

constexpr std::array kParseErrors{
    StatusText{pugi::status_out_of_memory, "Nicht genügend Arbeitsspeicher"},
    StatusText{pugi::status_unrecognized_tag, "Unbekanntes oder fehlerhaftes Tag"},
    StatusText{pugi::status_bad_pi, "Fehlerhafte XML-Deklaration oder Verarbeitungsanweisung"},
    StatusText{pugi::status_bad_comment, "Fehlerhafter Kommentar"},
    StatusText{pugi::status_bad_cdata, "Fehlerhafter CDATA-Abschnitt"},
    StatusText{pugi::status_bad_doctype, "Fehlerhafte Dokumenttyp-Deklaration"},
    StatusText{pugi::status_bad_pcdata, "Fehlerhafter Text"},
    StatusText{pugi::status_bad_start_element, "Fehlerhaftes Start-Tag"},
    StatusText{pugi::status_bad_attribute, "Fehlerhaftes Attribut"},
    StatusText{pugi::status_bad_end_element, "Fehlerhaftes End-Tag"},
    StatusText{pugi::status_end_element_mismatch, "End-Tag passt nicht zum offenen Element"},
    StatusText{pugi::status_no_document_element, "Kein Wurzelelement gefunden"},
    StatusText{pugi::status_file_not_found, "Datei nicht gefunden"},
    StatusText{pugi::status_io_error, "Ein-/Ausgabefehler"},
    StatusText{pugi::status_append_invalid_root, "Ungültiges Wurzelelement"},
};

// The parser's own descriptions are English.
std::string ParseErrorText(const pugi::xml_parse_result& result) {
    for (const auto& entry : kParseErrors)
        if (entry.status == result.status)
            return entry.text;
    // A status missing from the table still yields a message, carrying the parser's numeric
    // status.
    return "Interner Fehler des XML-Parsers (" + std::to_string(result.status) + ")";
}

// Line and column (both from 1) of a byte offset.
std::string PositionText(std::string_view text, std::ptrdiff_t offset) {
    const auto end = static_cast<std::size_t>(
        std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size())));
    const std::string_view before = text.substr(0, end);
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const auto lineStart = before.rfind('\n');
    const auto column = end - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "Zeile " + std::to_string(line) + ", Spalte " + std::to_string(column);
}

// Looks only at the raw bytes' start, before any conversion; the result decides whether saving
// writes a mark again.
bool HasByteOrderMark(std::string_view text) {
    constexpr std::array<std::string_view, 4> kMarks{"\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE",
                                                    std::string_view("\0\0\xFE\xFF", 4)};
    return std::any_of(kMarks.begin(), kMarks.end(),
                       [&](std::string_view mark) { return text.starts_with(mark); });
}

// Encodings the parser reads and writes itself. Any other name in the
// declaration would silently be read as UTF-8 and give wrong characters.
bool IsSupportedEncoding(const std::string& name) {
    // The declared name is compared after ASCII lower-casing, so "UTF-8" and "utf-8" both match.
    constexpr std::array<std::string_view, 10> kSupported{
        "utf-8",  "utf8",   "utf-16",     "utf-16le", "utf-16be",
        "utf-32", "latin1", "iso-8859-1", "us-ascii", "ascii"};
    const std::string lower = AsciiLowerCase(name);
    return std::find(kSupported.begin(), kSupported.end(), lower) != kSupported.end();
}

// Character sets of older installations, converted to and from UTF-8 around
// the parser: the declared name in lower case and the converter's name.
struct ConvertedCharset {
    std::string_view declared;
    const char* charset;
};
constexpr std::array<ConvertedCharset, 6> kConvertedCharsets{{
    {"windows-1252", "WINDOWS-1252"},
    {"cp1252", "WINDOWS-1252"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso8859-15", "ISO-8859-15"},
    {"latin-9", "ISO-8859-15"},
    {"latin9", "ISO-8859-15"},
}};

// Returns nullptr for any name not in the table, including the empty name of a file without a
// declaration; the caller then falls back to the supported-encoding check.
const char* ConvertedCharsetOf(const std::string& declared) {
    const std::string lower = AsciiLowerCase(declared);
    for (const auto& entry : kConvertedCharsets)
        if (entry.declared == lower)
            return entry.charset;
    return nullptr;
}

// Only the first declaration node counts; a missing declaration or a missing encoding attribute
// gives an empty string.
std::string DeclaredEncoding(const pugi::xml_document& document) {
    for (const pugi::xml_node node : document.children())
        if (node.type() == pugi::node_declaration)
            return node.attribute("encoding").value();
    return {};
}

} // namespace

// The file name is kept in the document for Save and for every error message.
TQvInbridgeDocument TQvInbridgeDocument::LoadFromFile(const std::string& fileName) {
    const std::string content = detail::ReadWholeFile(fileName);
    return LoadFromText(content, fileName);
}

TQvInbridgeDocument TQvInbridgeDocument::LoadFromText(std::string_view text,
                                                      const std::string& fileName) {
    TQvInbridgeDocument result;
    // The tree is held by shared_ptr because Root hands the same pointer to BindRoot.
    result.document_ = std::make_shared<pugi::xml_document>();
    result.fileName_ = fileName;
    // This first parse uses the parser's own encoding detection; for a converted charset it serves
    // only to read the declared name before the text is parsed again.
    const pugi::xml_parse_result parsed =
        result.document_->load_buffer(text.data(), text.size(), kParseOptions);
    if (!parsed)
        throw ConfigError("Die Datei: " + fileName + " ist kein gültiges XML-Dokument: " +
                          ParseErrorText(parsed) + " (" + PositionText(text, parsed.offset) + ").");
    const std::string encoding = DeclaredEncoding(*result.document_);
    if (const char* charset = ConvertedCharsetOf(encoding)) {
        // The raw text, not the parsed tree, is converted, so the second parse sees the whole file
        // in UTF-8; an empty result means a byte is not valid in that charset.
        const auto utf8 = platform::ToUtf8(text, charset);
        if (!utf8)
            throw ConfigError("Die Datei: " + fileName +
                              " enthält Zeichen, die in der "
                              "Zeichenkodierung \"" +
                              encoding + "\" nicht gültig sind.");
        // The first tree is dropped before the converted text is loaded into the same document.
        result.document_->reset();
        const pugi::xml_parse_result again = result.document_->load_buffer(
            utf8->data(), utf8->size(), kParseOptions, pugi::encoding_utf8);
        if (!again)
            throw ConfigError("Die Datei: " + fileName +
                              " ist kein gültiges XML-Dokument: " + ParseErrorText(again) + ".");
        // A non-empty charset_ later makes SaveToText write UTF-8 and convert it back to this
        // charset.
        result.charset_ = charset;
    } else if (!encoding.empty() && !IsSupportedEncoding(encoding)) {
        throw ConfigError("Die Datei: " + fileName + " verwendet die Zeichenkodierung \"" +
                          encoding +
                          "\", die nicht unterstützt wird. Möglich sind UTF-8, UTF-16, "
                          "ISO-8859-1, ISO-8859-15 und windows-1252.");
    }
    // The depth check runs on the final tree, after any reparse.
    if (NestedDeeperThan<pugi::xml_node>(*result.document_, kMaxDocumentDepth))
        throw ConfigError("Die Datei: " + fileName + " ist mehr als " +
                          std::to_string(kMaxDocumentDepth) +
                          " Ebenen tief verschachtelt und keine qv_Inbridge-Konfiguration.");
    // The root element's name must equal kRootElement exactly; a mismatch names both in the
    // message.
    const std::string root = result.document_->document_element().name();
    if (root != kRootElement)
        throw ConfigError("Die Datei: " + fileName +
                          " ist keine qv_Inbridge-Konfiguration: das Wurzelelement heißt <" + root +
                          "> statt <" + kRootElement + ">.");
    // The encoding found by the first parse is used on save only when no charset was converted.
    result.encoding_ = parsed.encoding;
    result.byteOrderMark_ = HasByteOrderMark(text);
    return result;
}

std::shared_ptr<IXMLQvInbridgeType> TQvInbridgeDocument::Root() const {
    return detail::BindRoot(document_);
}

std::string TQvInbridgeDocument::SaveToText() const {
    std::ostringstream out;
    // The declaration, when the file had one, is a node of the document and is
    // written as such; none is added to a file that had none.
    unsigned flags = pugi::format_indent | pugi::format_no_declaration;
    if (byteOrderMark_)
        flags |= pugi::format_write_bom;
    // With a converted charset the tree is written as UTF-8 for FromUtf8; otherwise it is written
    // in the encoding the file was read in.
    document_->save(out, "  ", flags, charset_.empty() ? encoding_ : pugi::encoding_utf8);
    if (charset_.empty())
        return std::move(out).str();
    std::string bad;
    // On failure, bad receives the character that has no form in the target charset, for the
    // message.
    auto converted = platform::FromUtf8(out.str(), charset_, &bad);
    if (!converted)
        throw ConfigError("Das Zeichen \"" + bad + "\" kann in der Zeichenkodierung " + charset_ +
                          " der Datei: " + fileName_ + " nicht gespeichert werden.");
    return std::move(*converted);
}

// Writes back to the file name given at load time.
void TQvInbridgeDocument::Save() const {
    SaveToFile(fileName_);
}

void TQvInbridgeDocument::SaveToFile(const std::string& fileName) const {
    // The text is built before WriteFileAtomically is called, so a conversion error throws before
    // the file is touched.
    detail::WriteFileAtomically(fileName, SaveToText());
}

// Loads and binds in one step; any load error surfaces as the ConfigError thrown by LoadFromText.
std::shared_ptr<IXMLQvInbridgeType> LoadQvInbridge(const std::string& fileName) {
    return TQvInbridgeDocument::LoadFromFile(fileName).Root();
}

} // namespace qv
