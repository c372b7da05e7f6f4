#pragma once
// The WSDL document the stand-in serves, built from the type and operation
// table.

#include <string>

namespace qv::standin {

// `endpoint` is the absolute SOAP address; `encoded` selects use="encoded",
// `qualified` the schema of SchemaForms(true).
std::string BuildWsdl(const std::string& endpoint, bool encoded, bool qualified);

} // namespace qv::standin
