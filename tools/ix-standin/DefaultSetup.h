#pragma once
// The shipped default-setup.xml, compiled in: copied into a data folder that
// has no setup.xml yet.

#include <string>

namespace qv::standin {

const std::string& DefaultSetupXml();

} // namespace qv::standin
