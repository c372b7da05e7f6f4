#pragma once
// Typed binding of Config.xml, shared by the service and the configuration
// program. Every binding object wraps one element of a loaded document and
// reads and writes the document directly: nothing is cached, so two bindings
// of the same element always agree.
//
// Reading never changes the document: a missing element or attribute reads as
// empty text, and the bindings of missing elements can be chained
// (`root->Global()->Log()->Level()`). The first write creates the missing
// elements on the way, in the order in which Config.xml lists them.
//
// Integers must be present and decimal; a getter throws ConfigError naming the
// node otherwise. Flags are exposed as text; `IsYes` tells whether one is on.
//
// Binding objects share ownership of their document, so they stay valid after
// the document holder is gone. A list item's binding refers to that item
// element; it must not be used after the item was removed by `Delete` or `Clear`.

#include "config/ConfigError.h"

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace qv {

// True for the flag text "yes" in any case; every other text, the empty text of
// a missing node included, is off.
bool IsYes(std::string_view text);

// The flag text that the configuration program writes: "yes" or "no".
std::string YesNo(bool on);

// Defaults of the optional Indexserver timeouts (Global/ELO/IX).
inline constexpr std::int32_t kDefaultConnectTimeoutSec = 10;
inline constexpr std::int32_t kDefaultTimeoutSec = 120;
// Documents stored at once over separate connections into one session.
inline constexpr std::int32_t kDefaultConnections = 4;
inline constexpr std::int32_t kMaxConnections = 16;
// Default of Global/Service/JournalDays: how long the import journal keeps an
// element after its last change.
inline constexpr std::int32_t kDefaultJournalDays = 90;

// What every binding offers: the general operations on its element.
class IXMLNodeType {
public:
    virtual ~IXMLNodeType() = default;

    // Whether the element is present in the document.
    virtual bool Exists() const = 0;
    // The element's text content; empty when the element is missing.
    virtual std::string Text() const = 0;
    // Replaces the text content, creating the element when it is missing.
    virtual void SetText(const std::string& value) = 0;
    // An attribute's value; empty when it or the element is missing.
    virtual std::string Attribute(const std::string& name) const = 0;
    virtual void SetAttribute(const std::string& name, const std::string& value) = 0;
    // The DOM element; a null node when it is missing.
    virtual pugi::xml_node Node() const = 0;
};

class IXMLIXType : public IXMLNodeType {
public:
    virtual std::string User() const = 0;
    // The password in its encrypted text form (see config/U_Secure.h).
    virtual std::string Password() const = 0;
    virtual std::string WSDL() const = 0;
    // PEM bundle of the CA certificates that the Indexserver's certificate is
    // verified against; empty means the system's store.
    virtual std::string CAFile() const = 0;
    // Flag; off (certificates are verified) when missing.
    virtual std::string AcceptInvalidCertificates() const = 0;
    // Optional integers: missing or empty gives the default, anything else
    // must be decimal.
    virtual std::int32_t ConnectTimeoutSec() const = 0;
    virtual std::int32_t TimeoutSec() const = 0;
    // The HTTP User-Agent sent to the Indexserver; missing or empty gives
    // "qv_Inbridge/<version>".
    virtual std::string UserAgent() const = 0;
    // Optional: how many documents the service stores at once, each over a
    // connection of its own (missing or empty: kDefaultConnections).
    virtual std::int32_t Connections() const = 0;

    virtual void SetUser(const std::string& value) = 0;
    virtual void SetPassword(const std::string& value) = 0;
    virtual void SetWSDL(const std::string& value) = 0;
    virtual void SetCAFile(const std::string& value) = 0;
    virtual void SetAcceptInvalidCertificates(const std::string& value) = 0;
    virtual void SetConnectTimeoutSec(std::int32_t value) = 0;
    virtual void SetTimeoutSec(std::int32_t value) = 0;
    virtual void SetUserAgent(const std::string& value) = 0;
    virtual void SetConnections(std::int32_t value) = 0;
};

class IXMLIndexType : public IXMLNodeType {
public:
    // Position of the mask line or of the short-name item; the item's value is
    // its element text (`Text`, `SetText`).
    virtual std::int32_t name() const = 0;
    virtual void SetName(std::int32_t value) = 0;
};

class IXMLMaskType : public IXMLNodeType {
public:
    virtual std::int32_t Count() const = 0;
    // Throws std::out_of_range for a position outside 0 .. Count() - 1.
    virtual std::shared_ptr<IXMLIndexType> index(std::int32_t position) const = 0;
    // Removes every `index` item; the attributes of `Mask` stay.
    virtual void Clear() = 0;
    virtual void Delete(std::int32_t position) = 0;

    virtual std::int32_t value() const = 0;
    virtual std::string commentAsStickyNote() const = 0;
    virtual std::string BodyTextAsAdditionaltext() const = 0;
    virtual void SetValue(std::int32_t value) = 0;
    virtual void SetCommentAsStickyNote(const std::string& value) = 0;
    virtual void SetBodyTextAsAdditionaltext(const std::string& value) = 0;

    // Appends a new, empty item.
    virtual std::shared_ptr<IXMLIndexType> Add() = 0;
    // Inserts a new, empty item before `position` (Count() appends).
    virtual std::shared_ptr<IXMLIndexType> Insert(std::int32_t position) = 0;
};

class IXMLObjShortType : public IXMLNodeType {
public:
    virtual std::int32_t Count() const = 0;
    virtual std::shared_ptr<IXMLIndexType> index(std::int32_t position) const = 0;
    virtual void Clear() = 0;
    virtual void Delete(std::int32_t position) = 0;
    virtual std::shared_ptr<IXMLIndexType> Add() = 0;
    virtual std::shared_ptr<IXMLIndexType> Insert(std::int32_t position) = 0;
};

// The `ELO` element: under `Global` only `IX` is used, under a profile
// everything else.
class IXMLELOType : public IXMLNodeType {
public:
    virtual std::shared_ptr<IXMLIXType> IX() const = 0;
    virtual std::int32_t DestinationObjId() const = 0;
    virtual std::shared_ptr<IXMLMaskType> Mask() const = 0;
    virtual std::shared_ptr<IXMLObjShortType> ObjShort() const = 0;
    virtual std::string ASScript() const = 0;
    virtual std::string ASURL() const = 0;
    virtual void SetDestinationObjId(std::int32_t value) = 0;
    virtual void SetASScript(const std::string& value) = 0;
    virtual void SetASURL(const std::string& value) = 0;
};

class IXMLServiceType : public IXMLNodeType {
public:
    virtual std::int32_t IntervalMin() const = 0;
    // Days the import journal keeps an element after its last change;
    // optional (missing or empty: kDefaultJournalDays).
    virtual std::int32_t JournalDays() const = 0;
    virtual void SetIntervalMin(std::int32_t value) = 0;
    virtual void SetJournalDays(std::int32_t value) = 0;
};

class IXMLLogType : public IXMLNodeType {
public:
    virtual std::string Folder() const = 0;
    virtual std::int32_t Level() const = 0;
    virtual void SetFolder(const std::string& value) = 0;
    virtual void SetLevel(std::int32_t value) = 0;
};

// Global/David: where the directory-backed David store lives (used off
// Windows) and the e-mail export component of the David client (on Windows).
class IXMLDavidType : public IXMLNodeType {
public:
    virtual std::string Root() const = 0;
    virtual void SetRoot(const std::string& value) = 0;
    // Class and interface identifier ("{...}") of the e-mail export component.
    virtual std::string MailExportClassId() const = 0;
    virtual void SetMailExportClassId(const std::string& value) = 0;
    virtual std::string MailExportInterfaceId() const = 0;
    virtual void SetMailExportInterfaceId(const std::string& value) = 0;
};

class IXMLGlobalType : public IXMLNodeType {
public:
    virtual std::shared_ptr<IXMLELOType> ELO() const = 0;
    virtual std::shared_ptr<IXMLServiceType> Service() const = 0;
    virtual std::string TempFileFolder() const = 0;
    virtual std::shared_ptr<IXMLLogType> Log() const = 0;
    virtual std::shared_ptr<IXMLDavidType> David() const = 0;
    virtual void SetTempFileFolder(const std::string& value) = 0;
};

class IXMLTobitType : public IXMLNodeType {
public:
    virtual std::string Delete() const = 0;
    virtual std::string Source() const = 0;
    virtual std::string Processed() const = 0;
    virtual std::string Error() const = 0;
    virtual std::string Filter() const = 0;
    // A decimal marker number as text; the callers convert it.
    virtual std::string Marker() const = 0;
    virtual void SetDelete(const std::string& value) = 0;
    virtual void SetSource(const std::string& value) = 0;
    virtual void SetProcessed(const std::string& value) = 0;
    virtual void SetError(const std::string& value) = 0;
    virtual void SetFilter(const std::string& value) = 0;
    virtual void SetMarker(const std::string& value) = 0;
};

class IXMLProfileType : public IXMLNodeType {
public:
    virtual std::string name() const = 0;
    virtual std::int32_t process() const = 0;
    virtual std::string active() const = 0;
    virtual std::shared_ptr<IXMLTobitType> Tobit() const = 0;
    virtual std::shared_ptr<IXMLELOType> ELO() const = 0;
    virtual void SetName(const std::string& value) = 0;
    virtual void SetProcess(std::int32_t value) = 0;
    virtual void SetActive(const std::string& value) = 0;
};

class IXMLProfilesType : public IXMLNodeType {
public:
    virtual std::int32_t Count() const = 0;
    // Throws std::out_of_range for a position outside 0 .. Count() - 1.
    virtual std::shared_ptr<IXMLProfileType> profile(std::int32_t position) const = 0;
    virtual void Clear() = 0;
    virtual void Delete(std::int32_t position) = 0;
    virtual std::shared_ptr<IXMLProfileType> Add() = 0;
    virtual std::shared_ptr<IXMLProfileType> Insert(std::int32_t position) = 0;
    // Appends a deep copy of `source` (every attribute and child, unknown ones
    // included); the caller gives the copy its new name.
    virtual std::shared_ptr<IXMLProfileType> AddCopy(const IXMLProfileType& source) = 0;
};

class IXMLQvInbridgeType : public IXMLNodeType {
public:
    virtual std::shared_ptr<IXMLGlobalType> Global() const = 0;
    virtual std::shared_ptr<IXMLProfilesType> profiles() const = 0;
};

// A loaded Config.xml: the configuration program keeps one, edits it through
// `Root()` and saves it. Saving writes the whole document, unknown elements,
// attributes and comments included, with the XML declaration, byte order mark
// and encoding it was read with. Copies share the same document.
class TQvInbridgeDocument {
public:
    // Throws ConfigError for a missing or unreadable file, malformed XML, an
    // unsupported encoding or a root element other than `qvInbridge`.
    static TQvInbridgeDocument LoadFromFile(const std::string& fileName);
    // The same checks on text held in memory; `fileName` is used in messages
    // and by `Save`.
    static TQvInbridgeDocument LoadFromText(std::string_view text, const std::string& fileName);

    std::shared_ptr<IXMLQvInbridgeType> Root() const;
    const std::string& FileName() const { return fileName_; }

    // Writes the document over `FileName()` without ever leaving a half-written
    // file; throws ConfigError when it cannot. The document stays unchanged.
    void Save() const;
    void SaveToFile(const std::string& fileName) const;
    // The document as it would be written (in its encoding).
    std::string SaveToText() const;

private:
    TQvInbridgeDocument() = default;

    std::shared_ptr<pugi::xml_document> document_;
    std::string fileName_;
    pugi::xml_encoding encoding_ = pugi::encoding_utf8;
    bool byteOrderMark_ = false;
    // A single-byte character set the parser does not know itself
    // ("windows-1252", "ISO-8859-15"): read and written through a
    // conversion; empty for the others.
    std::string charset_;
};

// Loads the file and returns the binding of its root; throws ConfigError.
std::shared_ptr<IXMLQvInbridgeType> LoadQvInbridge(const std::string& fileName);

} // namespace qv
