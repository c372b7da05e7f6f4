#pragma once
// SOAP 1.1 envelopes of the stand-in: reading a request strictly against the
// type table, writing results and faults (literal or encoded).

#include "Schema.h"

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

struct SoapRequest {
    std::unique_ptr<pugi::xml_document> doc = std::make_unique<pugi::xml_document>();
    const OperationDef* op = nullptr;
    std::vector<pugi::xml_node> parts; // in the operation's order; null node for xsi:nil
};

// Checks envelope, operation, SOAPAction header, parts and every value;
// throws SoapFault with a clear text.
SoapRequest ParseRequest(const std::string& body, const std::string& soapAction, bool encoded);
// The operation name of a body, if it can be read at all (for fault rules
// that apply before the full check); empty otherwise.
std::string PeekOperation(const std::string& body);

// `result` holds the result value as literal XML children of an element
// (ignored for operations without a result).
std::string WriteResponse(const OperationDef& op, const pugi::xml_node& result, bool encoded);
std::string WriteFault(const std::string& text);

// Value helpers for checked request trees (members are unqualified).
bool IsNil(const pugi::xml_node& node);
std::string Text(const pugi::xml_node& node, const char* member);
// The canonical text of a value (names, texts; no attributes) for
// comparisons of records that must come back unchanged.
std::string Canonical(const pugi::xml_node& node);

} // namespace qv::standin
