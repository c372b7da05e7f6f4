#pragma once
// TDvApiWrapper: one David session. It logs in through a backend, knows the
// marker names, holds the element list of the folder last opened, deletes and
// moves elements, reads an element's info fields and writes its content to
// files. Elements are addressed by their 0-based position in the element list;
// only FillItemList changes the list, so positions stay valid after deletes and
// moves. No operation throws: failures end up in the error text, or, at
// creation, in the event log (source "qv_PostWatch").

#include "david/DvBackend.h"
#include "david/DvObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// The info fields of one element, filled by GetInfos and the extraction.
// Multiple values inside one text are separated by "¶".
struct TDvObjInfos {
    std::string Betreff;
    std::string SaveFileName;
    std::string Typ;
    std::string Von;
    std::string An;
    std::string CC;
    std::string BCC;
    std::string Zeit;
    std::string Datum;
    std::string InOrOut;
    std::string FilePath;
    std::string Port;
    std::string Comment;
    std::vector<std::string> FileNames;
    std::string BodyText;
    // The backend's key of the element's content where `Datum` and `Zeit`
    // come from a file's time (IDvFields::ContentKey); empty otherwise.
    std::string contentKey;
};

// The separator of several values in one text.
inline constexpr const char* kPilcrow = "\xC2\xB6";

class TDvApiWrapper {
public:
    // Opens a session with the backend the factory creates.
    explicit TDvApiWrapper(const DvBackendFactory& factory);
    ~TDvApiWrapper();
    TDvApiWrapper(const TDvApiWrapper&) = delete;
    TDvApiWrapper& operator=(const TDvApiWrapper&) = delete;

    // True once the David client library was loaded at creation.
    bool isRunning() const { return fisRunning_; }
    // Why the session has no login or no client library (as in the event
    // log); empty when it started in full.
    const std::string& StartError() const { return startError_; }
    // True while the session holds a login.
    bool IsLoggedIn() const { return FAccount != nullptr; }

    // Opens `FolderPath` and lists its elements selected by the entry filter
    // and the marker number `myMarker` (empty, non-numeric or 0: no marker filter).
    void FillItemList(const std::string& FolderPath, std::int32_t myDvFilter,
                      const std::string& myMarker);
    std::int32_t Count() const;
    // What the last FillItemList left out and why (links, pipes and other
    // special files, elements that cannot be read) and what it repaired
    // (elements half moved or deleted when the program stopped), one German
    // line each.
    const std::vector<std::string>& ListingNotes() const { return listingNotes_; }

    // The folder named by `ArchiveName`; nullptr on any failure.
    std::shared_ptr<IDvArchive> GetArchive(const std::string& ArchiveName);
    // A special folder by number (0 the archive top, 100 the user folder);
    // nullptr on any failure.
    std::shared_ptr<IDvArchive> GetSpecialArchive(std::int32_t DvArchive);

    // Whether the folder a path names (as FillItemList and MoveElement take
    // it) is there; false on any failure.
    bool FolderExists(const std::string& FolderPath);

    bool DeleteElement(std::int32_t index, std::string& ErrStr);
    bool MoveElement(std::int32_t index, const std::string& DestFolder, std::string& ErrStr);
    bool MoveElement(const std::shared_ptr<IDvElement>& tItem, const std::string& DestFolder,
                     std::string& ErrStr);
    // Deletes without a message; false on any failure.
    bool DeleteTobitItem(std::int32_t index);

    std::int32_t MarkerCount() const;
    // The marker name at `FlagNo`; `FlagNo` in decimal for a position outside the list.
    std::string getMarkerValue(std::int32_t FlagNo) const;

    // "%USERDIR%..." with the placeholder replaced by `UserPath`; other paths unchanged.
    static std::string UserDirFromEv(const std::string& FullPath, const std::string& UserPath);
    // A path below `UserPath` with that part replaced by "%USERDIR%"; other paths unchanged.
    static std::string UserDirToEv(const std::string& FullPath, const std::string& UserPath);

    // Message extraction.
    bool GetInfos(std::int32_t index, TDvObjInfos& eMailI, std::string& ErrStr);
    bool ExtractElement(std::int32_t index, TDvObjInfos& eMailI, std::string& ErrStr,
                        const std::string& TempSaveFolder);
    bool ExtractAttachments(std::int32_t index, TDvObjInfos& eMailI, std::string& ErrStr,
                            const std::string& TempSaveFolder, const std::string& FilterRegeEx);
    bool SaveTobitItemToFolder(const std::string& DestFolder, std::int32_t index,
                               TDvObjInfos& eMailI, std::string& ErrStr);
    // The attachment at `aktAnhang`; nullptr on any failure.
    std::shared_ptr<IDvAttachment> GetAttachment(const std::shared_ptr<IDvElement>& tItem,
                                                 std::uint16_t aktAnhang);

    // The address text of a field value: array members, or the addresses of
    // the lines of a text, joined by "¶".
    static std::string AddressListToText(const DvVariant& value);

private:
    void Create(const DvBackendFactory& factory);
    void Destroy();
    void ReadMarkers(const std::string& file);
    void AppendListed(IDvEntries& entries, std::int32_t index, std::int64_t marker,
                      const std::string& FolderPath);
    bool ValidIndex(std::int32_t index) const;
    // The element at list position `index`; throws when it is not available.
    std::shared_ptr<IDvElement> ElementAt(std::int32_t index) const;
    IDvAccount& Account() const;
    bool SaveAsEML(IDvElement& element, const std::string& FileName, std::string& ErrorText);
    void FillElementInfos(IDvElement& element, IDvFields& fields, TDvObjInfos& eMailI,
                          bool trimSender);

    std::unique_ptr<DvBackend> backend_;
    bool fisRunning_ = false;
    std::string startError_;
    bool libraryLoaded_ = false;
    std::shared_ptr<IDvApplication> FApp;
    std::shared_ptr<IDvAccount> FAccount;
    std::shared_ptr<IDvArchive> FArchiv;
    // The element list: the listing's entry number of each position. Where
    // the listing's entries stay put (entries_), elements are fetched from it
    // when needed, so a folder of many elements costs a few bytes each;
    // otherwise FItemList holds the element objects, one per position.
    std::shared_ptr<IDvEntries> entries_;
    std::vector<std::int32_t> positions_;
    std::vector<std::shared_ptr<IDvElement>> FItemList;
    std::vector<std::string> listingNotes_;
    std::vector<std::string> FMarker;
};

} // namespace qv
