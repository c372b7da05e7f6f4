#pragma once
// The Indexserver interface as the programs use it: typed views of the
// records that travel (members under their wire names), the constants object
// and the seventeen operations of IXServicePortIF.

#include "elo/Soap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::elo::ix {

using soap::Record;

// Base of the typed views: a record handle whose accessors name members.
class TypedRecord : public Record {
public:
    TypedRecord() = default;
    explicit TypedRecord(Record record) : Record(std::move(record)) {}
};

class ClientInfo : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    void SetLanguage(const std::string& v) { SetString("language", v); }
    void SetCountry(const std::string& v) { SetString("country", v); }
    std::string ticket() const { return String("ticket"); }
};

class LoginResult : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    ClientInfo clientInfo() const { return ClientInfo(Member("clientInfo")); }
    std::int32_t ticketLifetime() const { return Int("ticketLifetime"); }
};

using ServerInfo = TypedRecord;

// IXServicePortC: one member per constant group. A missing group or
// constant raises with its name.
class IXServicePortC : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    // A selector or lock constant (EditInfoZ, SordZ, LockZ, …), passed on unchanged.
    Record Selector(std::string_view group, std::string_view name) const;
    std::int32_t IntConstant(std::string_view group, std::string_view name) const;
    std::string StringConstant(std::string_view group, std::string_view name) const;

private:
    pugi::xml_node ConstantNode(std::string_view group, std::string_view name) const;
};

class ObjKey : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    static ObjKey New(const soap::SchemaPtr& schema);
    std::int32_t id() const { return Int("id"); }
    void SetId(std::int32_t v) { SetInt("id", v); }
    std::string name() const { return String("name"); }
    void SetName(const std::string& v) { SetString("name", v); }
    std::vector<std::string> data() const { return Member("data").ItemTexts(); }
    void SetData(const std::vector<std::string>& values);
};

class Sord : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    std::int32_t id() const { return Int("id"); }
    std::string ParentId() const { return String("parentId"); }
    // Below 254 a folder, from 254 on a document.
    std::int32_t type() const { return Int("type"); }
    std::string name() const { return String("name"); }
    void SetName(const std::string& v) { SetString("name", v); }
    std::int32_t Mask() const { return Int("mask", -1); }
    std::string XDateIso() const { return String("XDateIso"); }
    void SetXDateIso(const std::string& v) { SetString("XDateIso", v); }
    std::string desc() const { return String("desc"); }
    void SetDesc(const std::string& v) { SetString("desc", v); }
    // None for a nil position.
    std::vector<ObjKey> objKeys() const;
    void SetObjKeys(const std::vector<ObjKey>& keys);
    void SetArchivingMode(std::int32_t mode) {
        MemberOrNew("details").SetInt("archivingMode", mode);
    }
    bool HasReplSet() const { return !Member("replSet").IsNone(); }
    bool ReplSetDwEmpty() const { return Member("replSet").Member("dw").Items().empty(); }
    void RemoveReplSet() { Remove("replSet"); }
};

class DocVersion : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    static DocVersion New(const soap::SchemaPtr& schema);
    std::string ext() const { return String("ext"); }
    void SetExt(const std::string& v) { SetString("ext", v); }
    std::string url() const { return String("url"); }
    std::string uploadResult() const { return String("uploadResult"); }
    void SetUploadResult(const std::string& v) { SetString("uploadResult", v); }
    // Bytes of the stored file; nothing when the server does not say.
    std::optional<std::int64_t> Size() const { return Integer("size"); }
};

class Document : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    std::vector<DocVersion> docs() const;
    void SetDocs(const std::vector<DocVersion>& versions);
    std::string objId() const { return String("objId"); }
};

class MaskName : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    std::int32_t id() const { return Int("id"); }
    std::string name() const { return String("name"); }
};

class EditInfo : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    Sord sord() const { return Sord(Member("sord")); }
    Document document() const { return Document(Member("document")); }
    std::vector<MaskName> maskNames() const;
};

class Note : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    static Note New(const soap::SchemaPtr& schema);
    void SetId(std::int32_t v) { SetInt("id", v); }
    void SetDesc(const std::string& v) { SetString("desc", v); }
    void SetType(std::int32_t v) { SetInt("type", v); }
};

class DocMask : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    // The `name` of every line, in order, empty names included.
    std::vector<std::string> LineNames() const;
};

// KeyInfo and UserName: an id and a name.
class IdName : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    std::int32_t id() const { return Int("id"); }
    std::string name() const { return String("name"); }
};
using KeyInfo = IdName;
using UserName = IdName;

// What a search looks for: the entries below a folder, `endLevel` levels
// deep.
class FindInfo : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    static FindInfo New(const soap::SchemaPtr& schema);
    void SetFindChildren(const std::string& parentId, std::int32_t endLevel);
};

// One page of a search: its entries, whether more follow, and the search's
// id for the next pages and for closing it.
class FindResult : public TypedRecord {
public:
    using TypedRecord::TypedRecord;
    std::vector<Sord> Sords() const;
    bool MoreResults() const;
    std::string SearchId() const { return String("searchId"); }
};

// The operations, called over one SOAP client. Every call raises on a
// transport error or a SOAP fault; a missing result raises too.
class IXServicePortIF {
public:
    explicit IXServicePortIF(soap::SoapClient& client) : client_(client) {}

    LoginResult login(const ClientInfo& clientInfo1, const std::string& string2,
                      const std::string& string3, const std::string& string4,
                      const std::string& string5);
    ServerInfo getServerInfo(const ClientInfo& clientInfo1);
    IXServicePortC getConstants(const ClientInfo& clientInfo1);
    void alive(const ClientInfo& clientInfo1);
    void logout(const ClientInfo& clientInfo1);
    EditInfo createDoc(const ClientInfo& clientInfo1, const std::string& string2,
                       const std::string& string3, const std::string& string4,
                       const Record& editInfoZ5);
    Document checkinDocBegin(const ClientInfo& clientInfo1, const Document& document2);
    Document checkinDocEnd(const ClientInfo& clientInfo1, const Sord& sord2,
                           const Record& sordZ3, const Document& document4,
                           const Record& lockZ5);
    std::vector<std::int32_t> checkinNotes(const ClientInfo& clientInfo1,
                                           const std::string& string2,
                                           const std::vector<Note>& arrayOfNote3,
                                           const Record& noteZ4, const Record& lockZ5);
    EditInfo createSord(const ClientInfo& clientInfo1, const std::string& string2,
                        const std::string& string3, const Record& editInfoZ4);
    DocMask checkoutDocMask(const ClientInfo& clientInfo1, const std::string& string2,
                            const Record& docMaskZ3, const Record& lockZ4);
    std::vector<KeyInfo> checkoutKeys(const ClientInfo& clientInfo1,
                                      const std::vector<std::string>& arrayOfString2,
                                      const Record& lockZ3);
    std::vector<UserName> getUserNames(const ClientInfo& clientInfo1,
                                       const std::vector<std::string>& arrayOfString2,
                                       const Record& checkoutUsersZ3);
    EditInfo CheckoutSord(const ClientInfo& clientInfo1, const std::string& string2,
                          const Record& editInfoZ3, const Record& lockZ4);
    FindResult FindFirstSords(const ClientInfo& clientInfo1, const FindInfo& findInfo2,
                              std::int32_t int3, const Record& sordZ4);
    FindResult FindNextSords(const ClientInfo& clientInfo1, const std::string& string2,
                             std::int32_t int3, std::int32_t int4, const Record& sordZ5);
    void FindClose(const ClientInfo& clientInfo1, const std::string& string2);

    const soap::SchemaPtr& Schema() const { return client_.Schema(); }

private:
    Record CallWithResult(const std::string& operation, const std::vector<soap::Arg>& args,
                          Delivery delivery = Delivery::MayRepeat);

    soap::SoapClient& client_;
};

} // namespace qv::elo::ix
