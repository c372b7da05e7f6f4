#pragma once
// TElo: the Indexserver session of both programs. Logs in, keeps the ticket
// alive, reads masks, keys, users and groups, and checks one file into the
// archive as a new document. No operation throws except where said.

#include "common/ArchiveFingerprint.h"
#include "common/U_misc.h"
#include "elo/HttpClient.h"
#include "elo/MaskEntry.h"
#include "elo/ix.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct TUserGroup {
    std::string UserName;
    std::int32_t UserID = 0;
};
using TUserName = TUserGroup;
struct TKeyList {
    std::string KeyName;
    std::int32_t KeyID = 0;
};
using TarrUserGroup = std::vector<TUserGroup>;
using TarrUserName = std::vector<TUserName>;
using TarrKeyList = std::vector<TKeyList>;

// An entry of the archive tree, as far as the configuration program shows it.
struct TEloEntry {
    std::int32_t id = 0;
    std::string name;
    std::int32_t parentId = 0;
    // A folder, not a document.
    bool isFolder = true;
};

// Why the last ImportDocs or AddStickyNote failed.
enum class TEloFailure {
    None,
    // The server refused the document or its note (a SOAP fault while the
    // session is alive, an HTTP 4xx answer): the document itself is at fault.
    Document,
    // The server could not be reached, did not answer, answered 5xx, or the
    // session was lost and could not be opened again: nothing is wrong with
    // the document; it is worth trying again later.
    Server,
    // The transfer was ended because a stop was requested.
    Stopped,
};

class TElo {
public:
    TElo();
    // Does not log out: callers call Logout first.
    ~TElo();
    TElo(const TElo&) = delete;
    TElo& operator=(const TElo&) = delete;

    const std::string& IXUrl() const;
    void SetIXUrl(const std::string& value);
    const std::string& Username() const;
    void SetUsername(const std::string& value);
    const std::string& Password() const;
    void SetPassword(const std::string& value);
    bool Connected() const;
    std::int32_t IXInterval() const;
    DateTime TimeOut() const;

    // Certificates and timeouts of every call; takes effect at the next Login.
    const elo::HttpSettings& HttpSettings() const;
    void SetHttpSettings(const elo::HttpSettings& value);

    // "Now" of the re-login window and the expiry; the system clock unless
    // set (tests).
    using Clock = std::function<DateTime()>;
    void SetClock(Clock clock);
    // Receives the warning of a login made without certificate checks; the
    // event log unless set.
    using WarningSink = std::function<void(const std::string&)>;
    void SetWarningSink(WarningSink sink);

    // The interface, the session's constants and identity (none before a
    // login, or after a failed one).
    elo::ix::IXServicePortIF& ELOIX();
    elo::ix::IXServicePortC FIXconst() const;
    elo::ix::ClientInfo FIXci() const;

    bool Login(std::string& ErrorText);
    void Logout();
    // Keeps the session alive: an alive call once half the ticket's lifetime
    // has passed or the session has been idle for a minute, not before every
    // call. When alive fails, a new Login.
    void RefreshLogin();
    // A further connection into this session for calls made in parallel: its
    // own HTTP connection with the same WSDL, ticket, constants and settings.
    // Nothing without a session. The connection never logs out; its
    // RefreshLogin may open a session of its own.
    std::unique_ptr<TElo> OpenConnection() const;

    void readMasks(std::string& ErrorText);
    void readMaskLines(const std::string& maskName, std::string& ErrorText);
    std::int32_t getMaskId(const std::string& MaskName) const;
    std::int32_t getZeroMaskIndex(std::string& ErrorText);
    void readKeys(std::string& ErrorText);
    void readUserGroups(std::string& ErrorText);
    void readUserNames(std::string& ErrorText);
    std::string getKeyName(std::int32_t KeyID);
    std::string getUserName(std::int32_t UserID, bool& isGroup);

    // Reading the archive tree needs a session (Login); without one these
    // fail with the text of ImportDocs. A live session's ticket is kept
    // alive (RefreshLogin) once per call.
    //
    // The archive entry with this id (checkoutSord); nothing when there is
    // none or the call fails (ErrorText says which; empty when there is none).
    std::optional<TEloEntry> ReadEntry(std::int32_t objId, std::string& ErrorText);
    // The folders directly below a folder, in the server's order: documents
    // are left out. Found in pages of FindPageSize entries (findFirstSords,
    // findNextSords) with a search that is always closed again (findClose).
    std::vector<TEloEntry> ReadChildFolders(std::int32_t parentId, std::string& ErrorText);
    // The names from the archive's top down to the entry, joined by "/"
    // ("Archiv/Rechnungen/2026"); empty when the entry cannot be read.
    std::string ReadEntryPath(std::int32_t objId, std::string& ErrorText);

    // POSTs the file's bytes to URL; the answer, or "Fehler beim Upload: " +
    // the failure. Throws when the file cannot be read.
    std::string upload(const std::string& URL, const std::string& Filename);

    bool ImportDocs(std::int32_t DestinationObjId, const std::string& ObjShort,
                    const std::string& DocDate, const std::string& Attachment, std::string& ErrStr,
                    std::int32_t& ObjId);
    // Adds `text` as a sticky note to the stored document `objId`.
    bool AddStickyNote(std::int32_t objId, const std::string& text, std::string& ErrStr);
    // Why the last ImportDocs or AddStickyNote returned false.
    TEloFailure LastFailure() const;
    // What ImportDocs tells its caller on the document's way into the archive,
    // so that the caller can record it with nothing else in between. Empty
    // members: nobody is told.
    struct CheckinEvents {
        // Right before the first request that stores the document (its
        // upload) goes out, with what identifies the document in the archive.
        // An exception thrown here ends ImportDocs before anything is stored.
        std::function<void(const ArchiveFingerprint&)> storing;
        // The document is stored and has this object id; its sticky note
        // comes next.
        std::function<void(std::int32_t objId)> stored;
    };
    void SetCheckinEvents(CheckinEvents events);
    // True when the last ImportDocs failed after a request that stores the
    // document (the upload or the check-in) had left and no answer of its own
    // told what became of it: anything but the call's own SOAP answer or a
    // SOAP fault (an HTTP error status, an HTML or empty body, a lost
    // connection, a timeout, a stop). The document may be in the archive.
    bool LastCheckinInDoubt() const;

    // True when the last ImportDocs or AddStickyNote failed because the
    // server no longer knows the session (it was restarted, the ticket ran
    // out): a new Login lets the same call succeed.
    bool LastFailureLostSession() const;

    // What a search of the archive says about a document whose storing was
    // left in doubt.
    struct Lookup {
        enum class Outcome {
            // Exactly one entry matches: `objIds` holds it.
            Found,
            NotFound,
            // Several entries match: `objIds` holds them all.
            Several,
            // The search failed: `errorText` says why.
            Failed,
        };
        Outcome outcome = Outcome::Failed;
        std::vector<std::int32_t> objIds;
        std::string errorText;
    };
    // Searches the documents directly below the fingerprint's folder for one
    // with its short name, mask, index lines and file size (findFirstSords,
    // then checkoutSord for each entry of that name and mask). A folder is
    // listed once per TElo, at its first search: documents stored after that
    // through this TElo are not found. Never throws.
    Lookup FindStoredDocument(const ArchiveFingerprint& fingerprint);
    // The error text of the last failed login (also of a re-login made by
    // RefreshLogin); empty after a successful one.
    const std::string& LastLoginError() const;

    TarrMaskEntry MaskList;
    std::vector<std::string> MaskLines;
    TarrUserGroup GroupList;
    TarrUserName UserList;
    TarrKeyList KeyList;
    // Separator of several values of one index line: U+00B6.
    std::string EloDel = "\xC2\xB6";
    std::string StickyNote;
    std::string Zusatztext;
    std::int32_t MaskId = 0;
    std::map<std::int32_t, std::string> IndexVals;
    // Entries per page of the searches of readChildFolders (at least 1).
    std::int32_t findPageSize = 100;

private:
    TEloFailure FailureOf(const std::exception& e);
    static TEloFailure FailureOfTransport(const elo::TransportError& e);
    void CheckinNote(const std::string& objId, const std::string& text);
    // checkinDocEnd; sets whether a failure leaves the outcome in doubt.
    std::string CheckinDocEnd(const elo::ix::Sord& sord, const elo::ix::Document& document);
    static void RemoveCheckedInFile(const std::string& Attachment);
    // Refreshes a live session; false with the reason when there is none.
    bool TreeSession(std::string& ErrorText);
    // checkoutSord without a session check; nothing when the server knows no
    // such entry. Throws on other failures.
    std::optional<TEloEntry> CheckoutEntry(std::int32_t objId);
    std::vector<TEloEntry> FindChildFolders(std::int32_t parentId);
    // Every entry directly below `parentId`, page by page; throws on failure.
    std::vector<elo::ix::Sord> FindChildren(std::int32_t parentId, const char* sordSelector);
    bool StoredEntryMatches(std::int32_t objId, const ArchiveFingerprint& fingerprint);

    struct Session;
    std::unique_ptr<Session> session_;
};

} // namespace qv
