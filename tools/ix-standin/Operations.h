#pragma once
// The Indexserver operations the stand-in answers: sessions and tickets,
// constants, masks, keys, users, the check-in of documents with their
// upload, and reading the archive tree (entries and searches for the
// children of a folder), all checked as strictly as a real server would.

#include "tools/ix-standin/Archive.h"
#include "tools/ix-standin/Faults.h"
#include "tools/ix-standin/Setup.h"
#include "tools/ix-standin/Soap.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qv::standin {

// Result of receiving an upload.
struct UploadOutcome {
    int status;       // HTTP status
    std::string body; // the document reference on success
};

class IndexService {
public:
    IndexService(Setup setup, Archive& archive, FaultInjector& faults);

    // Runs a checked request; fills `result` with the result's children.
    // `base` is the absolute address of the Indexserver (http://host/ix-base).
    // Throws SoapFault.
    void Call(const SoapRequest& request, pugi::xml_node result, const std::string& base);

    // The upload target of `token`, or empty when there is none.
    std::filesystem::path UploadFile(const std::string& token) const;
    // Records a finished upload of `size` bytes at UploadFile(token).
    UploadOutcome FinishUpload(const std::string& token, std::uintmax_t size);

    // The archive as XML for /admin/archive: entries, Automation Services
    // calls, the folder tree and the count of searches.
    std::string AdminXml() const;
    // Forgets every session, as a restart does, without dropping connections.
    void ForgetSessions();
    // The HTML page at "/"; `ixBase` is the path prefix of the file links.
    std::string PageHtml(const std::string& ixBase) const;

    // Runs `f` on the archive under the service's lock.
    template <class F> auto WithArchive(F f) {
        const std::lock_guard lock(mutex_);
        return f(archive_);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Session {
        int userId;
        std::string userName;
        Clock::time_point expires;
    };
    struct PendingSord {
        std::map<std::string, std::string> extras; // member -> canonical text
        std::string details;                       // canonical details without archivingMode
        std::string replSet;                       // canonical, empty when absent
        bool replSetEmpty = true;
        std::string parentId, maskId;
    };
    // An entry of the tree: a folder of the setup or a stored document.
    struct EntryRef {
        bool folder = true;
        int id = 0;
    };
    // An open search (findFirstSords until findClose): what it found, fixed
    // when it began, and the session it belongs to.
    struct Search {
        std::string ticket;
        std::vector<EntryRef> found;
    };
    struct PendingUpload {
        std::string url, ext;
        bool done = false;
        std::uintmax_t size = 0;
    };

    const Session& CheckTicket(const pugi::xml_node& clientInfo);
    void CheckSelector(const pugi::xml_node& given, const char* group, const char* member,
                       const std::string& op);

    void Login(const SoapRequest& r, pugi::xml_node out);
    void Alive(const SoapRequest& r);
    void Logout(const SoapRequest& r);
    void ServerInfo(pugi::xml_node out);
    void Constants(pugi::xml_node out);
    void CreateDoc(const SoapRequest& r, pugi::xml_node out, const Session& s);
    void CreateSord(const SoapRequest& r, pugi::xml_node out);
    void CheckinDocBegin(const SoapRequest& r, pugi::xml_node out, const std::string& base);
    void CheckinDocEnd(const SoapRequest& r, pugi::xml_node out);
    void CheckinNotes(const SoapRequest& r, pugi::xml_node out);
    void CheckoutDocMask(const SoapRequest& r, pugi::xml_node out);
    void CheckoutKeys(const SoapRequest& r, pugi::xml_node out);
    void GetUserNames(const SoapRequest& r, pugi::xml_node out);
    void CheckoutSord(const SoapRequest& r, pugi::xml_node out);
    void FindFirstSords(const SoapRequest& r, pugi::xml_node out);
    void FindNextSords(const SoapRequest& r, pugi::xml_node out);
    void FindClose(const SoapRequest& r);

    void CheckSordSelector(const pugi::xml_node& given, const std::string& op) const;
    // The entry `objId` names; throws the "not found" fault when none.
    EntryRef EntryById(const std::string& objId) const;
    // A document's index lines come along when `withKeys` (checkoutSord).
    void AddSord(pugi::xml_node sord, const EntryRef& ref, bool withKeys = false) const;
    // The stored document's version as checkoutSord hands it out.
    void AddDocument(pugi::xml_node document, const Entry& entry) const;
    int FolderType(int id) const;
    // The folders and documents below `parent`, `levels` deep (-1: all), in
    // tree order: child folders in setup order, each followed by its own
    // children, then the documents in the order they were stored.
    void CollectChildren(const EntryRef& parent, int levels, std::vector<EntryRef>& out) const;
    // Page `index`, `max` of search `searchId` as a FindResult.
    void WritePage(pugi::xml_node out, const std::string& searchId, const Search& search,
                   std::size_t index, std::size_t max) const;
    Search& SearchOf(const SoapRequest& r, const std::string& op);
    int NextObjId() const;

    void AddMaskNames(pugi::xml_node editInfo) const;
    const Mask& MaskById(const std::string& text) const;
    void CheckSordExtras(const pugi::xml_node& sord, const PendingSord& pending) const;
    std::vector<StoredObjKey> CheckObjKeys(const pugi::xml_node& objKeys) const;

    Setup setup_;
    Archive& archive_;
    FaultInjector& faults_;
    int ticketLifetimeSec_;
    pugi::xml_document constants_;
    mutable std::mutex mutex_;
    std::map<std::string, Session> sessions_;
    std::map<std::string, PendingSord> pendingSords_;     // by guid
    std::map<std::string, PendingUpload> pendingUploads_; // by token
    std::map<std::string, Search> searches_;              // by searchId
    std::uint64_t searchesOpened_ = 0;
    std::uint64_t searchesClosed_ = 0;
    std::uint64_t counter_ = 0;
    // Requests received per operation ("upload" for finished uploads), so
    // that tests can tell which calls a client made.
    std::map<std::string, std::uint64_t> calls_;
};

} // namespace qv::standin
