#pragma once
// Internal to qv_config: binds the root element of a loaded document.

#include "config/config.h"

#include <memory>

namespace qv::detail {

std::shared_ptr<IXMLQvInbridgeType> BindRoot(std::shared_ptr<pugi::xml_document> document);

} // namespace qv::detail
