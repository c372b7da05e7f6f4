#include "common/platform/AppendFile.h"

namespace qv::platform {

AppendResult AppendToFile(const std::string&, std::string_view) {
    return AppendResult::Failed;
}

} // namespace qv::platform
