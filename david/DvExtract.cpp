// Message extraction of TDvApiWrapper: info fields of an element, the element
// as a file (.eml or .tif) and its attachments as files.

#include "common/DateTime.h"
#include "common/PathText.h"
#include "common/U_misc.h"
#include "common/Utf.h"
#include "common/platform/FileCopy.h"
#include "david/DvFiles.h"
#include "david/DvGuard.h"
#include "david/DvText.h"
#include "david/FileNameFilter.h"
#include "david/U_DvApiWrapper.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace qv {

namespace {

namespace fs = std::filesystem;

// Used in place of an empty subject, both as Betreff and as the file stem.
constexpr std::string_view kNoSubject = "NoSubject";
constexpr std::string_view kInvalidIndex = "Fehler, der angegebene Index ist ungültig.";
constexpr std::string_view kFaxNotCopied = "Das Fax konnte nicht kopiert werden.";
// Name of an attachment whose file name leaves nothing usable.
constexpr std::string_view kUnnamedAttachment = "Anhang";
// The longest file name (in bytes) the file systems in use accept.
constexpr std::size_t kMaxFileNameBytes = 255;
// Characters that no path may hold (besides control characters).
constexpr std::string_view kInvalidPathChars = "\"<>|";
// ErrorNo values of elements that count as received without error.
constexpr std::int64_t kFirstAcceptedStatus = 72;
// ExtractElement accepts ErrorNo 0 or any value from kFirstAcceptedStatus to kLastAcceptedStatus
// inclusive; SaveTobitItemToFolder accepts only 0.
constexpr std::int64_t kLastAcceptedStatus = 79;
// Flags that ItemFromID takes when the system fetches an element afresh.
constexpr std::int32_t kItemFromIdFlags = 34;

bool FileExists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as taken. An error
    // leaves a status that reports the path as absent.
    return fs::exists(fs::symlink_status(PathFromText(path), ec));
}

// `stem` + `suffix`, the stem cut (at a character boundary) so that the name
// fits into a file system's limit for one name.
std::string FittedName(const std::string& stem, const std::string& suffix) {
    // Lengths are in bytes. Example: a 300-byte stem with ".eml" gets room 251; the stem is cut to
    // at most 251 bytes and the name stays within 255. A suffix of 255 bytes or more leaves no
    // room, and the stem is dropped.
    if (stem.size() + suffix.size() <= kMaxFileNameBytes)
        return stem + suffix;
    const std::size_t room =
        suffix.size() < kMaxFileNameBytes ? kMaxFileNameBytes - suffix.size() : 0;
    return Utf8PrefixBytes(stem, room) + suffix;
}

// stem + ext in `folder` made safe for every system, or stem + k + ext for the smallest k = 0, 1,
// 2, ... that is not taken yet.
std::string FirstFreeName(const std::string& folder, const std::string& stem,
                          const std::string& ext) {
    // The unnumbered name is tried first; k = 0 is tried only once that is taken. Example: with
    // "Report.eml" and "Report0.eml" present, the loop yields "Report1.eml". The number counts
    // toward the length limit, so a long stem is cut shorter as k gains digits.
    std::string name = SafeFileName(FittedName(stem, ext));
    for (std::int64_t k = 0; FileExists(ConfinedPath(folder, name)); ++k)
        name = SafeFileName(FittedName(stem, std::to_string(k) + ext));
    return name;
}

// Types other than e-mail and fax get no extension.
std::string ExtensionOfType(std::int32_t type) {
    switch (type) {
    case kDvTypeEMail:
        return ".eml";
    case kDvTypeFax:
        return ".tif";
    default:
        return {};
    }
}

// The full path an element of `type` with `subject` is written to in `folder`.
std::string ElementTarget(const std::string& folder, const std::string& subject,
                          std::int32_t type) {
    // Characters unfit for a file name are replaced first; a subject that leaves nothing falls
    // back to kNoSubject.
    std::string base = ReplaceInvalidFileChars(subject, true);
    if (base.empty())
        base = kNoSubject;
    return ConfinedPath(folder, FirstFreeName(folder, base, ExtensionOfType(type)));
}

// The attachment's own file name reduced to its last component and made safe:
// a name that leaves nothing usable gets a neutral name, and a name holding
// characters no path may hold is refused.
std::string AttachmentBaseName(const std::string& fileName) {
    // Only the part after the last backslash, slash or colon is kept. For example, "C:\dir\a.pdf"
    // gives "a.pdf" and "../x.pdf" gives "x.pdf", so only one name component remains.
    const auto cut = fileName.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
    // An empty name, "." or ".." (for example from a name ending in a slash) becomes
    // kUnnamedAttachment.
    if (!IsPlainFileName(name))
        name = kUnnamedAttachment;
    // Control characters and kInvalidPathChars are not replaced but thrown as DvError, which ends
    // the caller's attachment loop at this attachment. The message shows the name with invalid
    // characters replaced.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 32 ||
            kInvalidPathChars.find(c) != std::string_view::npos)
            throw DvError("Ungültige Zeichen im Dateinamen: " +
                          ReplaceInvalidFileChars(name, true));
    }
    return name;
}

// The attachment's file name in `folder`, numbered when the name is taken.
std::string AttachmentName(const std::string& folder, const std::string& fileName) {
    const std::string name = AttachmentBaseName(fileName);
    // The name is split at the last dot so the number goes before the extension. Example:
    // "a.b.pdf" gives stem "a.b" and ext ".pdf", and a taken name becomes "a.b0.pdf". A name
    // without a dot gets its number at the end.
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    return FirstFreeName(folder, stem, ext);
}

DvVariant FieldValue(IDvFields& fields, const char* name) {
    return fields.Item(name)->Value();
}

// Copies the element's fax image to `target` (replacing a file there) and
// checks the copy; on failure the text names the reason and no partial file
// remains.
bool CopyFax(IDvFields& fields, const std::string& target, std::string& ErrStr) {
    // The fax image is read from the path in the Filename field with ".001" appended.
    const std::string source = FieldValue(fields, "Filename").AsText() + ".001";
    const auto copied = platform::CopyFileVerified(source, target, platform::CopyAccess::OwnerOnly,
                                                   platform::CopyDurability::Scratch);
    if (copied.Ok())
        return true;
    // The text is kFaxNotCopied followed by the copy's own reason.
    ErrStr = std::string(kFaxNotCopied) + " " + copied.text;
    return false;
}

// `Typ`, `An`, `CC` and `BCC` of an e-mail or a fax; other kinds leave them.
void FillTypeAndRecipients(std::int32_t type, IDvFields& fields, TDvObjInfos& eMailI) {
    // The recipient comes from the To list first, then falls back to SRTo and then to RoutingID
    // when the earlier one is empty.
    if (type == kDvTypeEMail) {
        eMailI.Typ = "eMail";
        eMailI.An = TDvApiWrapper::AddressListToText(FieldValue(fields, "To"));
        if (eMailI.An.empty())
            eMailI.An = FieldValue(fields, "SRTo").AsText();
        if (eMailI.An.empty())
            eMailI.An = FieldValue(fields, "RoutingID").AsText();
        // CC and BCC come only from their address lists, with no fallback.
        eMailI.CC = TDvApiWrapper::AddressListToText(FieldValue(fields, "Cc"));
        eMailI.BCC = TDvApiWrapper::AddressListToText(FieldValue(fields, "Bcc"));
    }
    // A fax has no address lists: An comes from SRTo or RoutingID, and CC and BCC keep their
    // earlier values.
    if (type == kDvTypeFax) {
        eMailI.Typ = "Fax";
        eMailI.An = FieldValue(fields, "SRTo").AsText();
        if (eMailI.An.empty())
            eMailI.An = FieldValue(fields, "RoutingID").AsText();
    }
}

std::string StatusDate(IDvFields& fields) {
    // Datum and Zeit both come from StatusTime, formatted with the short date and long time
    // formats.
    return FormatDateTime(ShortDateFormat(), FieldValue(fields, "StatusTime").AsDateTime());
}

std::string StatusTime(IDvFields& fields) {
    return FormatDateTime(LongTimeFormat(), FieldValue(fields, "StatusTime").AsDateTime());
}

} // namespace

std::string TDvApiWrapper::AddressListToText(const DvVariant& value) {
    std::string result;
    // Array members are joined with kPilcrow between them; members "a" and "b" give "a", kPilcrow,
    // "b", with no separator at either end.
    if (value.IsArray()) {
        for (const auto& member : value.AsArray()) {
            if (!result.empty())
                result += kPilcrow;
            result += member;
        }
        return result;
    }
    try {
        std::string text = value.AsText();
        // CRLF breaks become kPilcrow first, so text with either kind of break splits the same
        // way.
        for (auto pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos))
            text.replace(pos, 2, kPilcrow);
        const auto lines = SplitString(text, kPilcrow);
        // When splitting yields nothing, the text is returned after the CRLF replacement.
        if (lines.empty())
            return text;
        for (const auto& line : lines) {
            std::string entry = line;
            const auto lt = line.find('<');
            const auto gt = line.find('>');
            // "Name <addr>" is reduced to addr, so "x <a@b>" gives "a@b". The first '<' and the
            // first '>' are used. A '>' before the '<' empties the entry, and a line without both
            // brackets stays whole.
            if (lt != std::string::npos && gt != std::string::npos)
                entry = gt < lt ? std::string() : line.substr(lt + 1, gt - lt - 1);
            // The separator is placed by comparing against the first line's address. Even an empty
            // first entry therefore keeps later entries in place; "<>" and "b" give an empty
            // entry, kPilcrow, "b".
            if (&line != &lines.front())
                result += kPilcrow;
            result += entry;
        }
    } catch (...) {
        // The result stays as far as it got.
    }
    return result;
}

void TDvApiWrapper::FillElementInfos(IDvElement& element, IDvFields& fields, TDvObjInfos& eMailI,
                                     bool trimSender) {
    FillTypeAndRecipients(element.Type(), fields, eMailI);
    eMailI.Datum = StatusDate(fields);
    const std::string sender = FieldValue(fields, "SRFrom").AsText();
    eMailI.Von = trimSender ? TrimText(sender) : sender;
    eMailI.Zeit = StatusTime(fields);
    eMailI.Port = FieldValue(fields, "ActLine").AsText();
    eMailI.contentKey = fields.ContentKey();
}

bool TDvApiWrapper::GetInfos(std::int32_t index, TDvObjInfos& eMailI, std::string& ErrStr) {
    ErrStr.clear();
    // An invalid index sets kInvalidIndex as the text and returns false.
    if (!ValidIndex(index)) {
        ErrStr = kInvalidIndex;
        return false;
    }
    return Guarded(ErrStr, "Fehler in GetInfos. Meldung: ", [&] {
        const auto held = ElementAt(index);
        IDvElement& element = *held;
        // All fields of one call come from one look at the element's files.
        const auto fields = element.Fields();
        FillElementInfos(element, *fields, eMailI, true);
        eMailI.Comment = FieldValue(*fields, "Comment").AsText();
        // The subject is trimmed, and an empty or all-blank subject becomes kNoSubject.
        // SaveFileName is derived from that result.
        eMailI.Betreff = TrimText(element.Subject());
        if (eMailI.Betreff.empty())
            eMailI.Betreff = kNoSubject;
        eMailI.SaveFileName = ReplaceInvalidFileChars(eMailI.Betreff, true);
        eMailI.BodyText = FieldValue(*fields, "Content").AsText();
        return true;
    });
}

bool TDvApiWrapper::ExtractElement(std::int32_t index, TDvObjInfos& eMailI, std::string& ErrStr,
                                   const std::string& TempSaveFolder) {
    ErrStr.clear();
    if (!ValidIndex(index))
        return false;
    return Guarded(ErrStr, "Fehler in ExtractElement. Meldung: ", [&] {
        const auto held = ElementAt(index);
        IDvElement& element = *held;
        const auto fields = element.Fields();
        const std::int64_t errorNo = FieldValue(*fields, "ErrorNo").AsInteger();
        // Example: ErrorNo 0, 72 or 79 lets the element through, while 71 or 80 stops it with a
        // message naming the number.
        if (errorNo != 0 && (errorNo < kFirstAcceptedStatus || errorNo > kLastAcceptedStatus)) {
            ErrStr = "Der Status gibt einen Fehler an. ErrorNo: " + std::to_string(errorNo);
            return false;
        }
        const std::int32_t type = element.Type();
        if (type == kDvTypeEMail) {
            const std::string target = ElementTarget(TempSaveFolder, element.Subject(), type);
            if (!FArchiv)
                throw DvError("Es ist kein Ordner geöffnet.");
            // The element is fetched again by its ID from the open folder, and that fresh object
            // is exported rather than the one from ElementAt.
            const auto fresh = FArchiv->ItemFromID(element.ID(), kItemFromIdFlags);
            if (!fresh)
                throw DvError("Das Element wurde im Ordner nicht gefunden.");
            std::string exportError;
            // Success needs both a true result and an empty text; a true result that comes with a
            // message still fails.
            if (SaveAsEML(*fresh, target, exportError) && exportError.empty()) {
                eMailI.FileNames.push_back(target);
                return true;
            }
            ErrStr = exportError;
            return false;
        }
        if (type == kDvTypeFax) {
            const std::string target = ElementTarget(TempSaveFolder, element.Subject(), type);
            if (!CopyFax(*fields, target, ErrStr))
                return false;
            eMailI.FileNames.push_back(target);
            return true;
        }
        // Any other element type returns false without a message.
        return false;
    });
}

bool TDvApiWrapper::SaveAsEML(IDvElement& element, const std::string& FileName,
                              std::string& ErrorText) {
    ErrorText.clear();
    try {
        // Every failure ends in ErrorText and false; exceptions from the backend or the exporter
        // are caught below and become the text.
        if (!backend_)
            throw DvError("Es ist kein David-Zugang eingerichtet.");
        std::string written;
        {
            const auto exporter = backend_->CreateMailExporter();
            if (!exporter)
                throw DvError("Die Komponente für den eMail-Export ist nicht verfügbar.");
            written = exporter->SaveAsEml(element);
        }
        constexpr std::string_view kNoFile = "Fehler in SaveAsEML. Es wurde keine Datei erstellt.";
        if (written.empty()) {
            ErrorText = kNoFile;
            return false;
        }
        std::string reason;
        // Rename within a volume, or copy and delete across volumes.
        if (MoveFileAcrossVolumes(PathFromText(written), PathFromText(FileName), reason))
            return true;
        // Only a failed move asks whether the export made a file at all.
        if (!FileExists(written)) {
            ErrorText = kNoFile;
            return false;
        }
        ErrorText = "Fehler, die Datei: " + written + " konnte nicht nach: " + FileName +
                    " verschoben werden. " + reason;
        // The exported file is removed after a failed move, so it does not stay where the exporter
        // wrote it.
        std::error_code ec;
        fs::remove(PathFromText(written), ec);
        return false;
    } catch (...) {
        ErrorText = CurrentErrorText();
        return false;
    }
}

bool TDvApiWrapper::ExtractAttachments(std::int32_t index, TDvObjInfos& eMailI, std::string& ErrStr,
                                       const std::string& TempSaveFolder,
                                       const std::string& FilterRegeEx) {
    ErrStr.clear();
    if (!ValidIndex(index)) {
        ErrStr = kInvalidIndex;
        return false;
    }
    return Guarded(ErrStr, "Fehler in ExtractAttachments. Meldung: ", [&] {
        const auto attachments = ElementAt(index)->Attachments();
        const std::int32_t count = attachments->Count();
        // No attachments at all is an error with a message. Attachments that are all filtered out
        // return false with no message.
        if (count <= 0) {
            ErrStr = "Fehler, keine Anhänge vorhanden.";
            return false;
        }
        std::optional<FileNameFilter> filter;
        if (!FilterRegeEx.empty())
            filter.emplace(FilterRegeEx);
        bool written = false;
        for (std::int32_t i = 0; i < count; ++i) {
            const auto attachment = attachments->Item(i);
            // The free name is chosen before the filter is applied, so the filter sees the
            // numbered name; with "a.pdf" present it sees "a0.pdf".
            const std::string name = AttachmentName(TempSaveFolder, attachment->FileName());
            if (filter && !filter->Matches(name))
                continue;
            attachment->CopyOut(TempSaveFolder, name);
            const std::string path = ConfinedPath(TempSaveFolder, name);
            // A size above zero counts as written. A size of zero records a message but later
            // attachments go on, and only the last such message remains. Any other size is passed
            // over without a message.
            const std::int64_t size = GetFileSizeByName(path);
            if (size > 0) {
                eMailI.FileNames.push_back(path);
                written = true;
            } else if (size == 0) {
                ErrStr = "Fehler, die Datei: " + path + " hat eine Dateigröße von 0KB.";
            }
        }
        // True when at least one file was written, even if ErrStr also holds a zero-size message.
        return written;
    });
}

bool TDvApiWrapper::SaveTobitItemToFolder(const std::string& DestFolder, std::int32_t index,
                                          TDvObjInfos& eMailI, std::string& ErrStr) {
    ErrStr.clear();
    if (!ValidIndex(index)) {
        ErrStr = "Index ausserhalb des gültigen bereiches";
        return false;
    }
    try {
        const auto held = ElementAt(index);
        IDvElement& element = *held;
        const auto fields = element.Fields();
        // The info fields are filled before any check, so the caller has them even when the status
        // or type check returns false.
        FillElementInfos(element, *fields, eMailI, false);
        const std::string subject = element.Subject();
        // Betreff is cut with Utf8Prefix to 255, while the file name is built from the uncut
        // subject.
        eMailI.Betreff = Utf8Prefix(subject.empty() ? kNoSubject : subject, 255);
        // Only ErrorNo 0 passes here, unlike the range ExtractElement accepts.
        if (FieldValue(*fields, "ErrorNo").AsInteger() != 0) {
            ErrStr = "Kein gültiger Status.";
            return false;
        }
        const std::int32_t type = element.Type();
        if (type != kDvTypeEMail && type != kDvTypeFax) {
            ErrStr = "Element ist keine eMail und kein Fax.";
            return false;
        }
        const std::string target = ElementTarget(DestFolder, subject, type);
        // FilePath is set before writing, so it names the target even when the write fails.
        eMailI.FilePath = target;
        if (type == kDvTypeEMail)
            return SaveAsEML(element, target, ErrStr) && ErrStr.empty();
        return CopyFax(*fields, target, ErrStr);
    } catch (...) {
        ErrStr = CurrentErrorText();
        return false;
    }
}

std::shared_ptr<IDvAttachment>
TDvApiWrapper::GetAttachment(const std::shared_ptr<IDvElement>& tItem, std::uint16_t aktAnhang) {
    try {
        // A null element or any thrown error gives nullptr; aktAnhang is used as the index
        // unchanged.
        return tItem ? tItem->Attachments()->Item(aktAnhang) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace qv
