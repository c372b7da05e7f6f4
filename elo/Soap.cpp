#include "elo/Soap.h"

#include "common/TreeDepth.h"
#include "common/Utf.h"

#include <algorithm>
#include <set>

namespace qv::elo::soap {
namespace {

using namespace qv::elo::xml;

// Element children and texts of a record's tree are written; comments and
// the like are not.
bool IsWritten(pugi::xml_node node) {
    return node.type() == pugi::node_element || node.type() == pugi::node_pcdata ||
           node.type() == pugi::node_cdata;
}

// The children of `content` in the order they are written. A record type's
// known members come first, in the order of the schema (members of an
// extension base first), whatever order the server's answer had: a stack
// that checks requests against its schema refuses any other. Members the
// schema does not know follow in the order they came. Array items and the
// content of types the schema does not describe keep their order.
std::vector<pugi::xml_node> WrittenChildren(pugi::xml_node content, const TypeDef* def) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = content.first_child(); child; child = child.next_sibling()) {
        if (IsWritten(child))
            children.push_back(child);
    }
    if (!def || def->isArray || def->members.empty())
        return children;
    const auto rank = [def](pugi::xml_node child) {
        const MemberDef* member =
            child.type() == pugi::node_element ? def->Member(LocalName(child.name())) : nullptr;
        return member ? static_cast<std::size_t>(member - def->members.data())
                      : def->members.size();
    };
    std::stable_sort(children.begin(), children.end(),
                     [&rank](pugi::xml_node a, pugi::xml_node b) { return rank(a) < rank(b); });
    return children;
}

// Namespace prefixes, kept sorted and once each.
using PrefixSet = std::set<std::string, std::less<>>;

// Writes the envelope as text: the parts' elements carry the records'
// attributes and children straight from their own trees. Members and items
// are named as the schema declares them, qualified or not, whatever names
// they arrived with, and records' members go out in schema order. With
// use="encoded" every element states its type; members and items take
// theirs from the schema, elements the schema does not know keep what they
// arrived with. A namespace declaration a record carries goes out only when
// its element or something below uses the prefix.
class EnvelopeWriter {
public:
    EnvelopeWriter(const ServiceDescription& schema, bool encoded, std::string& out)
        : schema_(schema), encoded_(encoded), out_(out) {}

    // Every prefix a parameter uses is declared on the envelope.
    void Part(const PartDef& part, const Arg& arg) {
        // Parts are accessors of an rpc call: always unqualified.
        const Name name{{}, part.name};
        PrefixSet unused;
        if (const auto* text = std::get_if<std::string>(&arg)) {
            Open(name, {}, &part.type, unused);
            out_ += '>';
            AppendEscapedText(out_, XmlSafeText(*text));
            Close(name);
        } else if (const auto* record = std::get_if<Record>(&arg)) {
            Element(name, record->Node(), &part.type);
        } else if (const auto* texts = std::get_if<std::vector<std::string>>(&arg)) {
            const Slot items = ItemsOf(schema_.Type(part.type));
            Open(name, {}, &part.type, unused);
            out_ += '>';
            for (const std::string& t : *texts) {
                Open(items.name, {}, items.type, unused);
                out_ += '>';
                AppendEscapedText(out_, XmlSafeText(t));
                Close(items.name);
            }
            Close(name);
        } else {
            const Slot items = ItemsOf(schema_.Type(part.type));
            Open(name, {}, &part.type, unused);
            out_ += '>';
            for (const Record& r : std::get<std::vector<Record>>(arg))
                Element(items.name, r.Node(), items.type);
            Close(name);
        }
    }

private:
    // An element name as written: `prefix` is one the envelope declares,
    // empty for an unqualified name.
    struct Name {
        std::string prefix;
        std::string_view local;
    };
    // The name of a member or item and its schema type (null when unknown).
    struct Slot {
        Name name;
        const QName* type;
    };

    Name Qualified(const std::string& ns, std::string_view local) const {
        return {ns.empty() ? std::string() : PrefixForNamespace(schema_, ns), local};
    }

    Slot ItemsOf(const TypeDef* def) const {
        if (!def || !def->isArray)
            return {{{}, "item"}, nullptr};
        return {Qualified(def->itemNs, def->itemName.empty() ? std::string_view("item")
                                                             : std::string_view(def->itemName)),
                &def->itemType};
    }

    Slot ChildSlot(const TypeDef* def, pugi::xml_node child) const {
        if (def && def->isArray)
            return ItemsOf(def);
        if (const MemberDef* member = def ? def->Member(LocalName(child.name())) : nullptr)
            return {Qualified(member->ns, member->name), &member->type};
        // A member the schema does not know goes back as the element it
        // arrived as, namespace included: the record's normalization left its
        // name unprefixed (no namespace) or with a prefix that the envelope or
        // the element itself declares. Writing it unqualified instead would
        // turn a qualified element into another one.
        return {{std::string(PrefixOf(child.name())), LocalName(child.name())}, nullptr};
    }

    // `content` element's attributes and children under `name`; a null
    // `content` is a nil element. `type` is its schema type, null when the
    // schema does not know the element. Returns the prefixes the element and
    // its subtree use without declaring them, for the ancestors to declare.
    PrefixSet Element(const Name& name, pugi::xml_node content, const QName* type) {
        PrefixSet used;
        Open(name, content, type, used, !content);
        // The start tag is complete but for the declarations, which wait
        // until the subtree has told which prefixes it uses.
        const std::size_t declarations = out_.size();
        const TypeDef* def = content && type ? schema_.Type(*type) : nullptr;
        const std::vector<pugi::xml_node> children =
            content ? WrittenChildren(content, def) : std::vector<pugi::xml_node>{};
        if (children.empty()) {
            out_ += "/>";
        } else {
            out_ += '>';
            for (const pugi::xml_node child : children) {
                if (child.type() == pugi::node_element) {
                    const Slot slot = ChildSlot(def, child);
                    used.merge(Element(slot.name, child, slot.type));
                } else {
                    // Received text may hold characters XML 1.0 cannot carry.
                    AppendEscapedText(out_, XmlSafeText(child.value()));
                }
            }
            Close(name);
        }
        if (const std::string kept = UsedDeclarations(content, used); !kept.empty())
            out_.insert(declarations, kept);
        return used;
    }

    // The namespace declarations of `content` whose prefix is in `used`, as
    // attribute text; those prefixes leave `used`. The others came with the
    // server's answer and name nothing in the request. A default namespace
    // declaration is never written: unprefixed names stand for no namespace.
    static std::string UsedDeclarations(pugi::xml_node content, PrefixSet& used) {
        std::string text;
        for (pugi::xml_attribute a = content.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            if (PrefixOf(name) != "xmlns")
                continue;
            const auto it = used.find(LocalName(name));
            if (it == used.end())
                continue;
            used.erase(it);
            AppendAttribute(text, name, XmlSafeText(a.value()));
        }
        return text;
    }

    void AppendName(const Name& name) {
        if (!name.prefix.empty()) {
            out_ += name.prefix;
            out_ += ':';
        }
        out_ += name.local;
    }

    // Writes "<name" with the attributes of `content` but its namespace
    // declarations, xsi:nil when asked and, for use="encoded", the type
    // when it states none; the caller ends the start tag. Adds the prefixes
    // of the name, the attributes and the xsi:type value to `used`.
    void Open(const Name& name, pugi::xml_node content, const QName* type, PrefixSet& used,
              bool nil = false) {
        out_ += '<';
        AppendName(name);
        Use(used, name.prefix);
        bool typed = false;
        for (pugi::xml_attribute a = content.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view attributeName = a.name();
            if (IsNamespaceDeclaration(attributeName))
                continue;
            AppendAttribute(out_, attributeName, XmlSafeText(a.value()));
            Use(used, PrefixOf(attributeName));
            if (attributeName == "xsi:type") {
                typed = true;
                Use(used, PrefixOf(a.value()));
            }
        }
        if (nil) {
            AppendAttribute(out_, "xsi:nil", "true");
            Use(used, "xsi");
        }
        if (encoded_ && type && !typed) {
            const std::string prefix = PrefixForNamespace(schema_, type->ns);
            if (!prefix.empty()) {
                out_ += " xsi:type=\"";
                out_ += prefix;
                out_ += ':';
                AppendEscapedAttribute(out_, type->local);
                out_ += '"';
                Use(used, "xsi");
                Use(used, prefix);
            }
        }
    }

    // "xml" is bound by XML itself and is never declared.
    static void Use(PrefixSet& used, std::string_view prefix) {
        if (!prefix.empty() && prefix != "xml")
            used.emplace(prefix);
    }

    static void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
        out += ' ';
        out += name;
        out += "=\"";
        AppendEscapedAttribute(out, value);
        out += '"';
    }

    void Close(const Name& name) {
        out_ += "</";
        AppendName(name);
        out_ += '>';
    }

    const ServiceDescription& schema_;
    const bool encoded_;
    std::string& out_;
};

std::string Excerpt(std::string_view body) {
    constexpr std::size_t kMax = 200;
    return std::string(body.substr(0, kMax)) + (body.size() > kMax ? " …" : "");
}

// What is wrong with the names of one element of an answer; empty when
// nothing. Namespace names must be XML text, since the envelope declares
// them again, and no two attributes may share a namespace and local name.
std::string ElementDefect(pugi::xml_node element) {
    const std::string_view name = element.name();
    if (!IsQName(name) || !IsValidUtf8(name))
        return "der Elementname \"" + std::string(name) + "\" ist ungültig";
    std::vector<std::pair<std::string, std::string_view>> seen;
    for (const pugi::xml_attribute a : element.attributes()) {
        const std::string_view attributeName = a.name();
        if (!IsQName(attributeName) || !IsValidUtf8(attributeName))
            return "der Attributname \"" + std::string(attributeName) + "\" ist ungültig";
        if (!IsValidUtf8(a.value()))
            return "ein Attributwert ist kein gültiges UTF-8";
        const bool declaration = IsNamespaceDeclaration(attributeName);
        if (declaration && XmlSafeText(a.value()) != a.value())
            return "der Namensraum \"" + XmlSafeText(a.value()) + "\" enthält Steuerzeichen";
        const std::string_view prefix = PrefixOf(attributeName);
        std::pair<std::string, std::string_view> expanded{
            declaration || prefix.empty() ? std::string(prefix) : NamespaceOfPrefix(element, prefix),
            LocalName(attributeName)};
        if (std::find(seen.begin(), seen.end(), expanded) != seen.end())
            return "das Element \"" + std::string(name) + "\" hat das Attribut \"" +
                   std::string(expanded.second) + "\" doppelt";
        seen.push_back(std::move(expanded));
    }
    return {};
}

// What makes an answer unusable although it parsed: nesting too deep to walk,
// names that are no XML names, or text that is no UTF-8; empty when none.
// Records keep names and texts and send them back, so they must be sound.
std::string AnswerDefect(const pugi::xml_document& doc) {
    if (NestedDeeperThan<pugi::xml_node>(doc, kMaxDocumentDepth))
        return "sie ist mehr als " + std::to_string(kMaxDocumentDepth) +
               " Ebenen tief verschachtelt";
    struct Checker : pugi::xml_tree_walker {
        std::string defect;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element)
                defect = ElementDefect(node);
            else if (!IsValidUtf8(node.value()))
                defect = "ein Text ist kein gültiges UTF-8";
            return defect.empty();
        }
    } checker;
    const_cast<pugi::xml_document&>(doc).traverse(checker);
    return checker.defect;
}

} // namespace

std::string WriteEnvelope(const ServiceDescription& schema, const OperationDef& op,
                          const std::vector<Arg>& args) {
    if (args.size() != op.input.size())
        throw std::runtime_error("Die Operation \"" + op.name + "\" hat in der WSDL " +
                                 std::to_string(op.input.size()) + " Parameter, übergeben sind " +
                                 std::to_string(args.size()) + ".");
    std::string text;
    text.reserve(4096);
    const auto declare = [&](std::string_view prefix, std::string_view ns) {
        text += " xmlns:";
        text += prefix;
        text += "=\"";
        AppendEscapedAttribute(text, ns);
        text += '"';
    };
    text += R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope)";
    declare("soapenv", kSoapEnvNs);
    declare("xsd", kXsdNs);
    declare("xsi", kXsiNs);
    // Also for literal use: records received may carry soapenc attributes.
    declare("soapenc", kSoapEncNs);
    for (const std::string& ns : schema.TypeNamespaces())
        declare(PrefixForNamespace(schema, ns), ns);
    text += "><soapenv:Body><ops:";
    text += op.name;
    declare("ops", op.ns);
    if (op.encoded) {
        text += R"( soapenv:encodingStyle=")";
        text += kSoapEncNs;
        text += '"';
    }
    text += '>';
    EnvelopeWriter writer(schema, op.encoded, text);
    for (std::size_t i = 0; i < args.size(); ++i)
        writer.Part(op.input[i], args[i]);
    text += "</ops:";
    text += op.name;
    text += "></soapenv:Body></soapenv:Envelope>";
    return text;
}

Record ReadResponse(const SchemaPtr& schema, const OperationDef& op, std::string_view body,
                    long httpStatus, const std::string& endpoint) {
    auto doc = std::make_shared<pugi::xml_document>();
    const bool parsed = bool(doc->load_buffer(body.data(), body.size()));
    const pugi::xml_node envelope = doc->document_element();
    const pugi::xml_node soapBody = parsed && Is(envelope, kSoapEnvNs, "Envelope")
                                        ? Child(envelope, kSoapEnvNs, "Body")
                                        : pugi::xml_node{};
    if (const std::string defect = soapBody ? AnswerDefect(*doc) : std::string();
        !defect.empty())
        throw TransportError("Die Antwort des Indexservers auf \"" + op.name +
                                 "\" ist unbrauchbar: " + defect + ".",
                             httpStatus);
    if (!soapBody) {
        if (httpStatus >= 400)
            throw TransportError("HTTP-Fehler " + std::to_string(httpStatus) + " von " + endpoint +
                                     (body.empty() ? std::string() : ": " + Excerpt(body)),
                                 httpStatus);
        throw TransportError("Die Antwort des Indexservers auf \"" + op.name +
                                 "\" ist keine SOAP-Nachricht: " + Excerpt(body),
                             httpStatus);
    }
    const pugi::xml_node answer =
        soapBody.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    if (Is(answer, kSoapEnvNs, "Fault")) {
        throw SoapFault(ChildByLocalName(answer, "faultstring").text().get(),
                        ChildByLocalName(answer, "faultcode").text().get());
    }
    if (httpStatus >= 400)
        throw TransportError("HTTP-Fehler " + std::to_string(httpStatus) + " von " + endpoint,
                             httpStatus);
    if (!answer)
        throw TransportError("Die Antwort des Indexservers auf \"" + op.name + "\" ist leer.",
                             httpStatus);
    if (op.output.empty())
        return {};
    const PartDef& part = op.output.front();
    pugi::xml_node result = ChildByLocalName(answer, part.name);
    if (!result) // a server may name the result element differently
        result = answer.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    return Record::Take(schema, part.type.local, std::move(doc), result);
}

SoapClient::SoapClient(HttpSettings settings) : http_(std::move(settings)) {}

void SoapClient::Load(const std::string& wsdlUrl, std::string_view serviceName,
                      std::string_view portName) {
    const std::string text = http_.Get(wsdlUrl);
    try {
        schema_ = std::make_shared<const ServiceDescription>(ReadWsdl(text, serviceName, portName));
    } catch (const WsdlError& e) {
        throw WsdlError("Die WSDL unter " + wsdlUrl + " ist nicht verwendbar: " + e.what());
    }
}

const SchemaPtr& SoapClient::Schema() const {
    if (!schema_)
        throw std::logic_error("Die WSDL des Indexservers ist nicht geladen.");
    return schema_;
}

Record SoapClient::Call(const std::string& operation, const std::vector<Arg>& args,
                        Delivery delivery) {
    const SchemaPtr& schema = Schema();
    const OperationDef& op = schema->Operation(operation);
    if (op.style != "rpc")
        throw WsdlError("Die Operation \"" + op.name + "\" hat den SOAP-Stil \"" + op.style +
                        "\"; unterstützt wird nur \"rpc\".");
    const std::string envelope = WriteEnvelope(*schema, op, args);
    const HttpHeaders headers{{"Content-Type", "text/xml; charset=utf-8"},
                              {"SOAPAction", "\"" + op.soapAction + "\""}};
    long status = 0;
    const std::string response =
        http_.PostKeepingErrorBody(schema->endpoint, envelope, headers, status, delivery);
    return ReadResponse(schema, op, response, status, schema->endpoint);
}

} // namespace qv::elo::soap
