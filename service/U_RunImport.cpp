#include "service/U_RunImport.h"

namespace qv {

void RunImport(const std::shared_ptr<IXMLQvInbridgeType>& /*config*/, TLog& /*log*/,
               const PasswordKey& /*key*/) {}

} // namespace qv
