/*
 * Turns the David store below a test folder into the archive file that the COM double serves to
 * the Windows service, and afterwards does to the store's files what the service did to that
 * archive. WriteDavidDouble opens the store through the DvStore backend and walks each top folder
 * of store/archive recursively with DoubleFolder and DoubleElement, copying e-mail attachments out
 * into a files folder. It returns the ids it wrote. ApplyDavidDouble reads the archive file back
 * and maps each id to the folder now holding it. It then moves or deletes the element's file and
 * its .dvinfo sidecar, so it needs the set returned by WriteDavidDouble for the same store.
 */
#include "tests/integration/service/DavidDouble.h"

#include "common/platform/FileNames.h"
#include "david/store/DvStore.h"
#include "tests/support/ComDoubleIds.h"
#include "tests/support/DavidDoubleArchive.h"
#include "tests/support/FileContent.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace qv::test {
namespace fs = std::filesystem;

// The header declares these extern so that other files see the same identifiers the doubles use,
// without including the doubles' id header.
const char* const kMailExportDoubleClassId = doubles::kEmlExportClassIdText;
const char* const kMailExportDoubleInterfaceId = doubles::kEmlExportInterfaceIdText;

namespace {

// The fields the service reads of an element.
const char* const kFieldNames[] = {"SymNumber", "To",         "SRTo",    "RoutingID", "Cc",
                                   "Bcc",       "StatusTime", "SRFrom",  "ActLine",   "Comment",
                                   "Content",   "ErrorNo",    "Filename"};

// generic_string always separates with '/', so folder texts and element ids look the same on every
// platform, and ApplyDavidDouble can compare them as paths.
std::string FolderText(const fs::path& relative) {
    return relative.generic_string();
}

// A field as the double serves it; nothing for a field the element lacks.
std::optional<DavidFieldValue> DoubleValue(const std::string& name, const DvVariant& value) {
    // The checks run in a fixed order: empty, integer, date, array, then text. An integer is
    // narrowed to 32 bits, and a date is rebuilt from its parts as an OLE date.
    if (value.IsEmpty())
        return std::nullopt;
    if (value.IsInteger())
        return static_cast<std::int32_t>(value.AsInteger());
    if (value.IsDateTime()) {
        const LocalDateTime time = value.AsDateTime();
        return OleDateOf(time.year, time.month, time.day, time.hour, time.minute, time.second);
    }
    if (value.IsArray())
        return value.AsArray();
    // The fax's image is a file: the Windows service reaches it through Wine's drive.
    if (name == "Filename")
        return WinePath(value.AsText());
    return value.AsText();
}

// The file names of a store folder by the identity the store gives its
// elements.
std::map<std::string, std::string> FilesByIdentity(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[platform::FileIdentity(entry.path().string())] = entry.path().filename().string();
    return files;
}

// Fields are copied only when DoubleValue yields a value. Elements that are not e-mails return
// before the e-mail text and attachments are read.
DavidElement DoubleElement(IDvElement& element, const std::string& id, const fs::path& folder,
                           const std::string& fileName, const fs::path& filesFolder) {
    DavidElement result;
    result.id = id;
    result.type = element.Type();
    result.subject = element.Subject();
    const auto fields = element.Fields();
    for (const char* name : kFieldNames)
        if (auto value = DoubleValue(name, fields->Item(name)->Value()))
            result.fields[name] = std::move(*value);
    if (result.type != kDvTypeEMail)
        return result;
    result.eml = ReadFile(folder / fileName);
    const auto attachments = element.Attachments();
    // Each element's attachments go below a folder named by the hash of its id, and each
    // attachment gets its own numbered subfolder. Two attachments with the same file name
    // therefore do not overwrite each other.
    const fs::path copies = filesFolder / std::to_string(std::hash<std::string>{}(id));
    for (std::int32_t i = 0; i < attachments->Count(); ++i) {
        const auto attachment = attachments->Item(i);
        const fs::path into = copies / std::to_string(i);
        fs::create_directories(into);
        const std::string name = attachment->FileName();
        attachment->CopyOut(into.string(), name);
        // The copy is served as a Wine path, so the Windows service opens it through drive Z:.
        result.attachments.push_back({name, {}, WinePath(into / name)});
    }
    return result;
}

// Recurses into every subdirectory after the folder's own elements. The order of sibling folders
// is whatever directory_iterator yields.
DavidFolder DoubleFolder(IDvAccount& account, const fs::path& archiveRoot, const fs::path& relative,
                         const fs::path& filesFolder) {
    const fs::path folder = archiveRoot / relative;
    DavidFolder result{FolderText(relative), relative.filename().string(), {}, {}};
    const auto archive = account.GetArchive(FolderText(relative));
    const auto files = FilesByIdentity(folder);
    // Every kind of element: the double filters as the store does.
    const auto entries = archive->GetArchiveEntries(-1);
    for (std::int32_t i = 0; i < entries->Count(); ++i) {
        const auto element = entries->Item(i);
        // at() throws std::out_of_range when no file in the folder has the element's identity,
        // which stops writing the double.
        const std::string fileName = files.at(element->ID().AsText());
        result.elements.push_back(DoubleElement(*element, FolderText(relative / fileName), folder,
                                                fileName, filesFolder));
    }
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory())
            result.folders.push_back(DoubleFolder(account, archiveRoot,
                                                  relative / entry.path().filename(), filesFolder));
    return result;
}

// Maps each element id to the full path of the folder holding it. If an id occurs twice, the
// folder visited last wins.
void CollectElements(const DavidFolder& folder, std::map<std::string, std::string>& into) {
    for (const auto& element : folder.elements)
        into[std::get<std::string>(element.id)] = folder.fullPath;
    for (const auto& sub : folder.folders)
        CollectElements(sub, into);
}

// The sidecar is moved only when it exists; the element file is checked the same way.
void MoveElementFiles(const fs::path& from, const fs::path& to, const std::string& fileName) {
    for (const std::string& name : {fileName, fileName + ".dvinfo"})
        if (fs::exists(from / name))
            fs::rename(from / name, to / name);
}

// std::filesystem::remove returns false, and does not throw, for a file that is already gone.
void DeleteElementFiles(const fs::path& folder, const std::string& fileName) {
    fs::remove(folder / fileName);
    fs::remove(folder / (fileName + ".dvinfo"));
}

} // namespace

// For example "/tmp/t/store" becomes "Z:\tmp\t\store".
std::string WinePath(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::set<std::string> WriteDavidDouble(const fs::path& storeRoot, const fs::path& archiveFile,
                                       const fs::path& filesFolder) {
    const auto backend = DvStoreBackendFactory(DvStoreOptions{storeRoot.string(), {}, {}, true})();
    const auto application = backend->CreateApplication();
    application->SetLoginOptions(1);
    const auto account = application->Logon("AUTH");
    const fs::path archiveRoot = storeRoot / "archive";
    DavidArchive archive;
    // The double's store root is handed over as a Wine path, like every other path the Windows
    // service reads.
    archive.davidRoot = WinePath(storeRoot);
    for (const auto& entry : fs::directory_iterator(archiveRoot))
        if (entry.is_directory())
            archive.folders.push_back(
                DoubleFolder(*account, archiveRoot, entry.path().filename(), filesFolder));
    WriteArchiveFile(archiveFile.string(), archive);
    // The map is built only to collect the ids. The set keeps them sorted and without duplicates.
    std::map<std::string, std::string> written;
    for (const auto& folder : archive.folders)
        CollectElements(folder, written);
    std::set<std::string> ids;
    for (const auto& [id, folder] : written)
        ids.insert(id);
    return ids;
}

// Ids that are in the archive file but not in `written` are ignored, so nothing is done for
// elements that exist only in the double.
void ApplyDavidDouble(const fs::path& archiveFile, const fs::path& storeRoot,
                      const std::set<std::string>& written) {
    std::map<std::string, std::string> now;
    for (const auto& folder : ReadArchiveFile(archiveFile.string()).folders)
        CollectElements(folder, now);
    const fs::path archiveRoot = storeRoot / "archive";
    for (const std::string& id : written) {
        // Example: id "Eingang/a.eml" gives from = archive/Eingang and fileName "a.eml". If the
        // archive now holds it in "Erledigt", both files move to archive/Erledigt. If the archive
        // no longer holds it, they are deleted. If it is still in "Eingang", nothing happens.
        const fs::path relative(id);
        const fs::path from = archiveRoot / relative.parent_path();
        const std::string fileName = relative.filename().string();
        const auto held = now.find(id);
        if (held == now.end())
            DeleteElementFiles(from, fileName);
        else if (fs::path(held->second) != relative.parent_path())
            MoveElementFiles(from, archiveRoot / held->second, fileName);
    }
}

} // namespace qv::test
