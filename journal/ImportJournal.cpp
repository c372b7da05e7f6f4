/*
 * Keeps in an SQLite file a record of mail elements, keyed by profile and identity, with their
 * state and the documents stored for each. A writing journal creates the file, switches it to WAL
 * and brings its schema to version 2 in one transaction; a reading one opens a URI that creates no
 * side file and refuses newer versions. Each lookup and change takes mutex_ and goes through
 * Database, which keeps prepared Statements and leaves them reset after use. Storing is two steps:
 * BeginStore records the document durably with obj_id 0, then CompleteStore fills in the result or
 * AbandonStore deletes the row.
 */
#include "journal/ImportJournal.h"

#include "common/platform/AtomicFile.h"
#include "common/platform/RegularFile.h"
#include "common/platform/State.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string_view>
#include <unordered_map>

namespace qv {

namespace {

// 2: documents carry the fingerprint of what they store.
constexpr int kSchemaVersion = 2;
// Another connection's lock is waited for up to 5 s before a call fails as busy.
constexpr int kBusyTimeoutMs = 5000;
// 86400; Expire multiplies the day count by it to get a cutoff in seconds.
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// IF NOT EXISTS lets every open run this; ON DELETE CASCADE drops an element's documents only
// because foreign_keys=ON is set on the connection, and both UNIQUE pairs are the conflict targets
// of BeginStore's upserts.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS elements (
    id          INTEGER PRIMARY KEY,
    profile     TEXT NOT NULL,
    identity    TEXT NOT NULL,
    subject     TEXT NOT NULL,
    sender      TEXT NOT NULL,
    date        TEXT NOT NULL,
    state       INTEGER NOT NULL,
    last_change INTEGER NOT NULL,
    UNIQUE (profile, identity)
);
CREATE TABLE IF NOT EXISTS documents (
    id             INTEGER PRIMARY KEY,
    element        INTEGER NOT NULL REFERENCES elements (id) ON DELETE CASCADE,
    hash           TEXT NOT NULL,
    file_name      TEXT NOT NULL,
    obj_id         INTEGER NOT NULL,
    note_pending   INTEGER NOT NULL,
    script_pending INTEGER NOT NULL,
    stored_at      INTEGER NOT NULL,
    folder_id      INTEGER,
    short_name     TEXT,
    mask_id        INTEGER,
    index_lines    TEXT,
    file_size      INTEGER,
    UNIQUE (element, hash)
);
)sql";

// A journal of version 1 gains the fingerprint's columns; its entries have
// none (NULL).
constexpr const char* kFingerprintColumns = R"sql(
ALTER TABLE documents ADD COLUMN folder_id INTEGER;
ALTER TABLE documents ADD COLUMN short_name TEXT;
ALTER TABLE documents ADD COLUMN mask_id INTEGER;
ALTER TABLE documents ADD COLUMN index_lines TEXT;
ALTER TABLE documents ADD COLUMN file_size INTEGER;
)sql";

// A primary SQLite result code paired with the German text shown for it.
struct SqliteText {
    int code;
    const char* text;
};

// German texts of the failures a user can do something about.
constexpr SqliteText kSqliteTexts[] = {
    {SQLITE_NOTADB, "die Datei ist keine Journaldatenbank"},
    {SQLITE_CORRUPT, "die Datei ist beschädigt"},
    {SQLITE_FULL, "kein Speicherplatz mehr auf dem Datenträger"},
    {SQLITE_READONLY, "die Datei ist schreibgeschützt"},
    {SQLITE_CANTOPEN, "die Datei kann nicht geöffnet werden"},
    {SQLITE_BUSY, "die Datei ist von einem anderen Prozess gesperrt"},
    {SQLITE_LOCKED, "die Datei ist von einem anderen Prozess gesperrt"},
    {SQLITE_IOERR, "Ein-/Ausgabefehler"},
    {SQLITE_PERM, "Zugriff verweigert"},
    {SQLITE_AUTH, "Zugriff verweigert"},
};

// The failure of the connection's last call in German where there is a text
// for it, else SQLite's own message.
std::string FailureText(sqlite3* db, int rc) {
    // & 0xFF turns an extended code into its primary one: SQLITE_IOERR_READ (266) becomes 10,
    // SQLITE_IOERR. With a connection, its own last error code is used instead of rc.
    const int code = (db ? sqlite3_errcode(db) : rc) & 0xFF;
    for (const SqliteText& entry : kSqliteTexts)
        if (entry.code == code)
            return entry.text;
    // No German text: the English message of the connection, or of the code alone when opening
    // gave no handle.
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// The default clock: whole seconds of system_clock since its epoch.
std::int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// `path` as the path of an SQLite URI: every byte but letters, digits,
// "-._~" and "/" percent-encoded, so that no "?", "#" or "%" of a folder's
// name reads as a parameter. An absolute path gets an empty authority.
std::string UriPath(const std::string& path) {
    constexpr char kHex[] = "0123456789ABCDEF";
    constexpr std::string_view kKept = "-._~/";
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Anything else is escaped, bytes of UTF-8 names included: a space (0x20) becomes "%20",
        // "#" becomes "%23".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            kKept.find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            // High nibble first, then low.
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

// The URI that reads the journal without creating a file. SQLite keeps a
// journal in WAL mode, and a plain reading connection creates "-wal" and
// "-shm" beside it. Without a "-wal" the file holds every commit: it is
// read as immutable (no lock, no side file). With one, a writer is at work
// (or ended without closing): its "-shm" is used read-only, so the reader
// sees the latest commits and still creates nothing; when that is missing,
// the journal cannot be opened.
std::string ReadingUri(const std::string& fileName) {
    // Any entry other than Missing counts as a writer's log.
    const bool walPresent =
        platform::KindOfEntry(fileName + "-wal") != platform::EntryKind::Missing;
    return UriPath(fileName) + (walPresent ? "?mode=ro&readonly_shm=1" : "?immutable=1");
}

// Lets unique_ptr close the connection; sqlite3_close_v2 waits for statements still open before it
// closes.
struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// One prepared statement; Reset() makes it ready for the next use.
class Statement {
public:
    // db_ is borrowed from Database, which outlives its statements; a failed prepare throws a "not
    // readable" JournalError and leaves no statement.
    Statement(sqlite3* db, const char* sql, const std::string& fileName) : db_(db) {
        sqlite3_stmt* raw = nullptr;
        if (const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr); rc != SQLITE_OK)
            throw JournalError("Das Importjournal " + fileName +
                               " ist nicht lesbar: " + FailureText(db, rc) + ".");
        statement_.reset(raw);
    }

    Statement& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_.get(), index, value);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` may die after the call; the size is
    // passed, so embedded NULs are kept.
    Statement& Bind(int index, const std::string& value) {
        sqlite3_bind_text(statement_.get(), index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }

    // Steps once; true while a row is there.
    bool Step() {
        const int rc = sqlite3_step(statement_.get());
        if (rc == SQLITE_ROW)
            return true;
        // A finished statement is reset at once so the cached one can run again; on failure the
        // message is taken first, then the reset, then the throw.
        if (rc == SQLITE_DONE) {
            Reset();
            return false;
        }
        const std::string message = FailureText(db_, rc);
        Reset();
        throw JournalError("Fehler im Importjournal: " + message + ".");
    }
    // Runs a statement that returns no rows.
    void Run() {
        // Any row a statement returns is ignored; the Reset makes it ready again even when Step
        // stopped on a row.
        Step();
        Reset();
    }
    // Clearing the bindings too means a parameter left unbound on the next use is NULL, not the
    // previous value.
    void Reset() {
        sqlite3_reset(statement_.get());
        sqlite3_clear_bindings(statement_.get());
    }

    Statement& BindNull(int index) {
        sqlite3_bind_null(statement_.get(), index);
        return *this;
    }

    // A NULL column reads as 0.
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    bool IsNull(int column) const {
        return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
    }
    // The text is fetched before its byte count, the order SQLite needs; a NULL column gives an
    // empty string.
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(statement_.get(), column);
        const int size = sqlite3_column_bytes(statement_.get(), column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(size))
                    : std::string();
    }

private:
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
};

// One line {7, "Betreff", {"a"}} gives [{"id":7,"name":"Betreff","values":["a"]}].
std::string IndexLinesText(const std::vector<ArchiveIndexLine>& lines) {
    nlohmann::json array = nlohmann::json::array();
    for (const ArchiveIndexLine& line : lines)
        array.push_back({{"id", line.id}, {"name", line.name}, {"values", line.values}});
    return array.dump();
}

std::vector<ArchiveIndexLine> IndexLinesOf(const std::string& text) {
    std::vector<ArchiveIndexLine> lines;
    // Without exceptions a bad text parses to a discarded value, which is no array and so fails
    // the test below.
    const nlohmann::json array = nlohmann::json::parse(text, nullptr, false);
    if (!array.is_array())
        throw JournalError("Fehler im Importjournal: die Indexzeilen eines Dokuments sind "
                           "unlesbar.");
    try {
        // A missing key or a value of the wrong type throws, and is reported with the same text as
        // unparseable JSON.
        for (const nlohmann::json& line : array)
            lines.push_back({line.at("id").get<std::int32_t>(), line.at("name").get<std::string>(),
                             line.at("values").get<std::vector<std::string>>()});
    } catch (const nlohmann::json::exception&) {
        throw JournalError("Fehler im Importjournal: die Indexzeilen eines Dokuments sind "
                           "unlesbar.");
    }
    return lines;
}

// The fingerprint in columns `first` to `first + 4` of a row; none when it
// was not recorded.
std::optional<ArchiveFingerprint> FingerprintOfRow(const Statement& row, int first) {
    // Only folder_id is tested: BeginStore writes all five columns or none, and rows from a
    // version-1 journal have none.
    if (row.IsNull(first))
        return std::nullopt;
    return ArchiveFingerprint{static_cast<std::int32_t>(row.Int(first)), row.Text(first + 1),
                              static_cast<std::int32_t>(row.Int(first + 2)),
                              IndexLinesOf(row.Text(first + 3)), row.Int(first + 4)};
}

// Any value other than 1 or 2 reads as Open, e.g. 7.
JournalElementState StateOf(std::int64_t value) {
    switch (value) {
    case 1:
        return JournalElementState::Finished;
    case 2:
        return JournalElementState::Error;
    default:
        return JournalElementState::Open;
    }
}

// The values StateOf reads back; the final return covers a value outside the enum.
std::int64_t ValueOf(JournalElementState state) {
    switch (state) {
    case JournalElementState::Open:
        return 0;
    case JournalElementState::Finished:
        return 1;
    case JournalElementState::Error:
        return 2;
    }
    return 0;
}

} // namespace

// Holds the connection, the file name used in messages and the cache of prepared statements.
struct TImportJournal::Database {
    // Declared before the statement map, so it is destroyed after it and every statement is
    // finalized before the close.
    std::unique_ptr<sqlite3, ConnectionCloser> connection;
    std::string fileName;

    void Execute(const char* sql) {
        char* error = nullptr;
        // sqlite3_exec runs every statement of `sql` in turn; its own message is freed and the
        // text taken from the connection instead.
        if (const int rc = sqlite3_exec(connection.get(), sql, nullptr, nullptr, &error);
            rc != SQLITE_OK) {
            sqlite3_free(error);
            throw JournalError("Fehler im Importjournal " + fileName + ": " +
                               FailureText(connection.get(), rc) + ".");
        }
    }

    int UserVersion() {
        Statement version(connection.get(), "PRAGMA user_version", fileName);
        return version.Step() ? static_cast<int>(version.Int(0)) : 0;
    }

    // The statement of `sql`, prepared at its first use and kept for the
    // journal's life (preparing costs more than running it). Callers leave it
    // reset.
    Statement& Prepare(const char* sql) {
        // operator[] makes an empty slot on a text's first use; keys are addresses, so the same
        // SQL at two addresses is prepared twice.
        auto& slot = statements[sql];
        if (!slot)
            slot = std::make_unique<Statement>(connection.get(), sql, fileName);
        return *slot;
    }

    // The element of the bound query `element`, with its documents.
    std::optional<JournalElement> ReadElement(Statement& element) {
        if (!element.Step())
            return std::nullopt;
        JournalElement found;
        found.id = element.Int(0);
        found.profile = element.Text(1);
        found.identity = element.Text(2);
        found.summary = {element.Text(3), element.Text(4), element.Text(5)};
        found.state = StateOf(element.Int(6));
        found.lastChange = element.Int(7);
        // Reset before the documents query runs, so the cached element statement is free even if
        // that query throws.
        element.Reset();

        Statement& documents =
            Prepare("SELECT id, hash, file_name, obj_id, note_pending, script_pending, stored_at, "
                    "folder_id, short_name, mask_id, index_lines, file_size "
                    "FROM documents WHERE element = ?1 ORDER BY id");
        documents.Bind(1, found.id);
        // A document whose index lines do not parse throws mid-query; the reset keeps the cached
        // statement usable before the error goes on.
        try {
            while (documents.Step())
                found.documents.push_back({documents.Int(0), documents.Text(1), documents.Text(2),
                                           static_cast<std::int32_t>(documents.Int(3)),
                                           documents.Int(4) != 0, documents.Int(5) != 0,
                                           documents.Int(6), FingerprintOfRow(documents, 7)});
        } catch (...) {
            documents.Reset();
            throw;
        }
        documents.Reset();
        return found;
    }

    // Keyed by the address of the SQL text: every text is a literal.
    std::unordered_map<const char*, std::unique_ptr<Statement>> statements;
};

namespace {

// The transactions begun while it lives reach the disk before their commit
// returns, even against a power loss. The write-ahead log is appended in
// order, so such a commit also makes every earlier one durable.
class DurableCommit {
public:
    explicit DurableCommit(sqlite3* db) : db_(db) { Run("PRAGMA synchronous=FULL"); }
    ~DurableCommit() { Run("PRAGMA synchronous=NORMAL"); }
    DurableCommit(const DurableCommit&) = delete;
    DurableCommit& operator=(const DurableCommit&) = delete;

private:
    // The pragma only sets a flag of the connection; it touches no file.
    void Run(const char* pragma) { sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr); }

    sqlite3* db_;
};

} // namespace

TImportJournal::TImportJournal(const std::string& fileName, Clock clock)
    : db_(std::make_unique<Database>()), fileName_(fileName), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = SystemSeconds;
    // The file is created first because the open below has no SQLITE_OPEN_CREATE; a nonzero result
    // is the system error.
    if (const int error = platform::CreatePrivateFile(fileName))
        throw JournalError("Das Importjournal " + fileName + " kann nicht angelegt werden: " +
                           platform::SystemErrorText(error) + ".");
    Open(fileName_, SQLITE_OPEN_READWRITE);
    // WAL keeps readers and the writer apart. Commits are written at once (a
    // crash of the process loses nothing) but reach the disk only where it
    // matters: see `DurableCommit`.
    db_->Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    // The write lock is taken before the version is read, so two processes cannot migrate the same
    // file at once.
    db_->Execute("BEGIN IMMEDIATE");
    try {
        // A new file reads 0 and gets all columns from kSchema; a version-1 file keeps its tables
        // and gains the five columns; version 2 changes nothing.
        const int version = db_->UserVersion();
        db_->Execute(kSchema);
        if (version == 1)
            db_->Execute(kFingerprintColumns);
        db_->Execute(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        db_->Execute("COMMIT");
    } catch (...) {
        // The rollback's own result is ignored; the first failure is rethrown.
        sqlite3_exec(db_->connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

TImportJournal::TImportJournal(const std::string& fileName, ReadOnly)
    : db_(std::make_unique<Database>()), fileName_(fileName), clock_(SystemSeconds),
      readOnly_(true) {
    // Neither creates a file nor changes the schema.
    Open(ReadingUri(fileName), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

std::unique_ptr<TImportJournal> TImportJournal::OpenForReading(const std::string& fileName) {
    return std::unique_ptr<TImportJournal>(new TImportJournal(fileName, ReadOnly{}));
}

// Opens the connection and refuses a journal of a newer program version.
void TImportJournal::Open(const std::string& name, int flags) {
    // Messages name the plain file, not the URI.
    db_->fileName = fileName_;
    sqlite3* raw = nullptr;
    // FULLMUTEX makes SQLite serialize use of the connection across threads. The handle is kept
    // even on failure, so it is closed and FailureText can read its message.
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    db_->connection.reset(raw);
    if (rc != SQLITE_OK)
        throw JournalError("Das Importjournal " + fileName_ +
                           " kann nicht geöffnet werden: " + FailureText(raw, rc) + ".");
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // A newly created file reads 0 and passes; only versions above 2 are refused.
    const int version = db_->UserVersion();
    if (version > kSchemaVersion)
        throw JournalError("Das Importjournal " + fileName_ +
                           " stammt von einer neueren Programmversion (Version " +
                           std::to_string(version) + ").");
}

TImportJournal::~TImportJournal() {
    // A reading journal, or one whose connection never opened, has nothing to checkpoint.
    if (readOnly_ || !db_->connection)
        return;
    // Brings the last changes to the disk, also while another process keeps
    // the journal open (the last connection to close does this anyway).
    sqlite3_wal_checkpoint_v2(db_->connection.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                              nullptr);
}

// UNIQUE (profile, identity) means at most one row matches.
std::optional<JournalElement> TImportJournal::Find(const JournalElementKey& key) {
    const std::lock_guard lock(mutex_);
    Statement& element =
        db_->Prepare("SELECT id, profile, identity, subject, sender, date, state, last_change "
                     "FROM elements WHERE profile = ?1 AND identity = ?2");
    element.Bind(1, key.profile).Bind(2, key.identity);
    return db_->ReadElement(element);
}

std::optional<JournalElement> TImportJournal::FindById(std::int64_t elementId) {
    const std::lock_guard lock(mutex_);
    Statement& element =
        db_->Prepare("SELECT id, profile, identity, subject, sender, date, state, last_change "
                     "FROM elements WHERE id = ?1");
    element.Bind(1, elementId);
    return db_->ReadElement(element);
}

// Returns the document's id. Storing the same hash of an element again reuses its row and resets
// it to pending; an existing element is reopened (state 0) and touched but keeps its first
// subject, sender and date.
std::int64_t TImportJournal::BeginStore(const JournalElementKey& key,
                                        const JournalElementSummary& summary,
                                        const std::string& hash, const std::string& fileName,
                                        const std::optional<ArchiveFingerprint>& fingerprint) {
    const std::lock_guard lock(mutex_);
    const std::int64_t now = clock_();
    // No request that stores the document may go out before this is on disk.
    const DurableCommit durable(db_->connection.get());
    db_->Execute("BEGIN IMMEDIATE");
    try {
        Statement& element = db_->Prepare(
            "INSERT INTO elements (profile, identity, subject, sender, date, state, last_change) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6) "
            "ON CONFLICT (profile, identity) DO UPDATE SET state = 0, last_change = ?6 "
            "RETURNING id");
        element.Bind(1, key.profile)
            .Bind(2, key.identity)
            .Bind(3, summary.subject)
            .Bind(4, summary.sender)
            .Bind(5, summary.date)
            .Bind(6, now);
        // RETURNING gives a row both when the element is inserted and when the conflict updates
        // it.
        if (!element.Step())
            throw JournalError("Fehler im Importjournal: das Element wurde nicht angelegt.");
        const std::int64_t elementId = element.Int(0);
        element.Reset();

        Statement& document = db_->Prepare(
            "INSERT INTO documents "
            "(element, hash, file_name, obj_id, note_pending, script_pending, stored_at, "
            "folder_id, short_name, mask_id, index_lines, file_size) "
            "VALUES (?1, ?2, ?3, 0, 0, 0, ?4, ?5, ?6, ?7, ?8, ?9) "
            "ON CONFLICT (element, hash) DO UPDATE SET file_name = ?3, obj_id = 0, "
            "note_pending = 0, script_pending = 0, stored_at = ?4, folder_id = ?5, "
            "short_name = ?6, mask_id = ?7, index_lines = ?8, file_size = ?9 "
            "RETURNING id");
        document.Bind(1, elementId).Bind(2, hash).Bind(3, fileName).Bind(4, now);
        // Without a fingerprint, columns 5 to 9 are NULL, which FingerprintOfRow reads as none.
        if (fingerprint)
            document.Bind(5, fingerprint->folderId)
                .Bind(6, fingerprint->shortName)
                .Bind(7, fingerprint->maskId)
                .Bind(8, IndexLinesText(fingerprint->indexLines))
                .Bind(9, fingerprint->fileSize);
        else
            for (int column = 5; column <= 9; ++column)
                document.BindNull(column);
        if (!document.Step())
            throw JournalError("Fehler im Importjournal: das Dokument wurde nicht eingetragen.");
        const std::int64_t documentId = document.Int(0);
        document.Reset();
        db_->Execute("COMMIT");
        return documentId;
    } catch (...) {
        // Undoes both inserts; DurableCommit then restores NORMAL while the error goes on.
        sqlite3_exec(db_->connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// stored_at is overwritten with the time of completion.
void TImportJournal::CompleteStore(std::int64_t documentId, std::int32_t objId, bool notePending,
                                   bool scriptPending) {
    const std::lock_guard lock(mutex_);
    db_->Prepare("UPDATE documents SET obj_id = ?2, note_pending = ?3, script_pending = ?4, "
                 "stored_at = ?5 WHERE id = ?1")
        .Bind(1, documentId)
        .Bind(2, objId)
        .Bind(3, notePending ? 1 : 0)
        .Bind(4, scriptPending ? 1 : 0)
        .Bind(5, clock_())
        .Run();
}

void TImportJournal::AbandonStore(std::int64_t documentId) {
    const std::lock_guard lock(mutex_);
    db_->Prepare("DELETE FROM documents WHERE id = ?1").Bind(1, documentId).Run();
}

void TImportJournal::SetNoteDone(std::int64_t documentId) {
    const std::lock_guard lock(mutex_);
    db_->Prepare("UPDATE documents SET note_pending = 0 WHERE id = ?1").Bind(1, documentId).Run();
}

void TImportJournal::SetScriptDone(std::int64_t documentId) {
    const std::lock_guard lock(mutex_);
    db_->Prepare("UPDATE documents SET script_pending = 0 WHERE id = ?1").Bind(1, documentId).Run();
}

// An unknown key matches no row and changes nothing, without error.
void TImportJournal::SetState(const JournalElementKey& key, JournalElementState state) {
    const std::lock_guard lock(mutex_);
    db_->Prepare("UPDATE elements SET state = ?3, last_change = ?4 "
                 "WHERE profile = ?1 AND identity = ?2")
        .Bind(1, key.profile)
        .Bind(2, key.identity)
        .Bind(3, ValueOf(state))
        .Bind(4, clock_())
        .Run();
}

void TImportJournal::Touch(const JournalElementKey& key) {
    const std::lock_guard lock(mutex_);
    db_->Prepare("UPDATE elements SET last_change = ?3 WHERE profile = ?1 AND identity = ?2")
        .Bind(1, key.profile)
        .Bind(2, key.identity)
        .Bind(3, clock_())
        .Run();
}

// OR IGNORE: if the profile already has an element with the new identity, the UNIQUE conflict
// skips the update and the old key stays.
void TImportJournal::Rekey(const JournalElementKey& key, const std::string& identity) {
    const std::lock_guard lock(mutex_);
    db_->Prepare("UPDATE OR IGNORE elements SET identity = ?3, last_change = ?4 "
                 "WHERE profile = ?1 AND identity = ?2")
        .Bind(1, key.profile)
        .Bind(2, key.identity)
        .Bind(3, identity)
        .Bind(4, clock_())
        .Run();
}

// Deletes only Finished elements not changed for `days`, with their documents; fewer than 1 day
// deletes nothing. For 30 days at time 10,000,000 the cutoff is 10,000,000 − 2,592,000 =
// 7,408,000.
int TImportJournal::Expire(std::int32_t days) {
    const std::lock_guard lock(mutex_);
    if (days < 1)
        return 0;
    Statement& expire = db_->Prepare("DELETE FROM elements WHERE last_change < ?1 AND state = ?2");
    expire.Bind(1, clock_() - std::int64_t{days} * kSecondsPerDay)
        .Bind(2, ValueOf(JournalElementState::Finished))
        .Run();
    // Counts the deleted elements only; rows removed by the cascade are not counted.
    return sqlite3_changes(db_->connection.get());
}

// The keys are read in full and the statement reset before Find runs for each, in id order; an
// element Find no longer sees is left out.
std::vector<JournalElement> TImportJournal::List() {
    const std::lock_guard lock(mutex_);
    std::vector<JournalElement> elements;
    Statement& all = db_->Prepare("SELECT profile, identity FROM elements ORDER BY id");
    std::vector<JournalElementKey> keys;
    while (all.Step())
        keys.push_back({all.Text(0), all.Text(1)});
    all.Reset();
    for (const auto& key : keys)
        if (auto element = Find(key))
            elements.push_back(std::move(*element));
    return elements;
}

// Synchronous and durable; returns true only if an element with that id existed, its documents
// going by cascade.
bool TImportJournal::Forget(std::int64_t elementId) {
    const std::lock_guard lock(mutex_);
    // What an administrator removed stays removed.
    const DurableCommit durable(db_->connection.get());
    db_->Prepare("DELETE FROM elements WHERE id = ?1").Bind(1, elementId).Run();
    return sqlite3_changes(db_->connection.get()) > 0;
}

// The German text shown for each state.
std::string StateText(JournalElementState state) {
    switch (state) {
    case JournalElementState::Open:
        return "wartet auf Verschieben oder Löschen";
    case JournalElementState::Finished:
        return "abgeschlossen";
    case JournalElementState::Error:
        return "im Fehlerordner";
    }
    return {};
}

} // namespace qv
