#pragma once
// The import journal: what the service has stored in the archive, per profile
// and David element, so that no element is imported twice. A later pass that
// meets an element again (a move or delete that failed, an element moved back
// from the error folder) checks in only what is not stored yet and finishes
// the element. One SQLite file in the state folder; every change is committed
// before the call returns, so a crash of the process never loses an entry.
// Against a power loss, the start of a document's storing is on disk before
// the call returns; later changes reach the disk with the next such start or
// when the journal is closed, so a power loss can at most leave the last
// document in doubt, never unrecorded.

#include "common/ArchiveFingerprint.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

// The journal cannot be opened, read or written; the message is German.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What has become of an element with stored documents.
enum class JournalElementState {
    // Documents are stored; the element still waits in its source folder to
    // be moved or deleted.
    Open,
    // Moved into the processed folder or deleted.
    Finished,
    // Moved into the error folder (some file or its note failed).
    Error,
};

// One David element of one profile. `identity` is the element's lasting
// fingerprint (kind, sender, recipients, time or content, subject), which
// survives moves between David folders.
struct JournalElementKey {
    std::string profile;
    std::string identity;
};

// What the journal shows of an element, for the administrator.
struct JournalElementSummary {
    std::string subject;
    std::string sender;
    std::string date;
};

struct JournalDocument {
    std::int64_t id = 0;
    // SHA-256 of the stored file's content, hexadecimal.
    std::string hash;
    std::string fileName;
    // 0 while the document is being stored: when a pass ends before it knows
    // the outcome, the document may or may not be in the archive.
    std::int32_t objId = 0;
    // The sticky note still has to be added to the document.
    bool notePending = false;
    // The Automation Services script still has to be started for it.
    bool scriptPending = false;
    // When the storing began, or when the document was stored.
    std::int64_t storedAt = 0;
    // What identifies the document in the archive, recorded before its
    // storing began; none for entries written before it was recorded.
    std::optional<ArchiveFingerprint> fingerprint;

    bool InDoubt() const { return objId == 0; }
};

struct JournalElement {
    std::int64_t id = 0;
    std::string profile;
    std::string identity;
    JournalElementSummary summary;
    JournalElementState state = JournalElementState::Open;
    std::int64_t lastChange = 0;
    std::vector<JournalDocument> documents;
};

class TImportJournal {
public:
    // Seconds since 1970; the system clock unless set (tests).
    using Clock = std::function<std::int64_t()>;

    // Opens the journal file, creating it (readable by its owner only) when it
    // is missing. Throws JournalError.
    explicit TImportJournal(const std::string& fileName, Clock clock = {});
    // Opens an existing journal for reading only (Find, List): nothing is
    // created or changed, not even SQLite's side files, whoever calls.
    // Throws JournalError, also when there is no file.
    static std::unique_ptr<TImportJournal> OpenForReading(const std::string& fileName);
    ~TImportJournal();
    TImportJournal(const TImportJournal&) = delete;
    TImportJournal& operator=(const TImportJournal&) = delete;

    // The element with its documents; nothing when nothing of it is stored.
    std::optional<JournalElement> Find(const JournalElementKey& key);
    // The element with this number (as List shows it); nothing when there is none.
    std::optional<JournalElement> FindById(std::int64_t elementId);

    // Records that a file of the element is about to be stored (the
    // element's entry is created with its first file); the entry stays in
    // doubt until CompleteStore or AbandonStore. `fingerprint` is what a
    // search of the archive looks for when no answer settles it. Returns the
    // document's entry id.
    std::int64_t BeginStore(const JournalElementKey& key, const JournalElementSummary& summary,
                            const std::string& hash, const std::string& fileName,
                            const std::optional<ArchiveFingerprint>& fingerprint = std::nullopt);
    // The document is in the archive with this object id.
    void CompleteStore(std::int64_t documentId, std::int32_t objId, bool notePending,
                       bool scriptPending);
    // Nothing was stored: the entry goes again.
    void AbandonStore(std::int64_t documentId);
    void SetNoteDone(std::int64_t documentId);
    void SetScriptDone(std::int64_t documentId);
    // Sets what became of the element; nothing happens when it has no entry.
    void SetState(const JournalElementKey& key, JournalElementState state);
    // Marks the element as met in this pass, so an element that waits in its
    // source folder does not expire.
    void Touch(const JournalElementKey& key);
    // Gives the element another identity (an entry that an earlier version
    // made under its own); nothing happens when the element has no entry or
    // the new identity is taken.
    void Rekey(const JournalElementKey& key, const std::string& identity);

    // Removes the finished elements whose last change is more than `days`
    // days ago; the number removed. An element that is not finished (stored
    // but not moved, in doubt, in the error folder) is kept however old: met
    // again without its entry, it would be stored a second time. Nothing
    // happens for days < 1.
    int Expire(std::int32_t days);

    // Every element with its documents, oldest first.
    std::vector<JournalElement> List();
    // Removes an element and its documents; false when there is none with
    // that id.
    bool Forget(std::int64_t elementId);

    const std::string& FileName() const { return fileName_; }

private:
    struct ReadOnly {};
    TImportJournal(const std::string& fileName, ReadOnly);
    void Open(const std::string& name, int flags);

    struct Database;
    // One call at a time: the import stores several documents at once.
    std::recursive_mutex mutex_;
    std::unique_ptr<Database> db_;
    std::string fileName_;
    Clock clock_;
    bool readOnly_ = false;
};

// The German word for a state, as the journal listing shows it.
std::string StateText(JournalElementState state);

} // namespace qv
