// Every byte the store extracts from an e-mail, held against a second,
// independent reading of the same mail: Python's email package
// (mime_reference.py). The corpus holds the mails that trip MIME readers:
// boundary lines in CR LF after a last line in LF and the other way round, no
// final line end, base64 with and without padding and with line breaks
// anywhere, quoted-printable soft breaks, 8-bit bodies, nested multiparts,
// attached messages (also a digest's, without headers of their part), RFC 2231
// names, and a mail big enough to be read from disk. Each attachment (name and
// bytes) and the body text must match.

#include "david/U_DvApiWrapper.h"
#include "david/store/DvStore.h"
#include "david/store/DvStoreMime.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/ChildProcess.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

using namespace qv;
using namespace qv::test;
using namespace std::string_view_literals;

namespace {

namespace fs = std::filesystem;

// Holds each mail of the corpus against Python's reading of the same file. A test case writes its
// mail as the only file under david/archive/Eingang in a temporary folder and runs
// mime_reference.py on it. It then opens that folder as a store through TDvApiWrapper, reading the
// body with GetInfos and the attachments with ExtractAttachments. PythonReading and StoreReading
// bring both results into one Reading. The test compares the body and then each attachment's name
// and bytes in order, with Difference naming the first byte where they part. The mails are
// assembled from MixedMail, BigMail and the two base64 constants.
constexpr std::string_view kPdf = // 48 bytes
    "JVBERi0xLjQKMSAwIG9iaiA8PD4+IGVuZG9iagp0cmFpbGVyIDw8Pj4KJSVFT0YK";
// Both constants are pasted as the bodies of base64 parts; 48 and 12 bytes take 64 and 16 base64
// characters, whole groups of four, so neither carries padding.
constexpr std::string_view kPng = "iVBORw0KGgoAAAAN"; // 12 bytes

// One mail of the corpus; its name also becomes the suffix of the generated test's name at
// INSTANTIATE_TEST_SUITE_P, so it holds only letters.
struct MailCase {
    const char* name;
    std::string mail;
};

// Googletest finds this overload by argument lookup and prints only the name for a parameter, so a
// failing case does not dump the mail, which for BigMailReadFromDisk runs past 1.2 MB.
void PrintTo(const MailCase& mailCase, std::ostream* os) {
    *os << mailCase.name;
}

// A multipart/mixed mail with the boundary "b" around `parts` (boundary lines,
// headers and contents, each with its line ends as given).
std::string MixedMail(const std::string& subject, const std::string& parts) {
    // The boundary parameter "b" means every part in `parts` has to open with "--b" and the last
    // close with "--b--". Nothing is added after `parts`, so the caller decides how the mail ends,
    // as LastBoundaryWithoutLineEnd and NoLastBoundary need.
    return "From: Absender <absender@example.com>\r\n"
           "To: empfaenger@example.com\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
           "\r\n" +
           parts;
}

// More than the store reads into memory (1 MiB): parsed from the file.
std::string BigMail() {
    // The loop stops at the first line that takes the text to 1,200,000 bytes or more, past the
    // 1,048,576 bytes of 1 MiB. Odd lines end in CR LF and even ones in LF, so "Zeile 0 mit LF\n"
    // is followed by "Zeile 1 mit CR LF\r\n", and both kinds of line end occur throughout the
    // attachment.
    std::string lines;
    for (int i = 0; lines.size() < 1'200'000; ++i)
        lines += "Zeile " + std::to_string(i) + (i % 2 ? " mit CR LF\r\n" : " mit LF\n");
    // An LF line right before the CR LF closing boundary, the same join as in
    // CrLfBoundariesAfterLfLastLines, now at the end of a part too big to be held in memory.
    lines += "letzte Zeile mit LF\n";
    // The attachment is the whole line block, so the bytes compared for it run past 1.2 MB and
    // Difference shows only 80 of them around the first mismatch.
    return MixedMail("Groß", "--b\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n"
                             "\r\n"
                             "Der Anhang ist groß.\n"
                             "--b\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n"
                             "Content-Disposition: attachment; filename=\"Gross.txt\"\r\n"
                             "\r\n" +
                                 lines + "--b--\r\n");
}

std::vector<MailCase> Corpus() {
    // Copies of the base64 constants as std::string, so they can be joined with + to the literals
    // around them; a std::string_view has no operator+.
    const std::string pdf(kPdf);
    const std::string png(kPng);
    // Several mails end where a part's bytes end (NoLastBoundary, LastBoundaryWithoutLineEnd).
    // Base64PaddingAndLineBreaks splits one body across CR LF and LF lines and puts the last
    // padding "=" on a line of its own. QuotedPrintable places soft breaks before CR LF, before LF
    // and right before a boundary, and leaves "=4" as an escape without a second hex digit.
    // EightBitBodies carries NUL, a lone CR and bytes above 0x7F in a binary part.
    return {
        {"CrLfBoundariesAfterLfLastLines",
         MixedMail("Rechnung", "--b\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n"
                               "\r\n"
                               "Guten Tag,\r\n"
                               "anbei die Rechnung.\n"
                               "--b\r\n"
                               "Content-Type: application/pdf\r\n"
                               "Content-Disposition: attachment; filename=\"Rechnung.pdf\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "\r\n" +
                                   pdf +
                                   "\n"
                                   "--b\r\n"
                                   "Content-Type: image/png\r\n"
                                   "Content-Disposition: attachment; filename=\"Logo.png\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\n"
                                   "\r\n" +
                                   png +
                                   "\n"
                                   "--b--\r\n")},
        {"LfBoundariesAfterCrLfLastLines",
         "From: a@example.com\n"
         "Subject: Tabelle\n"
         "MIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\n"
         "\n"
         "--b\n"
         "Content-Type: text/plain; charset=utf-8\n"
         "\n"
         "Hallo\r\n"
         "Welt\r\n"
         "--b\n"
         "Content-Type: text/csv; charset=utf-8\n"
         "Content-Disposition: attachment; filename=\"Liste.csv\"\n"
         "\n"
         "a;b\r\n"
         "1;2\r\n"
         "--b--\n"},
        {"NoFinalLineEnd", "From: a@example.com\r\n"
                           "Subject: Kurz\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n"
                           "\r\n"
                           "Erste Zeile\r\n"
                           "letzte Zeile ohne Zeilenende"},
        {"LastBoundaryWithoutLineEnd",
         MixedMail("Ende", "--b\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n"
                           "\r\n"
                           "Text\r\n"
                           "--b\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n"
                           "Content-Disposition: attachment; filename=\"Notiz.txt\"\r\n"
                           "\r\n"
                           "Zeile 1\r\n"
                           "Zeile 2\r\n"
                           "--b--")},
        {"NoLastBoundary",
         MixedMail("Abgebrochen", "--b\r\n"
                                  "Content-Type: text/plain; charset=utf-8\r\n"
                                  "\r\n"
                                  "Text\n"
                                  "--b\r\n"
                                  "Content-Type: application/octet-stream\r\n"
                                  "Content-Disposition: attachment; filename=\"Rest.bin\"\r\n"
                                  "\r\n"
                                  "Daten bis zum Ende")},
        {"Base64PaddingAndLineBreaks",
         MixedMail("Base64", "--b\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=\"Gepolstert.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "\r\n"
                             "QUJDRA==\r\n"
                             "--b\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=\"Ungepolstert.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "\r\n"
                             "QUJDRA\r\n"
                             "--b\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=\"Drei.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "\r\n"
                             "QUJDREU\n"
                             "--b\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=\"Umbrueche.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "\r\n"
                             "QU\r\n"
                             "JDR\n"
                             "EVGR0\r\n"
                             "hJ\n"
                             "Sks=\n"
                             "--b\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=\"Polster.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "\r\n"
                             "QUJDRA=\r\n"
                             "=\r\n"
                             "--b--\r\n")},
        {"QuotedPrintable",
         MixedMail("QP", "--b\r\n"
                         "Content-Type: text/plain; charset=utf-8\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n"
                         "\r\n"
                         "Eine lange Zeile, weich umbro=\r\n"
                         "chen, einmal mit CR LF und einmal mit=\n"
                         " LF. Gr=C3=BC=C3=9Fe\r\n"
                         "Ende=\n"
                         "--b\r\n"
                         "Content-Type: text/plain; charset=utf-8\r\n"
                         "Content-Disposition: attachment; filename=\"Rechnung.txt\"\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n"
                         "\r\n"
                         "Summe: 10 =3D 4+6\r\n"
                         "Rest =4\n"
                         "--b--\r\n")},
        {"EightBitBodies",
         MixedMail("8 Bit", "--b\r\n"
                            "Content-Type: text/plain; charset=iso-8859-1\r\n"
                            "Content-Transfer-Encoding: 8bit\r\n"
                            "\r\n"
                            "Gr\xFC\xDF"
                            "e aus K\xF6"
                            "ln\r\n"
                            "zweite Zeile\n"
                            "dritte Zeile\r\n"
                            "--b\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n"
                            "Content-Disposition: attachment; filename=\"Bericht.txt\"\r\n"
                            "Content-Transfer-Encoding: 8bit\r\n"
                            "\r\n"
                            "M\xC3\xA4rz\r\n"
                            "\xC3\x9C"
                            "bersicht\n"
                            "--b\r\n"
                            "Content-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=\"Roh.bin\"\r\n"
                            "Content-Transfer-Encoding: binary\r\n"
                            "\r\n" +
                                std::string("\x00\x01\x7F\x80\xFE\xFF\rA\x00\n"sv) + "--b--\r\n")},
        {"NestedAlternativeAndRelated",
         "From: a@example.com\r\n"
         "Subject: Verschachtelt\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"aussen\"\r\n"
         "\r\n"
         "Vorspann.\r\n"
         "--aussen\r\n"
         "Content-Type: multipart/alternative; boundary=\"alternativ\"\r\n"
         "\r\n"
         "--alternativ\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "Der Text als Klartext.\n"
         "--alternativ\r\n"
         "Content-Type: multipart/related; boundary=\"bezogen\"\r\n"
         "\r\n"
         "--bezogen\r\n"
         "Content-Type: text/html; charset=utf-8\r\n"
         "\r\n"
         "<p>Der Text als <b>HTML</b>.</p>\n"
         "--bezogen\r\n"
         "Content-Type: image/png; name=\"Bild.png\"\r\n"
         "Content-ID: <bild@example.com>\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
             png +
             "\n"
             "--bezogen--\n"
             "--alternativ--\r\n"
             "Nachspann.\r\n"
             "--aussen\r\n"
             "Content-Type: application/pdf\r\n"
             "Content-Disposition: attachment; filename=\"Anlage.pdf\"\r\n"
             "Content-Transfer-Encoding: base64\r\n"
             "\r\n" +
             pdf +
             "\n"
             "--aussen--\r\n"},
        {"AttachedMessages",
         MixedMail("Weiterleitung",
                   "--b\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n"
                   "\r\n"
                   "Siehe die weitergeleiteten Nachrichten.\r\n"
                   "--b\r\n"
                   "Content-Type: message/rfc822\r\n"
                   "\r\n"
                   "From: Kunde <kunde@example.org>\r\n"
                   "Subject: Bestellung 4711\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"innen\"\r\n"
                   "\r\n"
                   "--innen\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n"
                   "\r\n"
                   "Bitte liefern Sie.\n"
                   "--innen\r\n"
                   "Content-Type: application/pdf\r\n"
                   "Content-Disposition: attachment; filename=\"Bestellung.pdf\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n"
                   "\r\n" +
                       pdf +
                       "\n"
                       "--innen--\r\n"
                       "Nachwort der inneren Nachricht.\n"
                       "--b\r\n"
                       "Content-Type: message/rfc822\r\n"
                       "Content-Disposition: attachment; filename=\"Antwort.eml\"\r\n"
                       "\r\n"
                       "From: b@example.org\n"
                       "Subject: Antwort\n"
                       "\n"
                       "Kurze Antwort.\n"
                       "--b--\r\n")},
        {"DigestMessagesWithoutTypes", "From: liste@example.com\r\n"
                                       "Subject: Sammelmail\r\n"
                                       "MIME-Version: 1.0\r\n"
                                       "Content-Type: multipart/digest; boundary=\"b\"\r\n"
                                       "\r\n"
                                       "--b\r\n"
                                       "\r\n"
                                       "From: eins@example.org\r\n"
                                       "Subject: Erste\r\n"
                                       "\r\n"
                                       "Erste Nachricht.\n"
                                       "--b\r\n"
                                       "\r\n"
                                       "Content-Type: text/plain; charset=utf-8\r\n"
                                       "Subject: Zweite\r\n"
                                       "\r\n"
                                       "Zweite Nachricht.\r\n"
                                       "--b--\r\n"},
        {"Rfc2231AndRfc2047Names",
         MixedMail("Namen", "--b\r\n"
                            "Content-Type: application/pdf\r\n"
                            "Content-Disposition: attachment;"
                            " filename*=utf-8''Pr%C3%BCfbericht%20M%C3%A4rz.pdf\r\n"
                            "Content-Transfer-Encoding: base64\r\n"
                            "\r\n"
                            "QUJDRA==\r\n"
                            "--b\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n"
                            "Content-Disposition: attachment;\r\n"
                            " filename*0*=utf-8''Lange%20Liste%20;\r\n"
                            " filename*1=\"Teil 2.txt\"\r\n"
                            "\r\n"
                            "Liste\r\n"
                            "--b\r\n"
                            "Content-Type: image/png; name=\"=?utf-8?B?R3LDvMOfZS5wbmc=?=\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n"
                            "\r\n" +
                                png +
                                "\r\n"
                                "--b\r\n"
                                "Content-Type: image/png\r\n"
                                "Content-Disposition: attachment;"
                                " filename=\"=?iso-8859-1?Q?B=FCro.png?=\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "\r\n" +
                                png +
                                "\n"
                                "--b--\r\n")},
        {"HtmlOnly", MixedMail("HTML", "--b\r\n"
                                       "Content-Type: text/html; charset=utf-8\r\n"
                                       "Content-Transfer-Encoding: quoted-printable\r\n"
                                       "\r\n"
                                       "<p>Gr=C3=BC=C3=9Fe &amp; Dank</p>\n"
                                       "--b\r\n"
                                       "Content-Type: image/png\r\n"
                                       "Content-Disposition: attachment; filename=\"Logo.png\"\r\n"
                                       "Content-Transfer-Encoding: base64\r\n"
                                       "\r\n" +
                                           png +
                                           "\n"
                                           "--b--\r\n")},
        {"BigMailReadFromDisk", BigMail()},
    };
}

// The body text (empty when the mail has none) and the attachments' names and bytes.
struct Reading {
    // For an HTML body both sides hold the text HtmlToText makes of it, not the markup.
    std::string body;
    // Name and bytes per attachment in the order each side lists them; the test pairs them by
    // position, so both readings must also agree on order.
    std::vector<std::pair<std::string, std::string>> attachments;
};

// Two hex digits make one byte, "41ff" giving 'A' then 0xFF, so any byte, NUL and invalid UTF-8
// included, gets through the JSON file. A trailing odd digit is dropped by the i + 1 < size test,
// and an empty string gives no bytes.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Python's reading; an HTML body goes through the store's HTML reader, as the
// store's own does.
Reading PythonReading(const TempFolder& folder, const fs::path& mail) {
    const fs::path output = folder / "python.json";
    const fs::path log = folder / "python.log";
    // Runs the reference script with the output path and the mail path as arguments, both macros
    // coming from the build, and sends the child's output to python.log so a failure can show it.
    ChildProcess python({QV_PYTHON3, QV_SOURCE_DIR "/tests/unit/david/mime_reference.py",
                         output.string(), mail.string()},
                        OutputToFile{log, {}});
    // Waits at most one minute; an exit code other than 0 becomes an exception carrying the log,
    // so the test fails with Python's own message instead of a later JSON parse error.
    const auto exitCode = python.Wait(std::chrono::minutes(1));
    if (exitCode != 0)
        throw std::runtime_error("mime_reference.py failed: " + ReadFile(log));
    // The JSON has "body" (hex, or null), "html" (whether that body is HTML) and "attachments", an
    // array of [name, hex bytes] pairs in the script's order.
    const auto json = nlohmann::json::parse(ReadFile(output));
    Reading reading;
    if (!json["body"].is_null()) {
        const std::string text = FromHex(json["body"].get<std::string>());
        // With both sides going through the same converter, a difference found here comes from
        // reading the MIME structure and decoding, not from turning HTML into text.
        reading.body = json["html"].get<bool>() ? dvstore::HtmlToText(text) : text;
    }
    for (const auto& attachment : json["attachments"])
        reading.attachments.emplace_back(attachment[0].get<std::string>(),
                                         FromHex(attachment[1].get<std::string>()));
    return reading;
}

// The store's reading, as the import takes it: the body text of GetInfos and
// the files ExtractAttachments writes.
Reading StoreReading(const TempFolder& folder) {
    // The store's root is folder/david, where the test wrote the mail; the other arguments are
    // passed as they stand.
    TDvApiWrapper david(DvStoreBackendFactory(
        {(folder / "david").string(), "demo", (folder / "export").string(), false}));
    // Lists the "Eingang" folder, which holds just mail.eml, so the single item has index 0 for
    // GetInfos and ExtractAttachments; a Count other than 1 is recorded as a failure, but the
    // reading goes on.
    david.FillItemList("Eingang", -1, "");
    EXPECT_EQ(david.Count(), 1);
    TDvObjInfos infos;
    std::string error;
    // GetInfos fills BodyText; on failure `error` holds the reason, printed with the failed
    // expectation.
    EXPECT_TRUE(david.GetInfos(0, infos, error)) << error;
    Reading reading{infos.BodyText, {}};
    const fs::path extracted = folder / "extracted";
    fs::create_directories(extracted);
    TDvObjInfos files;
    // Writes the attachments into folder/extracted and lists their paths in files.FileNames. A
    // false result passes only with the "no attachments" message, so an attachment-less mail reads
    // as an empty list, and the size check in the test compares that with Python's.
    if (!david.ExtractAttachments(0, files, error, extracted.string(), ""))
        EXPECT_EQ(error, "Fehler, keine Anhänge vorhanden.");
    else
        EXPECT_EQ(error, "");
    // Only the last path component is kept, as the name compared with Python's; the bytes are read
    // back from disk, so they are what the import would find there.
    for (const auto& file : files.FileNames)
        reading.attachments.emplace_back(fs::path(file).filename().string(), ReadFile(file));
    return reading;
}

// Where two byte strings part, in words; empty when they are equal.
std::string Difference(const std::string& expected, const std::string& actual) {
    // Equal strings give "", which every caller expects, so a passing comparison prints nothing
    // and a failing one prints the returned text.
    if (expected == actual)
        return {};
    // The four-iterator std::mismatch stops at the shorter end, so when one string is a prefix of
    // the other `at` is the shorter length: "abc" against "abcde" gives 3.
    const auto at = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
        expected.begin());
    // A window starting up to 40 bytes before the difference and 80 bytes long: at = 100 shows
    // bytes 60 to 139 of both, at = 10 shows bytes from 0. Since `at` is at most the shorter size,
    // `from` never exceeds either size and substr cannot throw.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return std::to_string(actual.size()) + " bytes instead of " + std::to_string(expected.size()) +
           ", first difference at byte " + std::to_string(at) + ": expected \"" +
           expected.substr(from, 80) + "\", got \"" + actual.substr(from, 80) + "\"";
}

class MimeExact : public ::testing::TestWithParam<MailCase> {};

} // namespace

TEST_P(MimeExact, ExtractsWhatPythonReads) {
    const TempFolder folder("qv_mime");
    // Lays out the store tree StoreReading opens: david/Clients/Windows here, and the archive's
    // Eingang folder with the mail below.
    fs::create_directories(folder / "david/Clients/Windows");
    // Python reads this same file by path, so both sides see identical bytes.
    const fs::path mail = folder / "david/archive/Eingang/mail.eml";
    WriteFile(mail, GetParam().mail);

    const Reading python = PythonReading(folder, mail);
    const Reading store = StoreReading(folder);

    // Difference keeps the failure message short for big bodies and points at the first differing
    // byte.
    EXPECT_EQ(Difference(python.body, store.body), "") << "body text";
    // ASSERT ends the test on differing counts, so the loop never indexes past the shorter vector.
    ASSERT_EQ(store.attachments.size(), python.attachments.size());
    for (std::size_t i = 0; i < python.attachments.size(); ++i) {
        // Names are compared by position, so attachments listed in another order fail here even if
        // the names are the same.
        EXPECT_EQ(store.attachments[i].first, python.attachments[i].first);
        EXPECT_EQ(Difference(python.attachments[i].second, store.attachments[i].second), "")
            << python.attachments[i].first;
    }
}

// One test per corpus entry, named from MailCase::name; googletest accepts only letters, digits
// and underscores in such names, and they must be unique. Corpus() runs once when the suite is
// instantiated, building BigMail's 1.2 MB then.
INSTANTIATE_TEST_SUITE_P(Corpus, MimeExact, ::testing::ValuesIn(Corpus()),
                         [](const auto& info) { return std::string(info.param.name); });
