#pragma once
// SOAP 1.1 envelopes of the stand-in: reading a request strictly against the
// type table, writing results and faults (literal or encoded).

#include "tools/ix-standin/Schema.h"

#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::standin {

// A request the server refuses; the text becomes the faultstring.
class SoapFault : public std::runtime_error {
public:
    explicit SoapFault(const std::string& text) : std::runtime_error(text) {}
};

// How values travel: use="encoded" (xsi:type on every element) or literal,
// the qualification of member and item elements and, for answers only, the
// order of record members: the schema's or reversed, as a stack that keeps
// members in a map of its own order writes them.
struct WireStyle {
    bool encoded = false;
    ElementForms forms;
    bool reversedMembers = false;
};

// A checked request. Its parts are canonical: members and items under their
// local names, no attributes but xsi:nil="true" on nil elements.
struct SoapRequest {
    std::unique_ptr<pugi::xml_document> doc = std::make_unique<pugi::xml_document>();
    const OperationDef* op = nullptr;
    std::vector<pugi::xml_node> parts; // in the operation's order; null node for xsi:nil
};

// Checks that every namespace prefix is declared, then envelope, operation,
// SOAPAction header, parts and every value, members and items in the
// namespace `style.forms` gives; throws SoapFault with a clear text.
SoapRequest ParseRequest(const std::string& body, const std::string& soapAction,
                         const WireStyle& style);
// The operation name of a body, if it can be read at all (for fault rules
// that apply before the full check); empty otherwise.
std::string PeekOperation(const std::string& body);

// `result` holds the result value as canonical children of an element
// (ignored for operations without a result); they are written with the
// names of `style.forms`.
std::string WriteResponse(const OperationDef& op, const pugi::xml_node& result,
                          const WireStyle& style);
std::string WriteFault(const std::string& text);

// Value helpers for canonical trees: checked requests and the stand-in's own.
bool IsNil(const pugi::xml_node& node);
std::string Text(const pugi::xml_node& node, const char* member);
// The canonical text of a value (names, texts; no attributes) for
// comparisons of records that must come back unchanged.
std::string Canonical(const pugi::xml_node& node);

} // namespace qv::standin
