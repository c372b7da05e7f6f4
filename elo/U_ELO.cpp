/*
 * Holds one login at the server in a Session that TElo's own methods and the helpers here read and
 * change. Login loads the WSDL, logs in and keeps the client info, server info and constants, and
 * later calls keep the session alive by an alive call or log in again. The reading functions fill
 * mask, key and user lists, read entries, child folders and paths, and look for an already stored
 * document by its fingerprint using a folder listing kept for the session. ImportDocs runs
 * createDoc, checkinDocBegin, the file upload, checkinDocEnd and an optional note, and reports as
 * Stopped, Server or Document failures, with a flag when the server's outcome is unknown.
 */
#include "elo/U_ELO.h"

#include "common/DateTime.h"
#include "common/ErrorText.h"
#include "common/ParseInteger.h"
#include "common/PathText.h"
#include "elo/EloRules.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qv {

namespace ix = elo::ix;

namespace {

constexpr const char* kApplicationName = "quorvane Inbridge";
constexpr const char* kIxServiceName = "IndexServer";
constexpr const char* kPortName = "IXServicePortIFPort";
// Ticket lifetime in seconds, used until a login returns the server's own.
constexpr std::int32_t kDefaultTicketLifetime = 600;
// A session unused this long is asked whether it still lives before the next
// call, so that a server restart in between costs a login, not a document.
constexpr auto kIdleBeforeAlive = std::chrono::seconds(60);
// BuildIndexLines keeps at most this many server lines and pads to kIndexLines - 1, so the file
// name line is always the 51st.
constexpr std::size_t kTakenKeys = 50;
constexpr std::size_t kIndexLines = 51;
// Seconds allowed to open the connection for an upload.
constexpr long kUploadConnectTimeoutSec = 10;
// The mark ImportDocs uses to tell an upload failure from the server's answer text; it tests for
// it at position 0.
constexpr std::string_view kUploadErrorPrefix = "Fehler beim Upload: ";
constexpr std::string_view kImportErrorPrefix = "Fehler in ImportDocs. Meldung: ";
// The string of the single character U+0000 that some arguments carry; the
// SOAP layer writes it as an empty value.
const std::string kNulString(1, '\0');

// Adds the last login error when one is known.
std::string NoSessionText(const std::string& loginError) {
    const std::string text = "Keine Sitzung am Indexserver geöffnet.";
    return loginError.empty() ? text : text + " Anmeldung: " + loginError;
}

// Called only after the check-in has stored the document, which is why the error text says so.
// Example: "abc" throws, "42" gives 42.
std::int32_t ParseObjId(const std::string& text) {
    if (const auto value = ParseInteger<std::int32_t>(text))
        return *value;
    throw std::runtime_error("Die Objekt-ID \"" + text +
                             "\" des neuen Dokuments ist keine Zahl; das Dokument ist im Archiv "
                             "gespeichert.");
}

} // namespace

struct TElo::Session {
    std::string FIXUrl;
    std::string FUsername;
    std::string FPassword;
    bool FConnected = false;
    std::int32_t FIXInterval = kDefaultTicketLifetime;
    // When the ticket runs out: login time plus FIXInterval seconds, renewed by each successful
    // alive.
    DateTime FTimeOut;
    // The last call that reached the server in this session.
    DateTime lastUse;
    elo::HttpSettings settings;
    // Set by SetHttpSettings; the next Login rebuilds the client so the new settings take effect.
    bool settingsChanged = false;
    std::unique_ptr<elo::soap::SoapClient> FELOIX;
    // Built on *FELOIX, so CreateProxy always makes both together.
    std::unique_ptr<ix::IXServicePortIF> ELOIX;
    ix::ServerInfo FIXsi;
    ix::LoginResult FIXlr;
    ix::IXServicePortC FIXconst;
    ix::ClientInfo FIXci;
    // Swapped out through SetClock; every expiry and idle test reads time through it.
    Clock clock = [] { return std::chrono::system_clock::now(); };
    WarningSink warn = [](const std::string& message) {
        WriteEventLog(qv::kServiceName, message, EventKind::Warning, 0);
    };
    // Set by the calls that store documents or notes; upload keeps its own pair, which ImportDocs
    // copies over when the upload fails.
    TEloFailure lastFailure = TEloFailure::None;
    TEloFailure lastUploadFailure = TEloFailure::None;
    bool uploadInDoubt = false;
    // The documents of each folder searched in this session, listed once: a
    // pass that asks the archive for every element reads a folder once. What
    // the pass stores itself is in its journal and is not looked for.
    struct ListedDocument {
        std::int32_t id;
        std::string name;
        std::int32_t mask;
    };
    // Keyed by folder id; filled the first time a folder is searched and reused by later lookups
    // in the same session.
    std::map<std::int32_t, std::vector<ListedDocument>> listings;
    CheckinEvents events;
    bool checkinInDoubt = false;
    // The last failure came from a server that answers but no longer knows
    // the session's ticket.
    bool sessionLost = false;
    // The session was opened by another TElo (OpenConnection), which logs
    // it out.
    bool borrowed = false;
    std::string lastLoginError;

    void CreateProxy() {
        FELOIX = std::make_unique<elo::soap::SoapClient>(settings);
        ELOIX = std::make_unique<ix::IXServicePortIF>(*FELOIX);
        // The new client takes the current settings, so the pending change is done. The WSDL is
        // not carried over; Login loads it again.
        settingsChanged = false;
    }
    void ReleaseSessionObjects() {
        FIXlr = {};
        FIXci = {};
        FIXsi = {};
        FIXconst = {};
    }
    // Example: with a lifetime of 600, the ticket expires ten minutes from now.
    DateTime Expiry() const { return clock() + std::chrono::seconds(FIXInterval); }
    // alive is worth its round trip once half the ticket's lifetime is gone
    // or the session has been idle for a while.
    bool AliveDue() const {
        // Example: lifetime 600 s and expiry at 12:10:00; alive is due from 12:05:00, or earlier
        // after 60 s without use. abs also counts a clock that went back.
        const DateTime now = clock();
        const auto halfLife = std::chrono::seconds(FIXInterval) / 2;
        return now >= FTimeOut - halfLife || std::chrono::abs(now - lastUse) >= kIdleBeforeAlive;
    }
    void Used() { lastUse = clock(); }
};

TElo::TElo() : session_(std::make_unique<Session>()) {
    // Starting expiry at now makes a fresh session look due at once.
    session_->FTimeOut = session_->clock();
    session_->CreateProxy();
}

TElo::~TElo() = default;

const std::string& TElo::IXUrl() const {
    return session_->FIXUrl;
}
void TElo::SetIXUrl(const std::string& value) {
    session_->FIXUrl = value;
}
const std::string& TElo::Username() const {
    return session_->FUsername;
}
void TElo::SetUsername(const std::string& value) {
    session_->FUsername = value;
}
const std::string& TElo::Password() const {
    return session_->FPassword;
}
void TElo::SetPassword(const std::string& value) {
    session_->FPassword = value;
}
bool TElo::Connected() const {
    return session_->FConnected;
}
std::int32_t TElo::IXInterval() const {
    return session_->FIXInterval;
}
DateTime TElo::TimeOut() const {
    return session_->FTimeOut;
}

const elo::HttpSettings& TElo::HttpSettings() const {
    return session_->settings;
}
void TElo::SetHttpSettings(const elo::HttpSettings& value) {
    session_->settings = value;
    session_->settingsChanged = true;
}

void TElo::SetClock(Clock clock) {
    session_->clock =
        clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); });
}
void TElo::SetWarningSink(WarningSink sink) {
    session_->warn = std::move(sink);
}

ix::IXServicePortIF& TElo::ELOIX() {
    return *session_->ELOIX;
}
ix::IXServicePortC TElo::FIXconst() const {
    return session_->FIXconst;
}
ix::ClientInfo TElo::FIXci() const {
    return session_->FIXci;
}

bool TElo::Login(std::string& ErrorText) {
    Session& s = *session_;
    ErrorText.clear();
    // Login always opens a new session. A connected one is logged out first unless its expiry lies
    // within a second of now; failures of that logout are swallowed.
    if (s.FConnected) {
        const auto apart = std::chrono::abs(s.clock() - s.FTimeOut);
        if (std::chrono::duration_cast<std::chrono::seconds>(apart).count() > 1) {
            try {
                Logout();
                s.FIXsi = {};
                s.FIXconst = {};
            } catch (...) {
            }
        }
    }
    try {
        if (s.FIXUrl.empty())
            throw std::runtime_error("Keine Indexserver-Adresse eingetragen.");
        if (s.settingsChanged)
            s.CreateProxy();
        // The warning goes out at each login while the setting is on.
        if (s.settings.acceptInvalidCertificates)
            s.warn("Anmeldung am Indexserver " + s.FIXUrl +
                   " ohne Prüfung des Serverzertifikats (AcceptInvalidCertificates ist "
                   "eingeschaltet).");
        // The WSDL is read on every login, so a changed URL or service description is picked up.
        s.FELOIX->Load(elo::WsdlLocation(s.FIXUrl), kIxServiceName, kPortName);

        ix::ClientInfo ci(ix::Record::New(s.ELOIX->Schema(), "ClientInfo"));
        ci.SetInt("changedMembers", 0);
        ci.SetLanguage("de");
        ci.SetCountry("DE");
        s.FIXci = ci;
        // The last argument is the single U+0000 string that the SOAP layer writes as an empty
        // value.
        s.FIXlr = s.ELOIX->login(s.FIXci, s.FUsername, s.FPassword, kApplicationName, kNulString);
        s.FIXInterval = s.FIXlr.ticketLifetime();
        s.FTimeOut = s.Expiry();
        s.Used();
        // The returned client info replaces the one sent and is what every later call passes;
        // without it the login counts as failed.
        s.FIXci = s.FIXlr.clientInfo();
        if (s.FIXci.IsNone())
            throw std::runtime_error(
                "Die Anmeldung am Indexserver lieferte keine Sitzung (clientInfo).");
        s.FIXsi = s.ELOIX->getServerInfo(s.FIXci);
        s.FIXconst = s.ELOIX->getConstants(s.FIXci);
        // Connected is set only after server info and constants were read, so a failure in either
        // leaves the session closed through the catch.
        s.FConnected = true;
        s.borrowed = false;
        s.lastLoginError.clear();
        return true;
    } catch (const std::exception& e) {
        s.FConnected = false;
        ErrorText = qv::ErrorText(e);
        s.lastLoginError = ErrorText;
        // Clears the records so no half-opened session is left behind.
        s.ReleaseSessionObjects();
        return false;
    }
}

void TElo::RefreshLogin() {
    Session& s = *session_;
    // Does nothing unless connected and AliveDue says the round trip is worth it.
    if (!s.FConnected || !s.AliveDue())
        return;
    try {
        s.ELOIX->alive(s.FIXci);
        s.FTimeOut = s.Expiry();
        s.Used();
    } catch (const std::exception&) {
        // The error text stays in LastLoginError for the caller's log line.
        std::string ignored;
        // A failed alive leads to a full login; its result shows in Connected and LastLoginError.
        Login(ignored);
    }
}

namespace {
// A record of its own, not a handle into the other session's documents: the
// connections run on different threads.
template <class Typed> Typed OwnCopy(const Typed& record) {
    // Copy rebuilds the tree in a new document of its own; the type name comes from the schema
    // definition and is empty for a type the schema does not define.
    if (record.IsNone())
        return Typed();
    return Typed(ix::Record::Copy(record.Schema(), record.TypeName(), record.Node()));
}
} // namespace

std::unique_ptr<TElo> TElo::OpenConnection() const {
    const Session& s = *session_;
    // Without a session or constants there is nothing to share and the result is null.
    if (!s.FConnected || s.FIXconst.IsNone())
        return nullptr;
    auto connection = std::make_unique<TElo>();
    Session& c = *connection->session_;
    c.FIXUrl = s.FIXUrl;
    c.FUsername = s.FUsername;
    c.FPassword = s.FPassword;
    c.settings = s.settings;
    c.clock = s.clock;
    c.warn = s.warn;
    c.CreateProxy();
    // The schema object is shared, the records are copied. borrowed keeps this connection's Logout
    // from ending the shared session, and the separator EloDel travels along.
    c.FELOIX->UseSchema(s.FELOIX->Schema());
    c.FIXInterval = s.FIXInterval;
    c.FTimeOut = s.FTimeOut;
    c.lastUse = s.lastUse;
    c.FIXci = OwnCopy(s.FIXci);
    c.FIXconst = OwnCopy(s.FIXconst);
    c.FIXsi = OwnCopy(s.FIXsi);
    c.FConnected = true;
    c.borrowed = true;
    connection->EloDel = EloDel;
    return connection;
}

void TElo::Logout() {
    Session& s = *session_;
    // A borrowed session is never logged out at the server, and a logout error is swallowed. The
    // local state is cleared in every case, while server info and constants stay until the next
    // Login.
    if (s.FConnected && !s.FIXci.IsNone() && !s.borrowed) {
        try {
            s.ELOIX->logout(s.FIXci);
        } catch (const std::exception&) {
        }
    }
    s.FConnected = false;
    s.FIXlr = {};
    s.FIXci = {};
}

namespace {
// Opens or refreshes the session for a reading operation.
bool OpenSession(TElo& elo, std::string& ErrorText) {
    // A connected session is refreshed, which may itself log in again; a closed one is logged in.
    // Either way the answer is whether a session is open now.
    if (elo.Connected())
        elo.RefreshLogin();
    else
        elo.Login(ErrorText);
    return elo.Connected();
}
} // namespace

void TElo::readMasks(std::string& ErrorText) {
    Session& s = *session_;
    ErrorText.clear();
    MaskList.clear();
    try {
        if (!OpenSession(*this, ErrorText))
            return;
        // createSord with the basic-data selector is used here only for the mask names it returns;
        // the list is then sorted.
        const ix::EditInfo info = s.ELOIX->createSord(
            s.FIXci, kNulString, kNulString, s.FIXconst.Selector("EDIT_INFO", "mbBasicData"));
        for (const ix::MaskName& mask : info.maskNames())
            MaskList.push_back({mask.name(), mask.id()});
        elo::SortMaskList(MaskList);
    } catch (const std::exception& e) {
        ErrorText = qv::ErrorText(e);
    }
}

void TElo::readMaskLines(const std::string& maskName, std::string& ErrorText) {
    Session& s = *session_;
    ErrorText.clear();
    MaskLines.clear();
    if (maskName.empty())
        return;
    try {
        if (!OpenSession(*this, ErrorText))
            return;
        if (MaskList.empty())
            readMasks(ErrorText);
        const ix::DocMask mask =
            s.ELOIX->checkoutDocMask(s.FIXci, maskName, s.FIXconst.Selector("DOC_MASK", "mbAll"),
                                     s.FIXconst.Selector("LOCK", "NO"));
        MaskLines = mask.LineNames();
    } catch (const std::exception& e) {
        ErrorText = qv::ErrorText(e);
    }
}

std::int32_t TElo::getMaskId(const std::string& MaskName) const {
    return elo::FindMaskId(MaskList, MaskName);
}

std::int32_t TElo::getZeroMaskIndex(std::string& ErrorText) {
    ErrorText.clear();
    if (!OpenSession(*this, ErrorText))
        return -1;
    if (MaskList.empty()) {
        readMasks(ErrorText);
        if (!ErrorText.empty())
            return -1;
    }
    // Searches from the end, so the last mask with id 0 wins; -1 when there is none or the masks
    // could not be read.
    for (std::size_t i = MaskList.size(); i-- > 0;) {
        if (MaskList[i].MaskID == 0)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void TElo::readKeys(std::string& ErrorText) {
    Session& s = *session_;
    ErrorText.clear();
    KeyList.clear();
    try {
        if (!OpenSession(*this, ErrorText))
            return;
        for (const ix::KeyInfo& key :
             s.ELOIX->checkoutKeys(s.FIXci, {}, s.FIXconst.Selector("LOCK", "NO")))
            KeyList.push_back({key.name(), key.id()});
    } catch (const std::exception& e) {
        ErrorText = qv::ErrorText(e);
    }
}

namespace {
// Shared by readUserGroups and readUserNames; the selector name chooses groups or users and the
// list it fills.
void ReadUsers(TElo& elo, const std::string& selectorName, TarrUserGroup& list,
               std::string& ErrorText) {
    ErrorText.clear();
    list.clear();
    try {
        if (!OpenSession(elo, ErrorText))
            return;
        const auto names = elo.ELOIX().getUserNames(
            elo.FIXci(), {}, elo.FIXconst().Selector("CHECKOUT_USERS", selectorName));
        for (const ix::UserName& name : names)
            list.push_back({name.name(), name.id()});
    } catch (const std::exception& e) {
        ErrorText = qv::ErrorText(e);
    }
}

template <class List, class IdOf>
const typename List::value_type* LastWithId(const List& list, std::int32_t id, IdOf idOf) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (idOf(*it) == id)
            return &*it;
    }
    return nullptr;
}
} // namespace

void TElo::readUserGroups(std::string& ErrorText) {
    ReadUsers(*this, "ALL_GROUPS", GroupList, ErrorText);
}

void TElo::readUserNames(std::string& ErrorText) {
    ReadUsers(*this, "ALL_USERS", UserList, ErrorText);
}

std::string TElo::getKeyName(std::int32_t KeyID) {
    // Loads the keys only when the list is empty; a failed read leaves it empty, so the next call
    // tries again. An unknown id gives "".
    if (KeyList.empty()) {
        std::string ignored;
        readKeys(ignored);
    }
    const TKeyList* key = LastWithId(KeyList, KeyID, [](const TKeyList& k) { return k.KeyID; });
    return key ? key->KeyName : std::string();
}

std::string TElo::getUserName(std::int32_t UserID, bool& isGroup) {
    isGroup = false;
    std::string ignored;
    const auto idOf = [](const TUserGroup& u) { return u.UserID; };
    // Groups are tried before users, so an id in both lists is reported as a group.
    if (GroupList.empty())
        readUserGroups(ignored);
    if (const TUserGroup* group = LastWithId(GroupList, UserID, idOf)) {
        isGroup = true;
        return group->UserName;
    }
    if (UserList.empty())
        readUserNames(ignored);
    const TUserName* user = LastWithId(UserList, UserID, idOf);
    return user ? user->UserName : std::string();
}

std::string TElo::upload(const std::string& URL, const std::string& Filename) {
    // A file that cannot be read raises from here; the exchange's failures
    // become the answer text.
    session_->lastUploadFailure = TEloFailure::None;
    session_->uploadInDoubt = false;
    try {
        // Gives the server's answer text on success and the prefixed error text on a transport
        // failure. Delivery AtMostOnce marks the request as one that stores something.
        return session_->FELOIX->Http().PostFile(URL, Filename, {{"Referer", "REFERER"}},
                                                 kUploadConnectTimeoutSec,
                                                 elo::Delivery::AtMostOnce);
    } catch (const elo::TransportError& e) {
        session_->lastUploadFailure = FailureOfTransport(e);
        // The upload's own answer is its reference; any other outcome after
        // the request left leaves open what the server kept.
        session_->uploadInDoubt = e.RequestLeft();
        return std::string(kUploadErrorPrefix) + qv::ErrorText(e);
    }
}

namespace {

// The start of the fault text by which the Indexserver says that an object
// id names no entry.
constexpr std::string_view kNotFoundFault = "Eintrag nicht gefunden";
// Entries of this type and above are documents, below it folders.
constexpr std::int32_t kFirstDocumentType = 254;
// ReadEntryPath stops climbing at this entry.
constexpr std::int32_t kTopFolderId = 1;
// A chain of parents longer than this is taken as broken (a loop).
constexpr std::size_t kMaxPathDepth = 64;

bool IsNotFound(const elo::soap::SoapFault& fault) {
    // A prefix test: rfind at position 0 matches only when the fault text starts with the
    // not-found text.
    return std::string_view(fault.what()).rfind(kNotFoundFault, 0) == 0;
}

TEloEntry EntryOf(const ix::Sord& sord, std::int32_t fallbackParent) {
    // A parent id that does not parse becomes fallbackParent. Example: type 1 gives a folder, type
    // 254 a document.
    return {sord.id(), sord.name(),
            ParseInteger<std::int32_t>(sord.ParentId()).value_or(fallbackParent),
            sord.type() < kFirstDocumentType};
}

// Closes a search of the server when it goes out of scope, whatever ended
// the reading; a failing close is not worth an error of its own.
class SearchCloser {
public:
    // Built right after the first page, so every later exception still closes the search; an empty
    // search id closes nothing.
    SearchCloser(ix::IXServicePortIF& service, ix::ClientInfo ci, std::string searchId)
        : service_(service), ci_(std::move(ci)), searchId_(std::move(searchId)) {}
    ~SearchCloser() {
        if (searchId_.empty())
            return;
        try {
            service_.FindClose(ci_, searchId_);
        } catch (const std::exception&) {
        }
    }
    SearchCloser(const SearchCloser&) = delete;
    SearchCloser& operator=(const SearchCloser&) = delete;
    const std::string& SearchId() const { return searchId_; }

private:
    ix::IXServicePortIF& service_;
    const ix::ClientInfo ci_;
    const std::string searchId_;
};

} // namespace

bool TElo::TreeSession(std::string& ErrorText) {
    Session& s = *session_;
    // Only refreshes an open session and never logs in here, unlike OpenSession; ErrorText is set
    // only on failure.
    if (s.FConnected)
        RefreshLogin();
    if (s.FConnected && !s.FIXconst.IsNone())
        return true;
    ErrorText = NoSessionText(s.lastLoginError);
    return false;
}

std::optional<TEloEntry> TElo::CheckoutEntry(std::int32_t objId) {
    Session& s = *session_;
    try {
        const ix::EditInfo info = s.ELOIX->CheckoutSord(s.FIXci, std::to_string(objId),
                                                        s.FIXconst.Selector("EDIT_INFO", "mbSord"),
                                                        s.FIXconst.Selector("LOCK", "NO"));
        // Fallback parent 0, which ReadEntryPath treats as the top.
        return EntryOf(info.sord(), 0);
    } catch (const elo::soap::SoapFault& fault) {
        // Only the not-found fault becomes an empty answer; every other fault or error propagates.
        if (IsNotFound(fault))
            return std::nullopt;
        throw;
    }
}

std::vector<ix::Sord> TElo::FindChildren(std::int32_t parentId, const char* sordSelector) {
    Session& s = *session_;
    const ix::Record sordZ = s.FIXconst.Selector("SORD", sordSelector);
    // At least one per page, even when findPageSize is zero or negative.
    const std::int32_t pageSize = std::max<std::int32_t>(1, findPageSize);
    ix::FindInfo info = ix::FindInfo::New(s.ELOIX->Schema());
    info.SetFindChildren(std::to_string(parentId), 1);
    ix::FindResult page = s.ELOIX->FindFirstSords(s.FIXci, info, pageSize, sordZ);
    const SearchCloser search(*s.ELOIX, s.FIXci, page.SearchId());

    std::vector<ix::Sord> children;
    std::int32_t index = 0;
    for (;;) {
        std::vector<ix::Sord> sords = page.Sords();
        for (ix::Sord& sord : sords)
            if (!sord.IsNone())
                children.push_back(std::move(sord));
        if (!page.MoreResults())
            return children;
        // A page that is empty while more are announced would never move the index on, so it ends
        // the search with an error.
        if (sords.empty())
            throw std::runtime_error(
                "Der Indexserver meldete weitere Einträge, lieferte aber keine.");
        // Counts every sord of the page, none ones included, as the server's position. Example:
        // with page size 100 the second page starts at 100.
        index += static_cast<std::int32_t>(sords.size());
        page = s.ELOIX->FindNextSords(s.FIXci, search.SearchId(), index, pageSize, sordZ);
    }
}

std::vector<TEloEntry> TElo::FindChildFolders(std::int32_t parentId) {
    std::vector<TEloEntry> folders;
    // The minimal selector carries enough for id, name, parent and type.
    for (const ix::Sord& sord : FindChildren(parentId, "mbMin")) {
        const TEloEntry entry = EntryOf(sord, parentId);
        if (entry.isFolder)
            folders.push_back(entry);
    }
    return folders;
}

namespace {

// All blanks give ""; "  a b \n" gives "a b".
std::string TrimmedBlanks(const std::string& text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Values as a server may keep them: without blanks around each.
std::vector<std::string> Trimmed(std::vector<std::string> values) {
    for (std::string& value : values)
        value = TrimmedBlanks(value);
    return values;
}

// Every line the document was sent with is on the entry, with the same values.
bool IndexLinesMatch(const std::vector<ix::ObjKey>& stored,
                     const std::vector<ArchiveIndexLine>& sent) {
    // Each sent line needs a stored line with the same id and equal trimmed values; extra stored
    // lines do not matter, and no sent lines match anything.
    return std::all_of(sent.begin(), sent.end(), [&](const ArchiveIndexLine& line) {
        return std::any_of(stored.begin(), stored.end(), [&](const ix::ObjKey& key) {
            return !key.IsNone() && key.id() == line.id &&
                   Trimmed(key.data()) == Trimmed(line.values);
        });
    });
}

} // namespace

bool TElo::StoredEntryMatches(std::int32_t objId, const ArchiveFingerprint& fingerprint) {
    Session& s = *session_;
    // Errors propagate to FindStoredDocument, which turns them into its error text.
    const ix::EditInfo info = s.ELOIX->CheckoutSord(s.FIXci, std::to_string(objId),
                                                    s.FIXconst.Selector("EDIT_INFO", "mbSordDoc"),
                                                    s.FIXconst.Selector("LOCK", "NO"));
    if (!IndexLinesMatch(info.sord().objKeys(), fingerprint.indexLines))
        return false;
    // A server that names the file's size must name this one.
    const std::vector<ix::DocVersion> versions =
        info.document().IsNone() ? std::vector<ix::DocVersion>{} : info.document().docs();
    const auto size =
        versions.empty() || versions.front().IsNone() ? std::nullopt : versions.front().Size();
    return !size || *size == fingerprint.fileSize;
}

TElo::Lookup TElo::FindStoredDocument(const ArchiveFingerprint& fingerprint) {
    Lookup lookup;
    if (!TreeSession(lookup.errorText))
        return lookup;
    Session& s = *session_;
    try {
        // Lists a folder once per session and keeps only documents; candidates must match name and
        // mask before the costly detailed check.
        auto listing = s.listings.find(fingerprint.folderId);
        if (listing == s.listings.end()) {
            std::vector<Session::ListedDocument> documents;
            for (const ix::Sord& sord : FindChildren(fingerprint.folderId, "mbAll"))
                if (sord.type() >= kFirstDocumentType)
                    documents.push_back({sord.id(), sord.name(), sord.Mask()});
            listing = s.listings.emplace(fingerprint.folderId, std::move(documents)).first;
        }
        for (const Session::ListedDocument& document : listing->second) {
            if (document.name != fingerprint.shortName || document.mask != fingerprint.maskId)
                continue;
            if (StoredEntryMatches(document.id, fingerprint))
                lookup.objIds.push_back(document.id);
        }
    } catch (const std::exception& e) {
        // After an error no id is reported and the outcome stays at its default.
        lookup.objIds.clear();
        lookup.errorText = "Die Suche nach dem Dokument im Ordner " +
                           std::to_string(fingerprint.folderId) +
                           " des Archivs ist fehlgeschlagen: " + qv::ErrorText(e);
        return lookup;
    }
    using Outcome = Lookup::Outcome;
    // None found is NotFound, one is Found, more are Several.
    lookup.outcome = lookup.objIds.empty()       ? Outcome::NotFound
                     : lookup.objIds.size() == 1 ? Outcome::Found
                                                 : Outcome::Several;
    return lookup;
}

std::optional<TEloEntry> TElo::ReadEntry(std::int32_t objId, std::string& ErrorText) {
    ErrorText.clear();
    if (!TreeSession(ErrorText))
        return std::nullopt;
    try {
        return CheckoutEntry(objId);
    } catch (const std::exception& e) {
        ErrorText = "Der Eintrag " + std::to_string(objId) +
                    " kann nicht gelesen werden: " + qv::ErrorText(e);
        return std::nullopt;
    }
}

std::vector<TEloEntry> TElo::ReadChildFolders(std::int32_t parentId, std::string& ErrorText) {
    ErrorText.clear();
    if (!TreeSession(ErrorText))
        return {};
    try {
        return FindChildFolders(parentId);
    } catch (const std::exception& e) {
        ErrorText = "Die Unterordner von " + std::to_string(parentId) +
                    " können nicht gelesen werden: " + qv::ErrorText(e);
        return {};
    }
}

std::string TElo::ReadEntryPath(std::int32_t objId, std::string& ErrorText) {
    ErrorText.clear();
    if (!TreeSession(ErrorText))
        return {};
    std::vector<std::string> names;
    try {
        // Climbs at most kMaxPathDepth entries. Example: 57 with parent 12 with parent 1 gives
        // names [C, B, A], joined outermost first as "A/B/C"; the top folder's own name is part of
        // the path.
        for (std::int32_t id = objId; names.size() < kMaxPathDepth;) {
            const auto entry = CheckoutEntry(id);
            if (!entry) {
                ErrorText = "Den Eintrag " + std::to_string(id) + " gibt es im Archiv nicht.";
                return {};
            }
            names.push_back(entry->name);
            // Stops at the top folder, whether found by id or asked for, or at a parent that is
            // missing or not positive.
            if (entry->id == kTopFolderId || id == kTopFolderId || entry->parentId <= 0) {
                std::string path;
                for (auto it = names.rbegin(); it != names.rend(); ++it)
                    path += (path.empty() ? "" : "/") + *it;
                return path;
            }
            id = entry->parentId;
        }
    } catch (const std::exception& e) {
        ErrorText = "Der Pfad des Eintrags " + std::to_string(objId) +
                    " kann nicht gelesen werden: " + qv::ErrorText(e);
        return {};
    }
    ErrorText = "Der Pfad des Eintrags " + std::to_string(objId) + " ist länger als " +
                std::to_string(kMaxPathDepth) + " Ebenen; die Ordner bilden eine Schleife.";
    return {};
}

TEloFailure TElo::LastFailure() const {
    return session_->lastFailure;
}

void TElo::SetCheckinEvents(CheckinEvents events) {
    session_->events = std::move(events);
}

bool TElo::LastCheckinInDoubt() const {
    return session_->checkinInDoubt;
}

bool TElo::LastFailureLostSession() const {
    return session_->sessionLost;
}

const std::string& TElo::LastLoginError() const {
    return session_->lastLoginError;
}

TEloFailure TElo::FailureOf(const std::exception& e) {
    if (const auto* transport = dynamic_cast<const elo::TransportError*>(&e))
        return FailureOfTransport(*transport);
    // An error that is neither a transport error nor a SOAP fault counts against the document.
    if (!dynamic_cast<const elo::soap::SoapFault*>(&e))
        return TEloFailure::Document;
    // A refusal counts against the document only while the session lives: a
    // server that lost its tickets (a restart) refuses everything.
    Session& s = *session_;
    try {
        // Success of alive shows the session lives, so the fault was about the document; it also
        // renews the expiry. A transport error of the probe is a server or stop failure, and a
        // fault of it marks the session lost.
        s.ELOIX->alive(s.FIXci);
        s.FTimeOut = s.Expiry();
        s.Used();
        return TEloFailure::Document;
    } catch (const elo::TransportError& transport) {
        return transport.Aborted() ? TEloFailure::Stopped : TEloFailure::Server;
    } catch (const std::exception&) {
        s.sessionLost = true;
        return TEloFailure::Server;
    }
}

TEloFailure TElo::FailureOfTransport(const elo::TransportError& e) {
    // Aborted gives Stopped, an unavailable server gives Server, and anything else counts against
    // the document.
    if (e.Aborted())
        return TEloFailure::Stopped;
    return e.ServerUnavailable() ? TEloFailure::Server : TEloFailure::Document;
}

void TElo::CheckinNote(const std::string& objId, const std::string& text) {
    Session& s = *session_;
    const ix::IXServicePortC& c = s.FIXconst;
    ix::Note note = ix::Note::New(s.ELOIX->Schema());
    // Id -1 with the normal note type.
    note.SetId(-1);
    note.SetDesc(text);
    note.SetType(c.IntConstant("NOTE", "TYPE_NORMAL"));
    s.ELOIX->checkinNotes(s.FIXci, objId, {note}, c.Selector("NOTE", "mbAll"),
                          c.Selector("LOCK", "NO"));
}

bool TElo::AddStickyNote(std::int32_t objId, const std::string& text, std::string& ErrStr) {
    Session& s = *session_;
    ErrStr.clear();
    s.lastFailure = TEloFailure::None;
    s.sessionLost = false;
    try {
        // The failure is set before throwing, so the catch keeps Server instead of classifying the
        // exception.
        if (!s.FConnected || s.FIXconst.IsNone()) {
            s.lastFailure = TEloFailure::Server;
            throw std::runtime_error(NoSessionText(s.lastLoginError));
        }
        CheckinNote(std::to_string(objId), text);
        s.Used();
        return true;
    } catch (const std::exception& e) {
        if (s.lastFailure == TEloFailure::None)
            s.lastFailure = FailureOf(e);
        ErrStr = "Die Haftnotiz zu Dokument " + std::to_string(objId) +
                 " wurde nicht gespeichert: " + qv::ErrorText(e);
        return false;
    }
}

namespace {

// Steps 6 to 9: the first 50 lines the server returned, the caller's values
// at their positions, and the file name as the 51st line.
std::vector<ix::ObjKey> BuildIndexLines(const ix::Sord& sord,
                                        const std::map<std::int32_t, std::string>& values,
                                        const std::string& separator,
                                        const ix::IXServicePortC& constants,
                                        const std::string& attachment) {
    std::vector<ix::ObjKey> keys = sord.objKeys();
    if (keys.size() > kTakenKeys)
        keys.resize(kTakenKeys);
    const std::size_t taken = keys.size();
    for (const auto& [position, text] : values) {
        if (position < 0 || static_cast<std::size_t>(position) >= taken)
            throw std::runtime_error("Die Indexzeile " + std::to_string(position) +
                                     " gibt es in der Maske nicht; gültig sind die Zeilen 0 bis " +
                                     std::to_string(static_cast<std::int64_t>(taken) - 1) + ".");
        ix::ObjKey& key = keys[static_cast<std::size_t>(position)];
        // The server sent this line nil, so there is no element to fill and a new key takes its
        // place.
        if (key.IsNone()) // a nil line the server sent: fill a fresh one
            key = ix::ObjKey::New(sord.Schema());
        key.SetData(elo::IndexPieces(text, separator));
    }
    keys.resize(kIndexLines - 1);
    ix::ObjKey fileNameKey = ix::ObjKey::New(sord.Schema());
    fileNameKey.SetId(constants.IntConstant("DOC_MASK_LINE", "ID_FILENAME"));
    fileNameKey.SetName(constants.StringConstant("DOC_MASK_LINE", "NAME_FILENAME"));
    fileNameKey.SetData({FileNameOfPath(attachment)});
    keys.push_back(fileNameKey);
    return keys;
}

// What identifies the document about to be stored: the lines that carry a
// value, as they go out.
ArchiveFingerprint FingerprintOf(std::int32_t folderId, std::int32_t maskId, const ix::Sord& sord,
                                 const std::string& attachment) {
    ArchiveFingerprint fingerprint{
        folderId, sord.name(), maskId, {}, GetFileSizeByName(attachment)};
    for (const ix::ObjKey& key : sord.objKeys()) {
        if (key.IsNone())
            continue;
        std::vector<std::string> values = key.data();
        // Skips lines whose values are all empty, and lines with no values at all, since all_of on
        // an empty list is true.
        if (std::all_of(values.begin(), values.end(), [](const auto& v) { return v.empty(); }))
            continue;
        fingerprint.indexLines.push_back({key.id(), key.name(), std::move(values)});
    }
    return fingerprint;
}

} // namespace

bool TElo::ImportDocs(std::int32_t DestinationObjId, const std::string& ObjShort,
                      const std::string& DocDate, const std::string& Attachment,
                      std::string& ErrStr, std::int32_t& ObjId) {
    Session& s = *session_;
    bool result = false;
    ErrStr.clear();
    // Stays -1 unless checkinDocEnd returns a number.
    ObjId = -1;
    s.lastFailure = TEloFailure::None;
    s.sessionLost = false;
    // Resets the failure state of the previous call; each is set again only by this one.
    s.checkinInDoubt = false;
    try {
        if (!s.FConnected || s.FIXconst.IsNone()) {
            s.lastFailure = TEloFailure::Server;
            throw std::runtime_error(NoSessionText(s.lastLoginError));
        }
        const ix::IXServicePortC& c = s.FIXconst;
        // The new entry goes into the destination folder with the mask in MaskId.
        const ix::EditInfo info =
            s.ELOIX->createDoc(s.FIXci, std::to_string(DestinationObjId), std::to_string(MaskId),
                               kNulString, c.Selector("EDIT_INFO", "mbSordDoc"));
        ix::Sord sord = info.sord();
        ix::Document document = info.document();
        if (sord.IsNone() || document.IsNone())
            throw std::runtime_error("Der Indexserver lieferte zu \"createDoc\" keinen Eintrag.");

        // Without a short name the file name without extension is used.
        sord.SetName(ObjShort.empty() ? FileStemOfPath(Attachment) : ObjShort);
        sord.SetXDateIso(elo::XDateIsoFor(DocDate, ToLocal(s.clock())));
        sord.SetDesc(Zusatztext);
        sord.SetObjKeys(BuildIndexLines(sord, IndexVals, EloDel, c, Attachment));

        // One new version carrying the file extension; checkinDocBegin answers with the upload URL
        // in its first version.
        ix::DocVersion version = ix::DocVersion::New(sord.Schema());
        version.SetExt(FileExtensionOfPath(Attachment));
        document.SetDocs({version});
        sord.SetArchivingMode(c.IntConstant("ARCHIVING_MODE", "READWRITE"));

        document = s.ELOIX->checkinDocBegin(s.FIXci, document);
        std::vector<ix::DocVersion> docs = document.docs();
        if (docs.empty() || docs.front().IsNone())
            throw std::runtime_error(
                "Der Indexserver lieferte zu \"checkinDocBegin\" keine Upload-Adresse.");
        if (sord.HasReplSet() && sord.ReplSetDwEmpty())
            sord.RemoveReplSet();

        // The fingerprint goes out before any of the file reaches the upload URL.
        if (s.events.storing)
            s.events.storing(FingerprintOf(DestinationObjId, MaskId, sord, Attachment));
        const std::string answer = upload(docs.front().url(), Attachment);
        docs.front().SetUploadResult(answer);
        // Upload failures come back as text, not as exceptions; failure kind and doubt are copied
        // from the upload.
        if (answer.rfind(kUploadErrorPrefix, 0) == 0) {
            ErrStr = answer;
            s.lastFailure = s.lastUploadFailure;
            s.checkinInDoubt = s.uploadInDoubt;
            return result;
        }
        // CheckinDocEnd sets the doubt flag; ParseObjId then throws for an id that is no number.
        const std::string objId = CheckinDocEnd(sord, document);
        ObjId = ParseObjId(objId);
        // Reported only once the server has named a numeric id.
        if (s.events.stored)
            s.events.stored(ObjId);

        if (!StickyNote.empty()) {
            try {
                CheckinNote(objId, StickyNote);
            } catch (const std::exception& e) {
                // The document is stored, so the call returns false with ObjId set and still
                // removes the file.
                s.lastFailure = FailureOf(e);
                ErrStr = "Dokument " + objId +
                         " wurde gespeichert, die Haftnotiz nicht: " + qv::ErrorText(e);
                RemoveCheckedInFile(Attachment);
                return result;
            }
        }
        result = true;
        s.Used();
        // The file is removed only after the document is stored.
        RemoveCheckedInFile(Attachment);
    } catch (const std::exception& e) {
        // A failure already set, such as no session, is kept; only otherwise is the exception
        // classified.
        if (s.lastFailure == TEloFailure::None)
            s.lastFailure = FailureOf(e);
        ErrStr = std::string(kImportErrorPrefix) + qv::ErrorText(e);
    }
    return result;
}

std::string TElo::CheckinDocEnd(const ix::Sord& sord, const ix::Document& document) {
    Session& s = *session_;
    const ix::IXServicePortC& c = s.FIXconst;
    try {
        // An answer that is no number still means the document was stored, but its id is unknown,
        // so the outcome counts as in doubt.
        const std::string objId = s.ELOIX
                                      ->checkinDocEnd(s.FIXci, sord, c.Selector("SORD", "mbAll"),
                                                      document, c.Selector("LOCK", "NO"))
                                      .objId();
        // An id that is no number leaves the document stored but unknown.
        s.checkinInDoubt = !ParseInteger<std::int32_t>(objId);
        return objId;
    } catch (const elo::soap::SoapFault&) {
        throw; // refused: nothing stored
    } catch (const elo::TransportError& e) {
        // Only the call's own answer decides. An HTTP status without a SOAP
        // fault (a gateway's 502, an HTML page), a lost connection or a
        // timeout after the request left say nothing of what the server did.
        s.checkinInDoubt = e.RequestLeft();
        throw;
    } catch (...) {
        // Any other error after the call leaves the outcome in doubt.
        s.checkinInDoubt = true;
        throw;
    }
}

void TElo::RemoveCheckedInFile(const std::string& Attachment) {
    // Deleting fails only for a file in use elsewhere, which POSIX does
    // not know; other failures are ignored.
    std::error_code ignored;
    // The error_code overload does not throw, so a failed delete changes nothing for the caller.
    std::filesystem::remove(PathFromText(Attachment), ignored);
}

} // namespace qv
