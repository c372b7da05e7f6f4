/*
 * Runs one David session over a backend: Create gets the backend, logs in, loads the client
 * library and reads the marker names, and Destroy releases all of it in a fixed order.
 * FillItemList opens a folder and builds the element list, either as entry numbers into a listing
 * whose items stay put or as held element objects; every method that takes an index resolves it
 * through ValidIndex and ElementAt against that list. Folder lookups go through Account(), which
 * throws while there is no login, and the public methods turn such failures into false, nullptr or
 * an error text.
 */
#include "david/U_DvApiWrapper.h"

#include "common/ParseInteger.h"
#include "common/PathText.h"
#include "common/TextCase.h"
#include "common/U_misc.h"
#include "david/DvFiles.h"
#include "david/DvGuard.h"
#include "david/DvMarkerFile.h"
#include "david/DvPlaceholders.h"
#include "david/DvText.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

namespace qv {

namespace {

constexpr std::string_view kEventSource = "qv_PostWatch";
// The file of the David Windows client that names the markers, below DavidRoot.
const std::vector<std::string> kMarkerFile = {"Clients", "Windows", "tobit!.ger"};

// Every folder path given to the account by FillItemList, FolderExists and MoveElement goes with
// one NUL character appended; GetArchive passes its name unchanged.
std::string WithNul(const std::string& path) {
    return path + std::string(1, '\0');
}

// The marker number of a marker text: empty or non-numeric text is 0.
std::int64_t MarkerNumber(const std::string& myMarker) {
    // The text is trimmed, parsed as a 32-bit integer and widened; e.g. " 12 " gives 12 and ""
    // gives 0, which AppendListed treats as no marker filter.
    return ParseInteger<std::int32_t>(TrimText(myMarker)).value_or(0);
}

// The whole file; throws DvError when it cannot be read.
std::string ReadMarkerFile(const std::string& file) {
    std::ifstream in(PathFromText(file), std::ios::binary);
    if (!in)
        throw DvError("Die Datei " + file + " kann nicht gelesen werden.");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TDvApiWrapper::TDvApiWrapper(const DvBackendFactory& factory) {
    Create(factory);
}

TDvApiWrapper::~TDvApiWrapper() {
    Destroy();
}

void TDvApiWrapper::Create(const DvBackendFactory& factory) {
    fisRunning_ = false;
    try {
        FItemList.clear();
        positions_.clear();
        FMarker.clear();
        backend_ = factory ? factory() : nullptr;
        if (!backend_)
            throw DvError("Es ist kein David-Zugang eingerichtet.");
        FApp = backend_->CreateApplication();
        if (!FApp)
            throw DvError("Das David-Objekt konnte nicht erzeugt werden.");
        FApp->SetLoginOptions(1);
        FAccount = FApp->Logon("AUTH");
        if (!FAccount)
            throw DvError("Die Anmeldung bei David ist fehlgeschlagen.");

        std::string lastError;
        // A library that fails to load keeps the login but leaves isRunning() false and the
        // markers empty; the reason goes to StartError and the event log.
        if (!backend_->LoadClientLibrary(lastError)) {
            startError_ = lastError;
            WriteEventLog(std::string(kEventSource),
                          "Fehler in TDvApiWrapper.Create, LastError: " + lastError,
                          EventKind::Error, 0);
            return;
        }
        libraryLoaded_ = true;
        fisRunning_ = true;
        // The marker file is looked up below DavidRoot; when it is not found, ReadMarkers gets an
        // empty path and the list stays empty. A file found but unreadable throws, so the catch
        // below ends the login.
        const std::string root = IncludeTrailingPathDelimiter(FAccount->DavidRoot());
        const auto markerFile = ResolveNoCase(PathFromText(root), kMarkerFile);
        ReadMarkers(markerFile ? TextOfPath(*markerFile) : std::string());
    } catch (...) {
        FApp.reset();
        FAccount.reset();
        startError_ = CurrentErrorText();
        WriteEventLog(std::string(kEventSource), "Fehler in TDvApiWrapper.Create: " + startError_,
                      EventKind::Error, 0);
    }
}

// Releases in a fixed order: list and listing, the login after Logoff, the application, the client
// library, and the backend last. Errors from Logoff and unloading are swallowed so each later step
// still runs.
void TDvApiWrapper::Destroy() {
    FItemList.clear();
    positions_.clear();
    entries_.reset();
    FMarker.clear();
    FArchiv.reset();
    if (FAccount) {
        try {
            FAccount->Logoff();
        } catch (...) {
            // The session ends anyway; the remaining steps must still run.
        }
    }
    FAccount.reset();
    FApp.reset();
    if (libraryLoaded_ && backend_) {
        try {
            backend_->UnloadClientLibrary();
        } catch (...) {
        }
        libraryLoaded_ = false;
    }
    backend_.reset();
}

void TDvApiWrapper::ReadMarkers(const std::string& file) {
    FMarker.clear();
    std::error_code ec;
    // No path or no regular file leaves the marker list empty without error; the error_code form
    // keeps is_regular_file from throwing.
    if (file.empty() || !std::filesystem::is_regular_file(PathFromText(file), ec))
        return;
    FMarker = ParseMarkerNames(ReadMarkerFile(file));
}

IDvAccount& TDvApiWrapper::Account() const {
    if (!FAccount)
        throw DvError("Es besteht keine Verbindung zu David.");
    return *FAccount;
}

bool TDvApiWrapper::ValidIndex(std::int32_t index) const {
    return index >= 0 && index < Count();
}

std::shared_ptr<IDvElement> TDvApiWrapper::ElementAt(std::int32_t index) const {
    const auto at = static_cast<std::size_t>(index);
    // With a kept listing the position maps to an entry number and the element is fetched anew;
    // otherwise FItemList holds it at the same position. Both at() calls throw std::out_of_range
    // outside the list.
    auto element = entries_ ? entries_->Item(positions_.at(at)) : FItemList.at(at);
    if (!element)
        throw DvError("Das Element ist nicht verfügbar.");
    return element;
}

void TDvApiWrapper::FillItemList(const std::string& FolderPath, std::int32_t myDvFilter,
                                 const std::string& myMarker) {
    // All list state is reset first, so an empty path or an unknown folder leaves an empty list
    // with Count() 0.
    FItemList.clear();
    positions_.clear();
    entries_.reset();
    listingNotes_.clear();
    if (FolderPath.empty())
        return;
    try {
        auto archive = Account().GetArchive(WithNul(FolderPath));
        if (!archive)
            return;
        FArchiv = std::move(archive);
        const auto entries = FArchiv->GetArchiveEntries(myDvFilter);
        listingNotes_ = FArchiv->ListingNotes();
        // Only a listing whose items stay put is kept; AppendListed then records entry numbers
        // alone and FItemList stays empty.
        if (entries->ItemsStayPut())
            entries_ = entries;
        const std::int64_t marker = MarkerNumber(myMarker);
        const std::int32_t count = entries->Count();
        for (std::int32_t i = 0; i < count; ++i)
            AppendListed(*entries, i, marker, FolderPath);
    } catch (...) {
        // The list keeps what was appended before the error.
    }
}

// Appends element `index` when its marker matches. An element that cannot be
// read is reported and left out; the others are still listed. Where the
// listing tells the marker, the element itself is not looked at here.
void TDvApiWrapper::AppendListed(IDvEntries& entries, std::int32_t index, std::int64_t marker,
                                 const std::string& FolderPath) {
    try {
        std::shared_ptr<IDvElement> element;
        // The listing's own SymNumber spares fetching the element; e.g. with marker 3, an entry
        // whose listed SymNumber is 5 is skipped without any element call.
        std::optional<DvVariant> symNumber = entries.ListedSymNumber(index);
        if (!symNumber) {
            element = entries.Item(index);
            symNumber = element->Fields()->Item("SymNumber")->Value();
        }
        if (marker != 0 && !symNumber->Equals(marker))
            return;
        // Without a kept listing the element object is held, fetched now unless the marker check
        // already did, so FItemList and positions_ grow in step.
        if (!entries_)
            FItemList.push_back(element ? std::move(element) : entries.Item(index));
        positions_.push_back(index);
    } catch (...) {
        listingNotes_.push_back("Übersprungen: Das Element Nr. " + std::to_string(index + 1) +
                                " im Ordner \"" + FolderPath +
                                "\" kann nicht gelesen werden: " + CurrentErrorText());
    }
}

std::int32_t TDvApiWrapper::Count() const {
    return static_cast<std::int32_t>(positions_.size());
}

std::shared_ptr<IDvArchive> TDvApiWrapper::GetArchive(const std::string& ArchiveName) {
    try {
        return Account().GetArchive(ArchiveName);
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<IDvArchive> TDvApiWrapper::GetSpecialArchive(std::int32_t DvArchive) {
    try {
        // Copied because the account takes the number by reference and may rewrite it; the
        // rewritten value is dropped here.
        std::int32_t number = DvArchive;
        return Account().GetSpecialArchive(number);
    } catch (...) {
        return nullptr;
    }
}

bool TDvApiWrapper::DeleteElement(std::int32_t index, std::string& ErrStr) {
    ErrStr.clear();
    if (!ValidIndex(index)) {
        ErrStr = "Ungültiger Index: " + std::to_string(index) + " in DeleteElement.";
        return false;
    }
    // The index is checked first so an invalid one gets its own message; after the delete the
    // position stays in the list, since only FillItemList changes it.
    return Guarded(ErrStr, "Fehler in DeleteElement. Meldung: ", [&] {
        ElementAt(index)->Delete();
        return true;
    });
}

bool TDvApiWrapper::FolderExists(const std::string& FolderPath) {
    if (FolderPath.empty())
        return false;
    try {
        return Account().GetArchive(WithNul(FolderPath)) != nullptr;
    } catch (...) {
        return false;
    }
}

bool TDvApiWrapper::MoveElement(std::int32_t index, const std::string& DestFolder,
                                std::string& ErrStr) {
    ErrStr.clear();
    if (!ValidIndex(index)) {
        ErrStr = "Fehler, der angegebene Index ist ungültig.";
        return false;
    }
    std::shared_ptr<IDvElement> element;
    if (!Guarded(ErrStr, "Fehler in MoveElement. Meldung: ", [&] {
            element = ElementAt(index);
            return true;
        }))
        return false;
    return MoveElement(element, DestFolder, ErrStr);
}

bool TDvApiWrapper::MoveElement(const std::shared_ptr<IDvElement>& tItem,
                                const std::string& DestFolder, std::string& ErrStr) {
    ErrStr.clear();
    if (DestFolder.empty()) {
        ErrStr = "Fehler, es wurde kein Zielverzeichnis angegeben.";
        return false;
    }
    return Guarded(ErrStr, "Fehler in MoveElement. Meldung: ", [&] {
        const auto target = Account().GetArchive(WithNul(DestFolder));
        if (!target)
            throw DvError("Der Ordner \"" + DestFolder + "\" wurde nicht gefunden.");
        if (!tItem)
            throw DvError("Das Element ist nicht verfügbar.");
        tItem->Transfer(*target);
        return true;
    });
}

bool TDvApiWrapper::DeleteTobitItem(std::int32_t index) {
    try {
        if (!ValidIndex(index))
            return false;
        ElementAt(index)->Delete();
        return true;
    } catch (...) {
        return false;
    }
}

std::int32_t TDvApiWrapper::MarkerCount() const {
    return static_cast<std::int32_t>(FMarker.size());
}

std::string TDvApiWrapper::getMarkerValue(std::int32_t FlagNo) const {
    // E.g. with 5 markers, FlagNo 7 or -1 returns "7" or "-1" rather than a name.
    if (FlagNo < 0 || FlagNo >= MarkerCount())
        return std::to_string(FlagNo);
    return FMarker[static_cast<std::size_t>(FlagNo)];
}

std::string TDvApiWrapper::UserDirFromEv(const std::string& FullPath, const std::string& UserPath) {
    const auto matched = StartsWithNoCase(FullPath, kUserDirPlaceholder);
    if (!matched)
        return FullPath;
    return UserPath + FullPath.substr(*matched);
}

std::string TDvApiWrapper::UserDirToEv(const std::string& FullPath, const std::string& UserPath) {
    if (UserPath.empty())
        return FullPath;
    const auto matched = StartsWithNoCase(FullPath, UserPath);
    if (!matched)
        return FullPath;
    return std::string(kUserDirPlaceholder) + FullPath.substr(*matched);
}

} // namespace qv
