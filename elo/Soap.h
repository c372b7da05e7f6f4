#pragma once
// SOAP 1.1 rpc calls as the WSDL describes them: the envelope writer (literal
// or encoded use), the response reader and the client that ties both to one
// HTTP connection.

#include "elo/HttpClient.h"
#include "elo/SoapRecord.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::elo::soap {

// The server answered with a SOAP fault; the message is its fault string.
class SoapFault : public std::runtime_error {
public:
    SoapFault(const std::string& faultString, std::string faultCode)
        : std::runtime_error(faultString), code_(std::move(faultCode)) {}
    const std::string& FaultCode() const { return code_; }

private:
    std::string code_;
};

// One parameter: a scalar's text, a record, or an array of texts or records
// (a none record in an array travels as a nil item).
using Arg = std::variant<std::string, Record, std::vector<std::string>, std::vector<Record>>;

// The request of `op` with `args` as its parameters. Records go out with
// their known members in schema order and unknown ones after them, and with
// only the namespace declarations they use.
std::string WriteEnvelope(const ServiceDescription& schema, const OperationDef& op,
                          const std::vector<Arg>& args);

// The result part of a response as a record of its WSDL type; none for an
// operation without result or a nil result. Throws SoapFault for a fault and
// TransportError for an HTTP error status without fault or a body that is no
// SOAP envelope.
Record ReadResponse(const SchemaPtr& schema, const OperationDef& op, std::string_view body,
                    long httpStatus, const std::string& endpoint);

class SoapClient {
public:
    explicit SoapClient(HttpSettings settings);

    // Reads the WSDL at `wsdlUrl` and takes the port of the service from it.
    void Load(const std::string& wsdlUrl, std::string_view serviceName, std::string_view portName);
    // Takes a WSDL another client has loaded (the description is immutable).
    void UseSchema(SchemaPtr schema) { schema_ = std::move(schema); }
    bool Loaded() const { return bool(schema_); }
    // Throws when no WSDL was loaded.
    const SchemaPtr& Schema() const;

    // `delivery`: AtMostOnce for a call that stores something.
    Record Call(const std::string& operation, const std::vector<Arg>& args,
                Delivery delivery = Delivery::MayRepeat);

    HttpClient& Http() { return http_; }

private:
    HttpClient http_;
    SchemaPtr schema_;
};

} // namespace qv::elo::soap
