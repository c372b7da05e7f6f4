/*
 * Implements the SOAP operations of an in-memory index service. Call takes the mutex, counts the
 * operation and dispatches it by name; login is the only operation that runs without a valid
 * ticket. createDoc hands out a Sord and records, under its guid, what must come back unchanged.
 * checkinDocBegin issues an upload token and URL, the HTTP side stores the body at UploadFile and
 * reports it through FinishUpload, and checkinDocEnd checks the Sord against the record, moves the
 * uploaded file into the archive and stores the entry. Selectors and lock values are compared with
 * a constants tree built once in the constructor. Searches collect folder and document references
 * in findFirstSords, are paged by findNextSords and are removed by findClose.
 */
#include "tools/ix-standin/Operations.h"

#include "tools/ix-standin/Page.h"
#include "tools/ix-standin/XmlOutput.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <openssl/rand.h>
#include <string_view>

namespace qv::standin {
namespace {

// Selector and lock values: arbitrary numbers, so that a client must take
// them from getConstants.
struct ConstantValue {
    const char* group;
    const char* member;
    // Written out as the selector's bset. CheckSelector compares whole canonical subtrees, so a
    // client passes only by echoing exactly what getConstants returned.
    long long bset;
    // When nonzero, AddSelector also writes a nested sordZ carrying this value; zero means no
    // sordZ at all.
    long long sordBset; // EditInfoZ only
};
// A row is emitted only if its group and member also exist in the schema type. Row order is
// irrelevant because BuildConstants follows the schema's member order.
constexpr ConstantValue kSelectors[] = {
    {"CHECKOUT_USERS", "ALL_GROUPS", 7340033, 0},
    {"CHECKOUT_USERS", "ALL_USERS", 7340034, 0},
    {"CHECKOUT_USERS", "BY_IDS", 7340035, 0},
    {"DOC_MASK", "mbAll", 5242879, 0},
    {"DOC_MASK", "mbNoLines", 5242623, 0},
    {"EDIT_INFO", "mbAll", 983039, 268435455},
    {"EDIT_INFO", "mbBasicData", 786445, 3},
    {"EDIT_INFO", "mbSord", 786449, 268435455},
    {"EDIT_INFO", "mbSordDoc", 786457, 268435455},
    {"LOCK", "IF_FREE", 3, 0},
    {"LOCK", "NO", 1048576, 0},
    {"LOCK", "YES", 2, 0},
    {"NOTE", "mbAll", 4095, 0},
    {"NOTE", "mbMin", 4033, 0},
    {"SORD", "mbAll", 268435455, 0},
    {"SORD", "mbLean", 134217727, 0},
    {"SORD", "mbMin", 3, 0},
};

// Constants that are written as plain text values rather than as selector objects with a bset.
struct PlainConstant {
    const char* group;
    const char* member;
    const char* value;
};
// These must equal the matching text values in kPlainConstants. CheckinNotes accepts only the two
// note types, and CheckinDocEnd takes the file name from the index line whose id is kIdFilename.
constexpr int kNoteTypeNormal = 2001;
constexpr int kNoteTypeStamp = 2003;
constexpr int kIdFilename = 51;
constexpr PlainConstant kPlainConstants[] = {
    {"ARCHIVING_MODE", "NOACCESS", "7"},    {"ARCHIVING_MODE", "READONLY", "5"},
    {"ARCHIVING_MODE", "READWRITE", "6"},   {"ARCHIVING_MODE", "WRITE", "4"},
    {"DOC_MASK_LINE", "ID_FILENAME", "51"}, {"DOC_MASK_LINE", "NAME_FILENAME", "ELO_FNAME"},
    {"DOC_MASK_LINE", "TYPE_TEXT", "0"},    {"NOTE", "TYPE_NORMAL", "2001"},
    {"NOTE", "TYPE_STAMP", "2003"},
};
// The four ARCHIVING_MODE values from the table. createDoc hands out archivingMode 0, so a client
// has to replace it with one of these before checkinDocEnd.
constexpr int kArchivingModes[] = {4, 5, 6, 7};
// Per-Sord limit on index lines, and per-value limit counted in UTF-8 code points; checkoutDocMask
// also reports the second one as each line's max.
constexpr std::size_t kMaxIndexLines = 51;
constexpr std::size_t kMaxIndexChars = 255;

// Strings go in through c_str(); the long long overload is chosen for integer literals such as 255
// or -1, because no implicit conversion from int to std::string exists.
void Add(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).text() = value.c_str();
}
void Add(pugi::xml_node parent, const char* name, long long value) {
    parent.append_child(name).text() = value;
}

// The shape written here (changedMembers 0, bset, optional sordZ) is what a client must send back
// verbatim, since selector checks compare canonical XML.
pugi::xml_node AddSelector(pugi::xml_node parent, const char* name, const ConstantValue& c) {
    auto z = parent.append_child(name);
    Add(z, "changedMembers", 0LL);
    Add(z, "bset", c.bset);
    if (c.sordBset != 0) {
        auto s = z.append_child("sordZ");
        Add(s, "changedMembers", 0LL);
        Add(s, "bset", c.sordBset);
    }
    return z;
}

// The constants object in schema order, built from the two tables.
void BuildConstants(pugi::xml_node root) {
    // For each group member of IXServicePortC, then each member of that group's type, both tables
    // are searched. A schema member found in neither table gets no child, table rows missing from
    // the schema are dropped, and a group element is appended even when it stays empty.
    const TypeDef* portC = FindType("IXServicePortC");
    for (const auto& group : portC->members) {
        auto g = root.append_child(group.name.c_str());
        for (const auto& member : FindType(group.type)->members) {
            for (const auto& c : kSelectors)
                if (group.name == c.group && member.name == c.member)
                    AddSelector(g, c.member, c);
            for (const auto& c : kPlainConstants)
                if (group.name == c.group && member.name == c.member)
                    Add(g, c.member, std::string(c.value));
        }
    }
}

// Two lowercase hex digits per byte, so 16 bytes give a 32-character string and 8 bytes give 16.
std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    RAND_bytes(buf.data(), static_cast<int>(buf.size()));
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : buf) {
        out += digits[b >> 4];
        out += digits[b & 0xf];
    }
    return out;
}

// Local time as 14 digits, year through seconds; those 14 characters plus the terminator fit in
// the 16-byte buffer.
std::string NowIso() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

// The limit of fewer than 10 digits keeps std::stoi within int range, at most 999999999. Signs are
// rejected, so "-1" is not decimal.
bool IsDecimal(const std::string& text) {
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Counts every byte that is not a continuation byte (10xxxxxx). A two-byte character such as "é"
// therefore counts once; the encoding itself is not validated.
std::size_t Utf8Length(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// Only children named kArrayItem are returned; other children of the array node are ignored.
std::vector<pugi::xml_node> Items(const pugi::xml_node& array) {
    std::vector<pugi::xml_node> out;
    for (auto item : array.children(kArrayItem.data()))
        out.push_back(item);
    return out;
}

// An empty extension is allowed. Otherwise a dot is needed, followed by 1 to 15 letters, digits,
// '_' or '-': ".pdf" passes, while "pdf" and ".tar.gz" fail. The extension is appended to the
// stored file path, so it can never contain a separator.
bool ValidExtension(const std::string& ext) {
    if (ext.empty())
        return true;
    return ext.size() >= 2 && ext.size() <= 16 && ext[0] == '.' &&
           std::all_of(ext.begin() + 1, ext.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

// FinishUpload answers with this prefix followed by the token. CheckinDocEnd strips the prefix
// from the client's uploadResult to find the upload again.
constexpr std::string_view kUploadPrefix = "ix-standin-upload:";

// The beginning of the fault for an object id that names no entry; clients
// tell "there is none" from other failures by it.
constexpr std::string_view kNotFound = "Eintrag nicht gefunden";
// Entries of this type and above are documents; folders have 1 to 253.
constexpr int kDocumentType = 254;
// FolderType clamps folder depths into 1..kMaxFolderType, which keeps folder types below
// kDocumentType.
constexpr int kMaxFolderType = 253;
// endLevel of a search through every level.
constexpr int kAllLevels = -1;

// Members of a Sord that the client writes; every other one must come back
// as createDoc handed it out.
bool ClientWritten(const std::string& member) {
    // CreateDoc records the canonical form of every Sord member not listed here. details and
    // replSet are listed because CheckSordExtras checks them under their own rules.
    static const char* const kNames[] = {"name",    "XDateIso", "desc",
                                         "objKeys", "details",  "replSet"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return member == n; });
}

std::string DetailsWithoutMode(const pugi::xml_node& details) {
    // The copy lives in a scratch document, so removing archivingMode leaves the caller's node
    // untouched; the remaining members are compared in canonical form.
    pugi::xml_document copy;
    auto d = copy.append_copy(details);
    d.remove_child("archivingMode");
    return Canonical(d);
}

} // namespace

IndexService::IndexService(Setup setup, Archive& archive, FaultInjector& faults)
    : setup_(std::move(setup)), archive_(archive), faults_(faults),
      ticketLifetimeSec_(setup_.ticketLifetimeSec) {
    // Built once and reused by every selector check and every getConstants answer.
    BuildConstants(constants_.append_child("constants"));
}

// The counter is raised before the ticket check, so calls that fail still count. parts[0] is the
// ClientInfo carrying the ticket. The handler map is rebuilt on every call, and at() throws
// std::out_of_range for an operation that is not listed.
void IndexService::Call(const SoapRequest& r, pugi::xml_node out, const std::string& base) {
    const std::lock_guard lock(mutex_);
    const std::string& op = r.op->name;
    ++calls_[op];
    if (op == "login")
        return Login(r, out);
    const Session& session = CheckTicket(r.parts[0]);
    using Handler = std::function<void()>;
    const std::map<std::string, Handler> handlers{
        {"alive", [&] { Alive(r); }},
        {"logout", [&] { Logout(r); }},
        {"getServerInfo", [&] { ServerInfo(out); }},
        {"getConstants", [&] { Constants(out); }},
        {"createDoc", [&] { CreateDoc(r, out, session); }},
        {"createSord", [&] { CreateSord(r, out); }},
        {"checkinDocBegin", [&] { CheckinDocBegin(r, out, base); }},
        {"checkinDocEnd", [&] { CheckinDocEnd(r, out); }},
        {"checkinNotes", [&] { CheckinNotes(r, out); }},
        {"checkoutDocMask", [&] { CheckoutDocMask(r, out); }},
        {"checkoutKeys", [&] { CheckoutKeys(r, out); }},
        {"getUserNames", [&] { GetUserNames(r, out); }},
        {"checkoutSord", [&] { CheckoutSord(r, out); }},
        {"findFirstSords", [&] { FindFirstSords(r, out); }},
        {"findNextSords", [&] { FindNextSords(r, out); }},
        {"findClose", [&] { FindClose(r); }},
    };
    handlers.at(op)();
}

const IndexService::Session& IndexService::CheckTicket(const pugi::xml_node& clientInfo) {
    // A missing ClientInfo is treated like an empty ticket.
    const std::string ticket = clientInfo ? Text(clientInfo, "ticket") : std::string();
    if (ticket.empty())
        throw SoapFault("Kein Ticket: bitte zuerst anmelden (login)");
    const auto it = sessions_.find(ticket);
    if (it == sessions_.end())
        throw SoapFault("Ungültiges Ticket: die Sitzung ist unbekannt oder abgemeldet");
    // An expired session is erased the first time it is used after expiry. Only alive pushes the
    // expiry forward.
    if (Clock::now() >= it->second.expires) {
        sessions_.erase(it);
        throw SoapFault("Ticket abgelaufen: bitte neu anmelden");
    }
    return it->second;
}

void IndexService::CheckSelector(const pugi::xml_node& given, const char* group, const char* member,
                                 const std::string& op) {
    const auto expected = constants_.child("constants").child(group).child(member);
    // A missing selector fails just like a wrong one. The whole subtree, including changedMembers,
    // must match.
    if (!given || Canonical(given) != Canonical(expected))
        throw SoapFault(std::string("Falscher Selektor oder falsche Sperre in ") + op +
                        ": erwartet " + group + "." + member + " aus getConstants");
}

void IndexService::Login(const SoapRequest& r, pugi::xml_node out) {
    // parts[0] is ClientInfo, parts[1] the user name and parts[2] the password. A refusal set in
    // the injector is checked before the credentials.
    if (!r.parts[0])
        throw SoapFault("Anmeldung fehlgeschlagen: ClientInfo fehlt");
    if (faults_.LoginRefused())
        throw SoapFault("Anmeldung abgelehnt: der Server nimmt keine Anmeldungen an");
    const std::string user = r.parts[1].text().as_string();
    const Account* account = setup_.FindAccount(user);
    if (!account || !PasswordMatches(*account, r.parts[2].text().as_string()))
        throw SoapFault("Anmeldung fehlgeschlagen: Benutzername oder Kennwort ungültig");
    // A 32-hex-character ticket keyed to the account, valid for ticketLifetimeSec_ from now.
    const std::string ticket = RandomHex(16);
    sessions_[ticket] = {account->id, account->name,
                         Clock::now() + std::chrono::seconds(ticketLifetimeSec_)};

    auto ci = out.append_child("clientInfo");
    Add(ci, "changedMembers", 0LL);
    Add(ci, "callId", std::string());
    // Country and language are echoed from the request's ClientInfo.
    Add(ci, "country", Text(r.parts[0], "country"));
    Add(ci, "language", Text(r.parts[0], "language"));
    Add(ci, "options", std::string("ix-standin"));
    Add(ci, "ticket", ticket);
    Add(ci, "timeZone", std::string("Europe/Berlin"));
    Add(out, "ticketLifetime", ticketLifetimeSec_);
    auto u = out.append_child("user");
    Add(u, "changedMembers", 0LL);
    Add(u, "flags", 0LL);
    Add(u, "guid", "(user-" + std::to_string(account->id) + ")");
    Add(u, "id", account->id);
    Add(u, "name", account->name);
}

void IndexService::Alive(const SoapRequest& r) {
    // CheckTicket has already run in Call, so the ticket exists here; expiry restarts at a full
    // lifetime from now.
    sessions_[Text(r.parts[0], "ticket")].expires =
        Clock::now() + std::chrono::seconds(ticketLifetimeSec_);
}

void IndexService::Logout(const SoapRequest& r) {
    sessions_.erase(Text(r.parts[0], "ticket"));
}

void IndexService::ServerInfo(pugi::xml_node out) {
    Add(out, "changedMembers", 0LL);
    Add(out, "instanceName", std::string("ix-standin"));
    Add(out, "timeZone", std::string("Europe/Berlin"));
    Add(out, "version", std::string("9.00.000.000"));
}

void IndexService::Constants(pugi::xml_node out) {
    for (auto group : constants_.child("constants").children())
        out.append_copy(group);
}

const Mask& IndexService::MaskById(const std::string& text) const {
    // Non-decimal text and an id with no configured mask end in the same fault.
    const Mask* mask = IsDecimal(text) ? setup_.FindMask(std::stoi(text)) : nullptr;
    if (!mask)
        throw SoapFault("Unbekannte Maske '" + text + "'");
    return *mask;
}

void IndexService::AddMaskNames(pugi::xml_node editInfo) const {
    // Every configured mask is listed, each with folderMask false.
    auto names = editInfo.append_child("maskNames");
    for (const auto& mask : setup_.masks) {
        auto m = names.append_child(kArrayItem.data());
        Add(m, "changedMembers", 0LL);
        Add(m, "folderMask", std::string("false"));
        Add(m, "id", mask.id);
        Add(m, "name", mask.name);
    }
}

void IndexService::CreateDoc(const SoapRequest& r, pugi::xml_node out, const Session& s) {
    // parts[1] is the parent folder id, parts[2] the mask id and parts[4] the EDIT_INFO.mbSordDoc
    // selector. The parent must be a configured folder, not an archived document.
    CheckSelector(r.parts[4], "EDIT_INFO", "mbSordDoc", "createDoc");
    const std::string parentId = r.parts[1].text().as_string();
    if (!IsDecimal(parentId) || !setup_.FindFolder(std::stoi(parentId)))
        throw SoapFault("Unbekannter Ordner (parentId) '" + parentId + "'");
    const Mask& mask = MaskById(r.parts[2].text().as_string());
    // The guid keys pendingSords_, which lets checkinDocEnd find this record again.
    const std::string guid = "(" + RandomHex(16) + ")";

    Add(out, "changedMembers", 0LL);
    auto doc = out.append_child("document");
    Add(doc, "changedMembers", 0LL);
    doc.append_child("docs");
    Add(doc, "encryptionSet", 0LL);
    Add(doc, "objId", std::string());
    AddMaskNames(out);

    auto sord = out.append_child("sord");
    Add(sord, "changedMembers", 1180LL);
    Add(sord, "IDateIso", NowIso());
    Add(sord, "XDateIso", std::string());
    Add(sord, "access", 255);
    Add(sord, "desc", std::string());
    auto details = sord.append_child("details");
    Add(details, "changedMembers", 0LL);
    Add(details, "archivingMode", 0LL);
    Add(details, "fulltext", std::string("true"));
    Add(details, "sortOrder", 2LL);
    Add(sord, "guid", guid);
    // id and lockId are not client-written, so they are recorded and must come back as -1.
    Add(sord, "id", -1);
    Add(sord, "lockId", -1);
    Add(sord, "mask", mask.id);
    Add(sord, "maskName", mask.name);
    Add(sord, "name", std::string());
    auto keys = sord.append_child("objKeys");
    // One objKey per mask line. data gets a value only when the line has a default, otherwise it
    // stays empty.
    for (const auto& line : mask.lines) {
        auto k = keys.append_child(kArrayItem.data());
        Add(k, "changedMembers", 0LL);
        auto data = k.append_child("data");
        if (!line.defaultValue.empty())
            Add(data, kArrayItem.data(), line.defaultValue);
        Add(k, "id", line.id);
        Add(k, "name", line.name);
        Add(k, "objId", -1);
    }
    Add(sord, "ownerId", s.userId);
    Add(sord, "ownerName", s.userName);
    Add(sord, "parentId", parentId);
    auto repl = sord.append_child("replSet");
    Add(repl, "changedMembers", 0LL);
    auto dw = repl.append_child("dw");
    for (int v : mask.replSet)
        Add(dw, kArrayItem.data(), v);
    Add(sord, "type", 254);

    PendingSord pending;
    // Each member outside ClientWritten is stored as canonical text. parentId and maskId are also
    // kept separately, so the stored entry uses these values and never the client's.
    for (auto member : sord.children())
        if (!ClientWritten(member.name()))
            pending.extras[member.name()] = Canonical(member);
    pending.details = DetailsWithoutMode(details);
    pending.replSet = Canonical(repl);
    // This lets checkinDocEnd accept a Sord without replSet, but only when the mask has no replSet
    // values.
    pending.replSetEmpty = mask.replSet.empty();
    pending.parentId = parentId;
    pending.maskId = std::to_string(mask.id);
    pendingSords_[guid] = std::move(pending);
}

void IndexService::CreateSord(const SoapRequest& r, pugi::xml_node out) {
    // parts[3] must be EDIT_INFO.mbBasicData. Nothing is recorded in pendingSords_, so this Sord
    // cannot pass checkinDocEnd.
    CheckSelector(r.parts[3], "EDIT_INFO", "mbBasicData", "createSord");
    Add(out, "changedMembers", 0LL);
    AddMaskNames(out);
    auto sord = out.append_child("sord");
    Add(sord, "changedMembers", 0LL);
    Add(sord, "id", -1);
    Add(sord, "name", std::string());
}

void IndexService::CheckinDocBegin(const SoapRequest& r, pugi::xml_node out,
                                   const std::string& base) {
    // parts[1] is the Document. It must carry exactly one non-nil version in docs.
    const auto document = r.parts[1];
    const auto versions = document ? Items(document.child("docs")) : std::vector<pugi::xml_node>{};
    if (versions.size() != 1 || IsNil(versions[0]))
        throw SoapFault("checkinDocBegin: das Dokument muss genau eine Version (docs) enthalten");
    const std::string ext = Text(versions[0], "ext");
    if (!ValidExtension(ext))
        throw SoapFault("checkinDocBegin: ungültige Dateiendung '" + ext + "'");
    // The shared counter keeps tokens distinct; a token looks like "7-" followed by 16 hex digits.
    // The stored upload starts with done false and size 0 until FinishUpload runs.
    const std::string token = std::to_string(++counter_) + "-" + RandomHex(8);
    const std::string url = base + "/upload/" + token;
    pendingUploads_[token] = {url, ext, false, 0};

    // Every Document member except docs is echoed as given. docs is replaced by a single version
    // carrying the upload url and a guid built from the token.
    for (auto member : document.children()) {
        if (std::string(member.name()) != "docs") {
            out.append_copy(member);
            continue;
        }
        auto docs = out.append_child("docs");
        auto v = docs.append_child(kArrayItem.data());
        Add(v, "changedMembers", 0LL);
        Add(v, "contentType", std::string("application/octet-stream"));
        Add(v, "createDateIso", NowIso());
        Add(v, "ext", ext);
        Add(v, "guid", "(" + token + ")");
        Add(v, "id", 1);
        Add(v, "size", 0LL);
        Add(v, "uploadResult", std::string());
        Add(v, "url", url);
        Add(v, "version", std::string("1"));
    }
}

// An unknown token gives an empty path, so the caller can refuse the upload. A known one maps to a
// file named by the token in the uploads directory, which is where checkinDocEnd later renames it
// from.
std::filesystem::path IndexService::UploadFile(const std::string& token) const {
    const std::lock_guard lock(mutex_);
    if (pendingUploads_.count(token) == 0)
        return {};
    return archive_.UploadsDir() / token;
}

UploadOutcome IndexService::FinishUpload(const std::string& token, std::uintmax_t size) {
    const std::lock_guard lock(mutex_);
    // Counted as "upload", even when the token is unknown.
    ++calls_["upload"];
    const auto it = pendingUploads_.find(token);
    if (it == pendingUploads_.end())
        return {404, "Unbekanntes Upload-Ziel"};
    // A second upload to the same token simply overwrites done and size.
    it->second.done = true;
    it->second.size = size;
    // The client must copy this body into the version's uploadResult.
    return {200, std::string(kUploadPrefix) + token};
}

void IndexService::CheckSordExtras(const pugi::xml_node& sord, const PendingSord& pending) const {
    // Each recorded member must be present and canonically identical.
    for (const auto& [member, canonical] : pending.extras) {
        const auto node = sord.child(member.c_str());
        if (!node)
            throw SoapFault("checkinDocEnd: das Element '" + member +
                            "' des Eintrags fehlt; es muss unverändert zurückkommen");
        if (Canonical(node) != canonical)
            throw SoapFault("checkinDocEnd: das Element '" + member +
                            "' des Eintrags wurde verändert");
    }
    const auto details = sord.child("details");
    if (!details || DetailsWithoutMode(details) != pending.details)
        throw SoapFault("checkinDocEnd: details des Eintrags fehlen oder wurden verändert");
    // A missing archivingMode reads as -1 and is rejected. The 0 that createDoc handed out is
    // rejected too.
    const int mode = details.child("archivingMode").text().as_int(-1);
    if (std::find(std::begin(kArchivingModes), std::end(kArchivingModes), mode) ==
        std::end(kArchivingModes))
        throw SoapFault("checkinDocEnd: ungültiger Archivierungsmodus " + std::to_string(mode));
    // For a mask with no replSet values, createDoc produced an empty dw, and returning it
    // unchanged fails here, so the client must omit replSet. Otherwise replSet must come back
    // exactly as it was handed out.
    const auto repl = sord.child("replSet");
    if (repl && Items(repl.child("dw")).empty())
        throw SoapFault("checkinDocEnd: replSet mit leerem dw ist nicht zulässig");
    if (!repl && !pending.replSetEmpty)
        throw SoapFault("checkinDocEnd: replSet fehlt, obwohl es Einträge hat");
    if (repl && Canonical(repl) != pending.replSet)
        throw SoapFault("checkinDocEnd: replSet wurde verändert");
}

std::vector<StoredObjKey> IndexService::CheckObjKeys(const pugi::xml_node& objKeys) const {
    const auto items = Items(objKeys);
    // The limit counts every item, including empty ones that are skipped below.
    if (items.size() > kMaxIndexLines)
        throw SoapFault("checkinDocEnd: zu viele Indexzeilen (" + std::to_string(items.size()) +
                        ", höchstens " + std::to_string(kMaxIndexLines) + ")");
    std::vector<StoredObjKey> keys;
    for (const auto& item : items) {
        // Nil items and items with no children are left out of the stored keys without any fault.
        if (IsNil(item) || !item.first_child())
            continue; // a line the client left empty
        StoredObjKey key{Text(item, "id"), Text(item, "name"), {}};
        for (auto value : Items(item.child("data"))) {
            const std::string text = value.text().as_string();
            if (Utf8Length(text) > kMaxIndexChars)
                throw SoapFault("checkinDocEnd: Indexwert der Zeile '" + key.name +
                                "' ist länger als 255 Zeichen");
            key.values.push_back(text);
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

void IndexService::CheckinDocEnd(const SoapRequest& r, pugi::xml_node out) {
    // parts[1] is the Sord, parts[2] SORD.mbAll, parts[3] the Document and parts[4] LOCK.NO. Every
    // check runs before anything changes, so a fault leaves both pending records and the uploaded
    // file in place for another attempt.
    CheckSelector(r.parts[2], "SORD", "mbAll", "checkinDocEnd");
    CheckSelector(r.parts[4], "LOCK", "NO", "checkinDocEnd");
    const auto sord = r.parts[1];
    const auto document = r.parts[3];
    if (!sord || !document)
        throw SoapFault("checkinDocEnd: Eintrag (Sord) und Dokument sind erforderlich");
    const auto pendingIt = pendingSords_.find(Text(sord, "guid"));
    if (pendingIt == pendingSords_.end())
        throw SoapFault("checkinDocEnd: unbekannter Eintrag (guid '" + Text(sord, "guid") +
                        "' stammt nicht aus createDoc)");
    CheckSordExtras(sord, pendingIt->second);
    const std::string name = Text(sord, "name");
    if (name.empty())
        throw SoapFault("checkinDocEnd: die Kurzbezeichnung (name) fehlt");
    const std::string date = Text(sord, "XDateIso");
    // An empty XDateIso is allowed; anything else must be exactly 14 digits.
    if (!date.empty() && (date.size() != 14 || !std::all_of(date.begin(), date.end(), ::isdigit)))
        throw SoapFault("checkinDocEnd: XDateIso '" + date + "' ist kein Datum aus 14 Ziffern");
    auto keys = CheckObjKeys(sord.child("objKeys"));

    const auto versions = Items(document.child("docs"));
    if (versions.empty() || IsNil(versions[0]))
        throw SoapFault("checkinDocEnd: das Dokument hat keine Version");
    const std::string uploadResult = Text(versions[0], "uploadResult");
    // rfind at position 0 tests for the prefix. Without the prefix the token is empty, matches no
    // upload and ends in the "Upload fehlt" fault.
    const std::string token = uploadResult.rfind(kUploadPrefix, 0) == 0
                                  ? uploadResult.substr(kUploadPrefix.size())
                                  : std::string();
    const auto upload = pendingUploads_.find(token);
    if (upload == pendingUploads_.end() || !upload->second.done)
        throw SoapFault("checkinDocEnd: Upload fehlt: zu uploadResult '" + uploadResult +
                        "' wurde kein Dokument hochgeladen");
    // The url must be the one checkinDocBegin issued for this token.
    if (Text(versions[0], "url") != upload->second.url)
        throw SoapFault(
            "checkinDocEnd: die Dokumentversion passt nicht zum Upload (url verändert)");

    Entry entry;
    entry.objId = NextObjId();
    entry.parentId = pendingIt->second.parentId;
    entry.maskId = pendingIt->second.maskId;
    entry.name = name;
    entry.xDateIso = date;
    entry.desc = Text(sord, "desc");
    entry.ext = upload->second.ext;
    entry.size = upload->second.size;
    entry.objKeys = std::move(keys);
    // Every line with id 51 and a value assigns fileName, so the last such line wins, taking its
    // first value.
    for (const auto& key : entry.objKeys)
        if (key.id == std::to_string(kIdFilename) && !key.values.empty())
            entry.fileName = key.values.front();
    // For example objId 12 with ext ".pdf" is stored as "files/12.pdf" below the data directory.
    entry.stored = "files/" + std::to_string(entry.objId) + entry.ext;
    std::filesystem::rename(archive_.UploadsDir() / token, archive_.DataDir() / entry.stored);
    archive_.Store(entry);
    // Erasing both records means the same guid or upload token cannot be checked in twice.
    pendingUploads_.erase(upload);
    pendingSords_.erase(pendingIt);

    // The Document is echoed with its objId replaced by the new one.
    for (auto member : document.children())
        if (std::string(member.name()) != "objId")
            out.append_copy(member);
    Add(out, "objId", std::to_string(entry.objId));
}

void IndexService::CheckinNotes(const SoapRequest& r, pugi::xml_node out) {
    // parts[1] is the document's objId, parts[2] the notes, parts[3] NOTE.mbAll and parts[4]
    // LOCK.NO.
    CheckSelector(r.parts[3], "NOTE", "mbAll", "checkinNotes");
    CheckSelector(r.parts[4], "LOCK", "NO", "checkinNotes");
    const std::string objId = r.parts[1].text().as_string();
    const Entry* found = IsDecimal(objId) ? archive_.Find(std::stoi(objId)) : nullptr;
    if (!found)
        throw SoapFault("checkinNotes: unbekanntes Dokument '" + objId + "'");
    const auto notes = r.parts[2] ? Items(r.parts[2]) : std::vector<pugi::xml_node>{};
    if (notes.empty())
        throw SoapFault("checkinNotes: keine Notiz übergeben");
    // Notes go onto a copy, and the entry is stored only after all notes pass, so one bad note
    // stores none of them.
    Entry entry = *found;
    for (const auto& note : notes) {
        if (IsNil(note) || note.child("id").text().as_int(0) != -1)
            throw SoapFault("checkinNotes: eine neue Notiz braucht id -1");
        const int type = note.child("type").text().as_int(-1);
        if (type != kNoteTypeNormal && type != kNoteTypeStamp)
            throw SoapFault("checkinNotes: unbekannter Notiztyp " + std::to_string(type));
        entry.notes.push_back({type, Text(note, "desc")});
        // Each answer item is the note's 1-based position in the entry's list; for an entry that
        // already has 2 notes, one new note answers 3.
        Add(out, kArrayItem.data(), static_cast<long long>(entry.notes.size()));
    }
    archive_.Store(entry);
}

void IndexService::CheckoutDocMask(const SoapRequest& r, pugi::xml_node out) {
    CheckSelector(r.parts[2], "DOC_MASK", "mbAll", "checkoutDocMask");
    CheckSelector(r.parts[3], "LOCK", "NO", "checkoutDocMask");
    const std::string wanted = r.parts[1].text().as_string();
    const Mask* mask = nullptr;
    // A mask matches by name or by decimal id, and a later match overrides an earlier one.
    for (const auto& m : setup_.masks)
        if (m.name == wanted || (IsDecimal(wanted) && std::to_string(m.id) == wanted))
            mask = &m;
    if (!mask)
        throw SoapFault("Unbekannte Maske '" + wanted + "'");
    Add(out, "changedMembers", 0LL);
    Add(out, "id", mask->id);
    auto lines = out.append_child("lines");
    for (const auto& line : mask->lines) {
        auto l = lines.append_child(kArrayItem.data());
        Add(l, "changedMembers", 0LL);
        Add(l, "id", line.id);
        // The key is "L" followed by the line id, e.g. "L3" for id 3.
        Add(l, "key", "L" + std::to_string(line.id));
        Add(l, "max", static_cast<long long>(kMaxIndexChars));
        Add(l, "name", line.name);
        Add(l, "readOnly", std::string("false"));
        Add(l, "type", 0LL);
    }
    Add(out, "name", mask->name);
}

void IndexService::CheckoutKeys(const SoapRequest& r, pugi::xml_node out) {
    CheckSelector(r.parts[2], "LOCK", "NO", "checkoutKeys");
    // A missing or empty id list returns every key. Ids are compared as text, so "07" does not
    // match key 7.
    const auto ids = r.parts[1] ? Items(r.parts[1]) : std::vector<pugi::xml_node>{};
    for (const auto& key : setup_.keys) {
        const bool wanted =
            ids.empty() || std::any_of(ids.begin(), ids.end(), [&](const pugi::xml_node& id) {
                return id.text().as_string() == std::to_string(key.id);
            });
        if (!wanted)
            continue;
        auto k = out.append_child(kArrayItem.data());
        Add(k, "changedMembers", 0LL);
        Add(k, "id", key.id);
        Add(k, "name", key.name);
    }
}

void IndexService::GetUserNames(const SoapRequest& r, pugi::xml_node out) {
    const auto selector = r.parts[2];
    const auto constants = constants_.child("constants").child("CHECKOUT_USERS");
    // CheckSelector is not used here because either selector is accepted; the answer's type is 1
    // for groups and 0 for users.
    const bool groups = selector && Canonical(selector) == Canonical(constants.child("ALL_GROUPS"));
    const bool users = selector && Canonical(selector) == Canonical(constants.child("ALL_USERS"));
    if (!groups && !users)
        throw SoapFault(
            "Falscher Selektor in getUserNames: erwartet CHECKOUT_USERS.ALL_GROUPS oder ALL_USERS");
    std::vector<NamedId> list = setup_.groups;
    if (users) {
        list.clear();
        for (const auto& a : setup_.accounts)
            list.push_back({a.id, a.name});
    }
    for (const auto& entry : list) {
        auto u = out.append_child(kArrayItem.data());
        Add(u, "changedMembers", 0LL);
        Add(u, "id", entry.id);
        Add(u, "name", entry.name);
        Add(u, "type", groups ? 1LL : 0LL);
    }
}

// Documents and folders share one id space: a document never gets a
// folder's id.
int IndexService::NextObjId() const {
    // For example, if the archive's next id is 5 and folders 5 and 6 exist, the document gets 7.
    int id = archive_.NextObjId();
    while (setup_.FindFolder(id))
        ++id;
    return id;
}

void IndexService::CheckSordSelector(const pugi::xml_node& given, const std::string& op) const {
    const auto group = constants_.child("constants").child("SORD");
    const std::string canonical = given ? Canonical(given) : std::string();
    // Either SORD.mbAll or SORD.mbMin is accepted; the Sords written are the same in both cases.
    if (!given || (canonical != Canonical(group.child("mbAll")) &&
                   canonical != Canonical(group.child("mbMin"))))
        throw SoapFault("Falscher Selektor oder falsche Sperre in " + op +
                        ": erwartet SORD.mbAll oder SORD.mbMin aus getConstants");
}

IndexService::EntryRef IndexService::EntryById(const std::string& objId) const {
    // Folders are looked up first. Non-decimal text becomes -1 and is then looked up like any
    // other id.
    const int id = IsDecimal(objId) ? std::stoi(objId) : -1;
    if (setup_.FindFolder(id))
        return {true, id};
    if (archive_.Find(id))
        return {false, id};
    throw SoapFault(std::string(kNotFound) + ": objId '" + objId + "'");
}

// Folders one level below the top have type 1, the next level 2, and so on.
int IndexService::FolderType(int id) const {
    // Counts the steps up to the top folder: a child of the top gets 1 and its child gets 2. The
    // top folder itself counts 0 and is clamped up to 1. The walk also stops at an unknown parent.
    int depth = 0;
    for (const Folder* f = setup_.FindFolder(id); f && f->id != kTopFolderId;
         f = setup_.FindFolder(f->parent))
        ++depth;
    return std::clamp(depth, 1, kMaxFolderType);
}

void IndexService::AddSord(pugi::xml_node sord, const EntryRef& ref, bool withKeys) const {
    Add(sord, "changedMembers", 0LL);
    // Folders carry only guid, id, name, parentId and type. Documents add XDateIso and mask, plus
    // objKeys when withKeys is set.
    if (ref.folder) {
        const Folder& f = *setup_.FindFolder(ref.id);
        Add(sord, "guid", "(folder-" + std::to_string(f.id) + ")");
        Add(sord, "id", f.id);
        Add(sord, "name", f.name);
        Add(sord, "parentId", std::to_string(f.parent));
        Add(sord, "type", FolderType(f.id));
        return;
    }
    const Entry& e = *archive_.Find(ref.id);
    Add(sord, "XDateIso", e.xDateIso);
    Add(sord, "guid", "(document-" + std::to_string(e.objId) + ")");
    Add(sord, "id", e.objId);
    Add(sord, "mask", IsDecimal(e.maskId) ? std::stoll(e.maskId) : 0LL);
    Add(sord, "name", e.name);
    if (withKeys) {
        auto keys = sord.append_child("objKeys");
        for (const StoredObjKey& stored : e.objKeys) {
            auto key = keys.append_child(kArrayItem.data());
            Add(key, "changedMembers", 0LL);
            auto data = key.append_child("data");
            for (const std::string& value : stored.values)
                Add(data, kArrayItem.data(), value);
            // Stored ids are text; a non-decimal id is written as 0.
            Add(key, "id", IsDecimal(stored.id) ? std::stoll(stored.id) : 0LL);
            Add(key, "name", stored.name);
            Add(key, "objId", e.objId);
        }
    }
    Add(sord, "parentId", e.parentId);
    Add(sord, "type", kDocumentType);
}

void IndexService::AddDocument(pugi::xml_node document, const Entry& entry) const {
    Add(document, "changedMembers", 0LL);
    auto docs = document.append_child("docs");
    auto version = docs.append_child(kArrayItem.data());
    Add(version, "changedMembers", 0LL);
    Add(version, "contentType", std::string("application/octet-stream"));
    Add(version, "ext", entry.ext);
    Add(version, "id", 1);
    Add(version, "size", static_cast<long long>(entry.size));
    // A path relative to the server that names the document's stored file by objId.
    Add(version, "url", "/files/" + std::to_string(entry.objId));
    Add(version, "version", std::string("1"));
    Add(document, "encryptionSet", 0LL);
    Add(document, "objId", std::to_string(entry.objId));
}

void IndexService::CollectChildren(const EntryRef& parent, int levels,
                                   std::vector<EntryRef>& out) const {
    // Documents have no children, and levels 0 ends the recursion. With levels 1, only the direct
    // child folders and documents are collected.
    if (!parent.folder || levels == 0)
        return;
    // Depth-first: each child folder is followed at once by its own contents, and a folder's
    // documents come after all of its subfolders. kAllLevels is passed down unchanged.
    for (const Folder* f : setup_.ChildFolders(parent.id)) {
        out.push_back({true, f->id});
        CollectChildren({true, f->id}, levels == kAllLevels ? levels : levels - 1, out);
    }
    const std::string id = std::to_string(parent.id);
    for (const auto& [objId, entry] : archive_.Entries())
        if (entry.parentId == id)
            out.push_back({false, objId});
}

void IndexService::CheckoutSord(const SoapRequest& r, pugi::xml_node out) {
    const auto editInfo = constants_.child("constants").child("EDIT_INFO");
    // EDIT_INFO.mbSordDoc adds the document version for documents; otherwise parts[2] must be
    // EDIT_INFO.mbSord. A folder asked for with mbSordDoc gets only its Sord.
    const bool withDocument =
        r.parts[2] && Canonical(r.parts[2]) == Canonical(editInfo.child("mbSordDoc"));
    if (!withDocument)
        CheckSelector(r.parts[2], "EDIT_INFO", "mbSord", "checkoutSord");
    CheckSelector(r.parts[3], "LOCK", "NO", "checkoutSord");
    const EntryRef entry = EntryById(r.parts[1].text().as_string());
    // An EditInfo with the sord; with EDIT_INFO.mbSordDoc also a document's
    // stored version.
    Add(out, "changedMembers", 0LL);
    if (withDocument && !entry.folder)
        AddDocument(out.append_child("document"), *archive_.Find(entry.id));
    AddSord(out.append_child("sord"), entry, true);
}

namespace {

// A count or position of a search request: a number from `min` up.
std::size_t SearchNumber(const pugi::xml_node& part, int min, const std::string& what,
                         const std::string& op) {
    // Missing or non-numeric text reads as min-1 and is rejected, and so is a max of "0" when min
    // is 1.
    const int value = part.text().as_int(min - 1);
    if (value < min)
        throw SoapFault(op + ": " + what + " '" + part.text().as_string() + "'");
    return static_cast<std::size_t>(value);
}

} // namespace

void IndexService::WritePage(pugi::xml_node out, const std::string& searchId, const Search& search,
                             std::size_t index, std::size_t max) const {
    // index must not exceed found.size(); FindFirstSords passes 0 and FindNextSords clamps. For
    // example, with 25 found, index 20 and max 10, end is 25 and moreResults is false; index 0 and
    // max 10 give end 10 and true.
    const std::size_t end = index + std::min(max, search.found.size() - index);
    Add(out, "changedMembers", 0LL);
    Add(out, "moreResults", std::string(end < search.found.size() ? "true" : "false"));
    Add(out, "searchId", searchId);
    auto sords = out.append_child("sords");
    for (std::size_t i = index; i < end; ++i)
        AddSord(sords.append_child(kArrayItem.data()), search.found[i]);
}

void IndexService::FindFirstSords(const SoapRequest& r, pugi::xml_node out) {
    const std::string op = "findFirstSords";
    // parts[1] is the FindInfo, parts[2] max and parts[3] the SORD selector. A missing endLevel
    // reads as 0 and is rejected.
    CheckSordSelector(r.parts[3], op);
    const std::size_t max = SearchNumber(r.parts[2], 1, "ungültige Anzahl (max)", op);
    const auto children = r.parts[1] ? r.parts[1].child("findChildren") : pugi::xml_node();
    if (!children || IsNil(children))
        throw SoapFault(op + ": FindInfo ohne Suchkriterium (findChildren)");
    const int levels = children.child("endLevel").text().as_int(0);
    if (levels < 1 && levels != kAllLevels)
        throw SoapFault(op + ": ungültige Tiefe (endLevel) " + Text(children, "endLevel") +
                        ", erwartet 1 oder mehr oder -1 für alle Ebenen");
    const EntryRef parent = EntryById(Text(children, "parentId"));

    // The search is bound to the caller's ticket, so only the same session can page or close it.
    // All results are collected now, and later pages read this fixed list.
    Search search{Text(r.parts[0], "ticket"), {}};
    CollectChildren(parent, levels, search.found);
    // Uses the same counter as upload tokens.
    const std::string searchId = "(search-" + std::to_string(++counter_) + "-" + RandomHex(8) + ")";
    WritePage(out, searchId, search, 0, max);
    searches_[searchId] = std::move(search);
    ++searchesOpened_;
}

// The open search a request names; a closed one, one of another session or
// one that never was are all unknown.
IndexService::Search& IndexService::SearchOf(const SoapRequest& r, const std::string& op) {
    const std::string searchId = r.parts[1].text().as_string();
    const auto it = searches_.find(searchId);
    if (it == searches_.end() || it->second.ticket != Text(r.parts[0], "ticket"))
        throw SoapFault(op + ": unbekannte oder bereits geschlossene Suche (searchId) '" +
                        searchId + "'");
    return it->second;
}

void IndexService::FindNextSords(const SoapRequest& r, pugi::xml_node out) {
    const std::string op = "findNextSords";
    // parts[1] is the searchId, parts[2] idx, parts[3] max and parts[4] the selector. The position
    // comes from the client on every call and is not stored, so pages can be repeated or skipped.
    CheckSordSelector(r.parts[4], op);
    const Search& search = SearchOf(r, op);
    const std::size_t index = SearchNumber(r.parts[2], 0, "ungültiger Index (idx)", op);
    const std::size_t max = SearchNumber(r.parts[3], 1, "ungültige Anzahl (max)", op);
    // A position at or past the end finds nothing more.
    WritePage(out, r.parts[1].text().as_string(), search, std::min(index, search.found.size()),
              max);
}

void IndexService::FindClose(const SoapRequest& r) {
    // Checks that the search exists and belongs to this ticket before anything is erased.
    SearchOf(r, "findClose");
    searches_.erase(r.parts[1].text().as_string());
    ++searchesClosed_;
}

void IndexService::ForgetSessions() {
    const std::lock_guard lock(mutex_);
    // Searches stay in memory, but since a new login gets a new ticket, the old searches can no
    // longer be reached through SearchOf.
    sessions_.clear();
}

std::string IndexService::AdminXml() const {
    // A snapshot taken under the lock: archive content, configured folders, search counters and
    // per-operation call counts in the map's name order.
    const std::lock_guard lock(mutex_);
    pugi::xml_document doc;
    auto root = doc.append_child("archive");
    archive_.AppendTo(root);
    for (const Folder& f : setup_.folders) {
        auto n = root.append_child("folder");
        n.append_attribute("id") = f.id;
        n.append_attribute("name") = f.name.c_str();
        n.append_attribute("parentId") = f.parent;
    }
    auto searches = root.append_child("searches");
    searches.append_attribute("open") = static_cast<unsigned long long>(searches_.size());
    searches.append_attribute("opened") = static_cast<unsigned long long>(searchesOpened_);
    searches.append_attribute("closed") = static_cast<unsigned long long>(searchesClosed_);
    for (const auto& [op, count] : calls_) {
        auto call = root.append_child("call");
        call.append_attribute("operation") = op.c_str();
        call.append_attribute("count") = static_cast<unsigned long long>(count);
    }
    return SaveXml(doc, "  ", pugi::format_default);
}

std::string IndexService::PageHtml(const std::string& ixBase) const {
    const std::lock_guard lock(mutex_);
    // The count of open searches is read under the same lock as the archive and setup.
    return BuildPage(archive_, setup_, searches_.size(), ixBase);
}

} // namespace qv::standin
