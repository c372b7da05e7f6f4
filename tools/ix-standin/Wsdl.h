#pragma once
// The WSDL document the stand-in serves, built from the type and operation
// table.

#include <string>

namespace qv::standin {

// `endpoint` is the absolute SOAP address; `encoded` selects use="encoded".
std::string BuildWsdl(const std::string& endpoint, bool encoded);

} // namespace qv::standin
